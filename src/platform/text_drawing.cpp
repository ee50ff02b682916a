/*
 * Opens one scalable face through fontconfig and FreeType, sizes it so that its Windows ascent
 * plus descent fills the requested cell, and draws code page 1252 text into 32-bit pixels by
 * blending per-pixel coverage over what is already there. open() does all the sizing once. glyph()
 * then renders each byte's glyph on first use and keeps it for the life of the face. textWidth()
 * and draw() both go through that cache. sharedTextFace() keeps the last face opened, or the last
 * failure, for as long as the style asked for stays the same.
 */
#include "platform/text_drawing.h"

#include "platform/font_match.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/text.h"

namespace platform {

namespace {

// Windows sizes in points at the screen's 96 dots per inch.
constexpr int kDotsPerInch = 96;
// A size from a game file may be anything; a line taller than any window is of no use.
constexpr int kMaxCellPixels = 1000;

}  // namespace

struct TextFace::Face : FreeTypeFace {};

// coverage holds width times rows bytes, top row first, 0 for none and 255 for full ink; a glyph
// whose load or render failed keeps zero size and draws nothing.
struct TextFace::Glyph {
    bool built = false;
    int left = 0;     // from the pen to the bitmap's first column
    int top = 0;      // from the baseline up to the bitmap's first row
    int width = 0;
    int rows = 0;
    int advance = 0;  // pixels
    std::vector<uint8_t> coverage;
};

TextFace::TextFace() = default;
TextFace::~TextFace() = default;

std::unique_ptr<TextFace> TextFace::open(const TextStyle& style) {
    if (!FcInit()) return nullptr;
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0) {
        face->library = nullptr;
        return nullptr;
    }
    const std::string family = style.face.empty() ? std::string("sans-serif") : base::toUtf8(style.face);
    FontMatch match;
    FT_Face loaded = nullptr;
    // The requested family is tried first, then sans-serif; a match that FreeType cannot open, or
    // that is only a bitmap face, moves on to the next name.
    for (const std::string& name : {family, std::string("sans-serif")}) {
        auto found = matchFontFace(name, style.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, false);
        if (!found) continue;
        match = std::move(*found);
        if (FT_New_Face(face->library, match.file.c_str(), match.index, &loaded) != 0) {
            loaded = nullptr;
            continue;
        }
        if (FT_IS_SCALABLE(loaded)) break;
        FT_Done_Face(loaded);
        loaded = nullptr;
    }
    if (!loaded) return nullptr;
    face->face = loaded;
    // A bold request that found only a regular face is thickened, as Windows does.
    face->embolden = match.embolden || (style.bold && !(loaded->style_flags & FT_STYLE_FLAG_BOLD));

    auto text = std::unique_ptr<TextFace>(new TextFace());
    text->m_style = style;
    // fontconfig's family name, or else the face's own name when fontconfig gave none.
    text->m_family = match.family.empty() && loaded->family_name ? loaded->family_name : match.family;

    // The size is the cell height, the face's Windows ascent and descent together, whatever
    // its nominal em size says.
    const double unitsPerEm = loaded->units_per_EM > 0 ? loaded->units_per_EM : 2048;
    double ascentUnits = 0, descentUnits = 0;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(loaded, FT_SFNT_OS2));
    // Metrics are taken from the OS/2 Windows values when usable, then from FreeType's ascender
    // and descender, and last from an 80/20 split of the em.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascentUnits = os2->usWinAscent;
        descentUnits = os2->usWinDescent;
    } else if (loaded->ascender - loaded->descender > 0) {
        ascentUnits = loaded->ascender;
        descentUnits = -loaded->descender;
    } else {
        ascentUnits = unitsPerEm * 0.8;
        descentUnits = unitsPerEm * 0.2;
    }
    const int points = std::max(style.points, 1);
    // Points at 96 dpi, rounded to the nearest pixel: 12 points gives (1152 + 36) / 72 = 16
    // pixels.
    const int cell = std::clamp((points * kDotsPerInch + 36) / 72, 1, kMaxCellPixels);
    // With 2048 units per em, an ascent of 1854 and a descent of 434, a 16-pixel cell gives 16 ×
    // 2048 / 2288 ≈ 14.3 pixels per em.
    const double ppem = cell * unitsPerEm / (ascentUnits + descentUnits);
    // At 72 dpi a point equals a pixel, so this sets the pixel size in 26.6 units, never below one
    // pixel.
    if (FT_Set_Char_Size(loaded, 0, static_cast<FT_F26Dot6>(std::max(64.0, std::round(ppem * 64))), 72, 72) != 0)
        return nullptr;
    text->m_cellHeight = cell;
    // Continuing the example: 1854 × 14.3 / 2048 rounds to an ascent of 13 of the 16 pixels.
    text->m_ascent = std::clamp(static_cast<int>(std::lround(ascentUnits * ppem / unitsPerEm)), 0, cell);
    text->m_face = std::move(face);
    return text;
}

const TextFace::Glyph& TextFace::glyph(uint8_t byte) {
    // One glyph per code page 1252 byte, built on first use.
    if (m_glyphs.empty()) m_glyphs.resize(256);
    Glyph& g = m_glyphs[byte];
    if (g.built) return g;
    // Marked before the work, so a glyph that fails is cached empty and never retried.
    g.built = true;
    if (byte < 32) return g;  // control bytes draw and advance nothing
    FT_Face f = m_face->face;
    const FT_UInt index = FT_Get_Char_Index(f, base::cp1252ToUnicode(byte));
    if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return g;
    if (m_face->embolden) FT_GlyphSlot_Embolden(f->glyph);
    // The advance is rounded from 26.6 to the nearest pixel, after any emboldening: 600 units
    // (9.375 pixels) gives 632 >> 6 = 9.
    g.advance = static_cast<int>((f->glyph->advance.x + 32) >> 6);
    if (f->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return g;
    const FT_Bitmap& bitmap = f->glyph->bitmap;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    // Other pixel modes keep their advance but have no coverage.
    if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
    g.left = f->glyph->bitmap_left;
    g.top = f->glyph->bitmap_top;
    g.width = static_cast<int>(bitmap.width);
    g.rows = static_cast<int>(bitmap.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
    for (int r = 0; r < g.rows; ++r) {
        // A negative pitch means the rows are stored bottom-up.
        const ptrdiff_t sourceRow = bitmap.pitch >= 0 ? r : g.rows - 1 - r;
        const unsigned char* source = bitmap.buffer + sourceRow * std::abs(bitmap.pitch);
        for (int c = 0; c < g.width; ++c)
            g.coverage[static_cast<size_t>(r) * g.width + c] =
                mono ? ((source[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0) : source[c];
    }
    return g;
}

int TextFace::textWidth(std::string_view cp1252) {
    int width = 0;
    // Plain sum of advances, with no kerning; control bytes add nothing.
    for (unsigned char byte : cp1252) width += glyph(byte).advance;
    return width;
}

void TextFace::draw(PixelTarget target, int x, int y, std::string_view cp1252, uint32_t colour) {
    if (!target.pixels || target.width <= 0 || target.height <= 0) return;
    const uint32_t fr = (colour >> 16) & 0xFF, fg = (colour >> 8) & 0xFF, fb = colour & 0xFF;
    // 64-bit positions keep pen and row arithmetic from overflowing for far-off x or y.
    int64_t pen = x;
    const int64_t baseline = int64_t{y} + m_ascent;
    for (unsigned char byte : cp1252) {
        const Glyph& g = glyph(byte);
        const int64_t left = pen + g.left;
        const int64_t top = baseline - g.top;
        pen += g.advance;
        if (left >= target.width) break;
        for (int r = 0; r < g.rows; ++r) {
            const int64_t ty = top + r;
            if (ty < 0 || ty >= target.height) continue;
            uint32_t* row = target.pixels + ty * target.width;
            const uint8_t* cover = g.coverage.data() + static_cast<size_t>(r) * g.width;
            for (int c = 0; c < g.width; ++c) {
                const int64_t tx = left + c;
                const uint32_t a = cover[c];
                if (a == 0 || tx < 0 || tx >= target.width) continue;
                const uint32_t under = row[tx];
                // Rounded linear blend: coverage 128 of white over black gives (255 × 128 + 127) /
                // 255 = 128.
                auto mix = [a](uint32_t f, uint32_t u) { return (f * a + u * (255 - a) + 127) / 255; };
                row[tx] = 0xFF000000u | mix(fr, (under >> 16) & 0xFF) << 16 | mix(fg, (under >> 8) & 0xFF) << 8 |
                          mix(fb, under & 0xFF);
            }
        }
    }
}

TextFace* sharedTextFace(const TextStyle& style) {
    static std::unique_ptr<TextFace> kept;
    static bool missing = false;
    static TextStyle keptStyle;
    // A failed open is remembered too, so an unchanged style does not search again. A new style
    // destroys the face returned before.
    if ((kept || missing) && keptStyle == style) return kept.get();
    kept = TextFace::open(style);
    missing = !kept;
    keptStyle = style;
    return kept.get();
}

}  // namespace platform
