#include "platform/renderer.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/font.h"

namespace platform {

const std::array<uint32_t, 16> kPalette = {
    0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0x8E008E, 0x442222, 0xC0C0C0,
    0x282828, 0x8080FF, 0x80FF80, 0x80FFFF, 0xFF8080, 0xFF80FF, 0xFFFF00, 0xFFFFFF,
};

uint32_t paletteColor(const int* colorMap, int logical) {
    if (logical < 0 || logical > 15) return 0;
    const int entry = colorMap ? colorMap[logical] : logical;
    if (entry < 0 || entry > 15) return 0;
    return kPalette[entry];
}

Picture Renderer::snapshot() const {
    Picture picture;
    picture.width = m_width;
    picture.height = m_height;
    picture.pixels.resize(m_pixels.size());
    std::transform(m_pixels.begin(), m_pixels.end(), picture.pixels.begin(),
                   [](uint32_t p) { return p | 0xFF000000u; });
    return picture;
}

namespace {

constexpr uint32_t kAllRows = (1u << kScreenRows) - 1;

uint32_t rowBit(int row) { return 1u << row; }

// The text rows a magnified line covers.
uint32_t bandRows(const MagnifiedLine& line) {
    const int top = std::clamp(line.top, 0, kScreenRows);
    const int bottom = std::clamp(line.top + std::clamp(line.factor, 1, 10), 0, kScreenRows);
    uint32_t rows = 0;
    for (int row = top; row < bottom; ++row) rows |= rowBit(row);
    return rows;
}

// Finished cells, coloured, keyed by (byte, text colour, background colour). A screen holds
// a few hundred different cells at most, and copying a finished cell row by row costs little
// more than copying the framebuffer, where blending every pixel again would cost several
// times that. Four ways per set, the oldest way replaced first.
class CellCache {
public:
    void reset(int cellPixels) {
        m_cellPixels = cellPixels;
        // About 4 MB of cells whatever the cell size, between 256 and 4096 of them.
        size_t entries = 256;
        while (entries < 4096 && (entries * 2) * cellPixels * sizeof(uint32_t) <= (4u << 20)) entries *= 2;
        m_setMask = entries / kWays - 1;
        m_keys.assign(entries, 0);
        m_next.assign(entries / kWays, 0);
        m_images.assign(entries * cellPixels, 0);
    }

    // The cell's pixels, and whether they still have to be drawn.
    uint32_t* find(uint8_t byte, uint32_t fg, uint32_t bg, bool& fresh) {
        // Bit 63 marks a used entry, so that an empty one never matches.
        const uint64_t key = (1ull << 63) | (uint64_t{byte} << 48) | (uint64_t{fg & 0xFFFFFF} << 24) |
                             (bg & 0xFFFFFF);
        // Every bit of the key must reach the low bits that pick the set.
        uint64_t mixed = key ^ (key >> 33);
        mixed *= 0xFF51AFD7ED558CCDull;
        mixed ^= mixed >> 33;
        mixed *= 0xC4CEB9FE1A85EC53ull;
        mixed ^= mixed >> 33;
        const size_t set = static_cast<size_t>(mixed) & m_setMask;
        uint64_t* keys = &m_keys[set * kWays];
        for (size_t way = 0; way < kWays; ++way) {
            if (keys[way] == key) {
                fresh = false;
                return image(set * kWays + way);
            }
        }
        const size_t way = m_next[set];
        m_next[set] = static_cast<uint8_t>((way + 1) % kWays);
        keys[way] = key;
        fresh = true;
        return image(set * kWays + way);
    }

private:
    static constexpr size_t kWays = 4;
    uint32_t* image(size_t entry) { return m_images.data() + entry * m_cellPixels; }

    size_t m_cellPixels = 0;
    size_t m_setMask = 0;
    std::vector<uint64_t> m_keys;
    std::vector<uint8_t> m_next;
    std::vector<uint32_t> m_images;
};

// Where the overlay was last drawn, so that moving or removing it repaints what it covered.
struct OverlayPlace {
    const Picture* picture = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const OverlayPlace&) const = default;
};

class SoftwareRenderer final : public Renderer {
public:
    explicit SoftwareRenderer(std::unique_ptr<CellFont> font) : m_font(std::move(font)) {
        m_cell = m_font->metrics();
        m_width = kScreenColumns * m_cell.width;
        m_height = kScreenRows * m_cell.height;
        m_pixels.assign(static_cast<size_t>(m_width) * m_height, 0);
        m_cache.reset(m_cell.width * m_cell.height);
        // The caret sits on the baseline, two pixels high, always inside its cell.
        m_caretTop = std::clamp(m_cell.ascent, 0, m_cell.height - 2);
    }

    CellMetrics metrics() const override { return m_cell; }
    std::string faceName() const override { return m_font->family(); }
    bool monospace() const override { return m_font->monospace(); }

    void render(const ScreenView& view, uint32_t dirtyRows, bool everything) override;

private:
    void paintRow(const ScreenView& view, int row);
    void paintCell(uint32_t* target, uint8_t byte, uint32_t fg, uint32_t bg);
    void drawCaret(const ScreenView& view, int column, int row);
    // Copies the overlay's rows that fall in [top, bottom) of the framebuffer.
    void drawOverlay(const ScreenView& view, int top, int bottom);
    void drawMagnified(const ScreenView& view, const MagnifiedLine& line);

    std::unique_ptr<CellFont> m_font;
    CellMetrics m_cell;
    CellCache m_cache;
    int m_caretTop = 0;
    bool m_caretShown = false;
    int m_caretColumn = 0;
    int m_caretRow = 0;
    OverlayPlace m_overlay;
    // The magnified line as last drawn, so that changing or removing it repaints its band.
    std::optional<MagnifiedLine> m_magnified;
    // Rows went unpainted while text was suspended: the next painting repaints them all.
    bool m_stale = false;
};

void SoftwareRenderer::render(const ScreenView& view, uint32_t dirtyRows, bool everything) {
    OverlayPlace overlay;
    if (view.picture && !view.picture->empty())
        overlay = {view.picture, view.pictureX, view.pictureY, view.picture->width, view.picture->height};

    if (m_textSuspended) {
        // A film plays over the window and draws its frames straight into it: a repaint now
        // must leave them alone (the slide picture under it would flash over the film).
        m_stale = true;
        m_overlay = overlay;
        return;
    }

    uint32_t dirty = everything || m_stale ? kAllRows : dirtyRows & kAllRows;
    m_stale = false;

    // An overlay that moved, changed or went away leaves cells to be repainted under where
    // it was, and is drawn whole where it is now.
    bool overlayWhole = dirty == kAllRows;
    if (!(overlay == m_overlay)) {
        if (m_overlay.picture) {
            const int64_t top = std::max<int64_t>(m_overlay.y, 0);
            const int64_t bottom = std::min<int64_t>(int64_t{m_overlay.y} + m_overlay.height, m_height);
            for (int64_t row = top / m_cell.height; row < kScreenRows && row * m_cell.height < bottom; ++row)
                dirty |= rowBit(static_cast<int>(row));
        }
        overlayWhole = true;
        m_overlay = overlay;
    }

    // The magnified line likewise: its old band is repainted when it changes or goes, and it
    // is drawn again whenever a row under it was painted.
    std::optional<MagnifiedLine> magnified;
    if (view.magnified && view.magnified->factor > 0) magnified = *view.magnified;
    bool magnifiedWhole = false;
    if (magnified != m_magnified) {
        if (m_magnified) dirty |= bandRows(*m_magnified);
        m_magnified = std::move(magnified);
        magnifiedWhole = true;
    }

    // The caret is part of the cell it sits on: the rows it leaves and enters are repainted.
    const bool hasCells = view.chars && view.attrs;
    const bool caretWanted = view.caretVisible && hasCells;
    const int caretColumn = std::clamp(view.cursorColumn, 0, kScreenColumns - 1);
    const int caretRow = std::clamp(view.cursorRow, 0, kScreenRows - 1);
    const bool caretMoved = caretColumn != m_caretColumn || caretRow != m_caretRow;
    if (m_caretShown && (!caretWanted || caretMoved)) dirty |= rowBit(m_caretRow);
    if (caretWanted && (!m_caretShown || caretMoved)) dirty |= rowBit(caretRow);

    if (hasCells) {
        for (int row = 0; row < kScreenRows; ++row)
            if (dirty & rowBit(row)) paintRow(view, row);
        if (caretWanted && (dirty & rowBit(caretRow))) drawCaret(view, caretColumn, caretRow);
    }
    m_caretShown = caretWanted;
    m_caretColumn = caretColumn;
    m_caretRow = caretRow;

    if (overlayWhole) {
        drawOverlay(view, 0, m_height);
    } else {
        for (int row = 0; row < kScreenRows; ++row)
            if (dirty & rowBit(row)) drawOverlay(view, row * m_cell.height, (row + 1) * m_cell.height);
    }

    if (m_magnified && (magnifiedWhole || overlayWhole || (dirty & bandRows(*m_magnified))))
        drawMagnified(view, *m_magnified);
}

void SoftwareRenderer::paintRow(const ScreenView& view, int row) {
    const uint8_t* chars = view.chars + row * kScreenColumns;
    const uint8_t* attrs = view.attrs + row * kScreenColumns;
    uint32_t* rowPixels = m_pixels.data() + static_cast<size_t>(row) * m_cell.height * m_width;
    int column = 0;
    while (column < kScreenColumns) {
        const uint8_t attr = attrs[column];
        const uint32_t fg = paletteColor(view.colorMap, attr & 15);
        const uint32_t bg = paletteColor(view.colorMap, attr >> 4);
        for (; column < kScreenColumns && attrs[column] == attr; ++column)
            paintCell(rowPixels + column * m_cell.width, chars[column], fg, bg);
    }
}

void SoftwareRenderer::paintCell(uint32_t* target, uint8_t byte, uint32_t fg, uint32_t bg) {
    const int w = m_cell.width;
    const int h = m_cell.height;
    const uint8_t* coverage = m_font->coverage(byte);
    if (!coverage || fg == bg) {
        for (int y = 0; y < h; ++y, target += m_width) std::fill_n(target, w, bg);
        return;
    }
    bool fresh = false;
    uint32_t* image = m_cache.find(byte, fg, bg, fresh);
    if (fresh) {
        const int fr = fg >> 16, fgreen = (fg >> 8) & 0xFF, fb = fg & 0xFF;
        const int br = bg >> 16, bgreen = (bg >> 8) & 0xFF, bb = bg & 0xFF;
        auto mix = [](int f, int b, int a) { return (f * a + b * (255 - a) + 127) / 255; };
        for (int i = 0; i < w * h; ++i) {
            const int a = coverage[i];
            image[i] = a == 0     ? bg
                       : a == 255 ? fg
                                  : static_cast<uint32_t>(mix(fr, br, a) << 16 | mix(fgreen, bgreen, a) << 8 |
                                                          mix(fb, bb, a));
        }
    }
    const size_t rowBytes = static_cast<size_t>(w) * sizeof(uint32_t);
    for (int y = 0; y < h; ++y, target += m_width, image += w) std::memcpy(target, image, rowBytes);
}

void SoftwareRenderer::drawCaret(const ScreenView& view, int column, int row) {
    const uint32_t color = paletteColor(view.colorMap, view.attrs[row * kScreenColumns + column] & 15);
    uint32_t* target = m_pixels.data() + (static_cast<size_t>(row) * m_cell.height + m_caretTop) * m_width +
                       column * m_cell.width;
    for (int y = 0; y < 2; ++y, target += m_width) std::fill_n(target, m_cell.width, color);
}

void SoftwareRenderer::drawOverlay(const ScreenView& view, int top, int bottom) {
    const Picture* picture = view.picture;
    if (!picture || picture->empty()) return;
    if (picture->pixels.size() < static_cast<size_t>(picture->width) * picture->height) return;
    // 64 bits, because a position from a script may be anywhere.
    const int64_t x = view.pictureX;
    const int64_t y = view.pictureY;
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t right = std::min<int64_t>(x + picture->width, m_width);
    const int64_t from = std::max<int64_t>({y, top, 0});
    const int64_t to = std::min<int64_t>({y + picture->height, bottom, m_height});
    if (left >= right || from >= to) return;
    for (int64_t row = from; row < to; ++row) {
        const uint32_t* source = picture->pixels.data() + (row - y) * picture->width + (left - x);
        uint32_t* target = m_pixels.data() + row * m_width + left;
        // Pictures are opaque over the console: their alpha is not used.
        for (int64_t i = 0; i < right - left; ++i) target[i] = source[i] & 0xFFFFFF;
    }
}

// The glyphs are the cell font's coverage masks enlarged by repeating each pixel factor times
// each way: blocky at large factors, but it needs no second face and every glyph is at hand.
void SoftwareRenderer::drawMagnified(const ScreenView& view, const MagnifiedLine& line) {
    const int k = std::clamp(line.factor, 1, 10);
    const int w = m_cell.width, h = m_cell.height;
    const int top = std::clamp(line.top, 0, kScreenRows) * h;
    const int bottom = std::min(top + k * h, m_height);
    const uint32_t bg = paletteColor(view.colorMap, line.backColor);
    for (int y = top; y < bottom; ++y) std::fill_n(m_pixels.data() + static_cast<size_t>(y) * m_width, m_width, bg);
    auto mix = [](uint32_t f, uint32_t b, int a) {
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int fc = (f >> shift) & 0xFF, bc = (b >> shift) & 0xFF;
            out |= static_cast<uint32_t>((fc * a + bc * (255 - a) + 127) / 255) << shift;
        }
        return out;
    };
    for (size_t i = 0; i < line.text.size(); ++i) {
        const int left = static_cast<int>(i) * k * w;
        if (left >= m_width) break;
        const uint8_t* coverage = m_font->coverage(static_cast<uint8_t>(line.text[i]));
        if (!coverage) continue;
        const int colour = static_cast<int>(i) == line.cursor ? line.cursorColor : line.textColor;
        const uint32_t fg = paletteColor(view.colorMap, colour);
        const int right = std::min(left + k * w, m_width);
        for (int y = top; y < bottom; ++y) {
            const uint8_t* source = coverage + ((y - top) / k) * w;
            uint32_t* target = m_pixels.data() + static_cast<size_t>(y) * m_width;
            for (int x = left; x < right; ++x) {
                const int a = source[(x - left) / k];
                if (a != 0) target[x] = a == 255 ? fg : mix(fg, bg, a);
            }
        }
    }
}

}  // namespace

base::Expected<std::unique_ptr<Renderer>, std::string> Renderer::create(const FontRequest& request) {
    auto font = CellFont::open(request);
    if (!font) return base::unexpected(font.error());
    return std::unique_ptr<Renderer>(new SoftwareRenderer(std::move(*font)));
}

}  // namespace platform
