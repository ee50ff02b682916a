/*
 * Tests a console renderer that paints a grid of text cells into a pixel framebuffer, reading the
 * result back pixel by pixel. A Screen owns the cell bytes and attribute bytes and points a
 * ScreenView at them; each test builds a fresh Renderer, calls render with that view, a bitmask of
 * changed rows and a flag that repaints everything, then inspects pixels through the cell and row
 * helpers. The cases cover font creation and fallback, palette lookup through a colour map, glyph
 * blending, partial repaints, the caret, a picture overlaid on the text, suspended text and
 * snapshots.
 */
#include "platform/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kGrey = 0xC0C0C0;
constexpr uint32_t kWhite = 0xFFFFFF;
// One bit per screen row, bit n standing for row n as in render's dirty mask; with the 25 rows the
// tests expect this is 0x1FFFFFF.
constexpr uint32_t kAllRows = (1u << kScreenRows) - 1;

// The console's default window on the headless backend: 13×28 cells, bold.
std::unique_ptr<Renderer> makeRenderer(FontRequest request = {}) {
    // A failed create records a test failure with its message and yields nullptr, so every caller
    // follows with ASSERT_TRUE before touching the renderer.
    auto created = Renderer::create(request);
    // error() is only read when there is no value; on success an empty string is streamed.
    EXPECT_TRUE(created.has_value()) << (created ? "" : created.error());
    return created ? std::move(*created) : nullptr;
}

// Cells are row-major, one byte per cell in each vector; attribute 0x07 gives grey text on a black
// background, so an untouched screen renders black. The view's pointers stay valid because the
// vectors are sized once and never resized.
struct Screen {
    std::vector<uint8_t> chars = std::vector<uint8_t>(kScreenColumns * kScreenRows, ' ');
    std::vector<uint8_t> attrs = std::vector<uint8_t>(kScreenColumns * kScreenRows, 0x07);
    ScreenView view;

    Screen() {
        view.chars = chars.data();
        view.attrs = attrs.data();
    }
    // Writes text left to right from (column, row) at index row * kScreenColumns + column; with 80
    // columns, put(3, 2, ...) starts at index 163.
    void put(int column, int row, std::string_view text, uint8_t attr) {
        for (size_t i = 0; i < text.size(); ++i) {
            chars[row * kScreenColumns + column + i] = static_cast<uint8_t>(text[i]);
            attrs[row * kScreenColumns + column + i] = attr;
        }
    }
    void fill(uint8_t byte, uint8_t attr) {
        std::fill(chars.begin(), chars.end(), byte);
        std::fill(attrs.begin(), attrs.end(), attr);
    }
};

uint32_t pixelAt(const Renderer& r, int x, int y) {
    // The framebuffer is row-major with width() pixels per row; y is widened to size_t before
    // multiplying so the index is computed without int overflow.
    return r.pixels()[static_cast<size_t>(y) * r.width() + x];
}

// The pixels of one cell, row by row.
std::vector<uint32_t> cellPixels(const Renderer& r, int column, int row) {
    // Cell (column, row) starts at pixel (column * width, row * height); with the default 13×28
    // cell, cell (3, 2) starts at pixel (39, 56) and yields 364 values.
    const CellMetrics m = r.metrics();
    std::vector<uint32_t> out;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) out.push_back(pixelAt(r, column * m.width + x, row * m.height + y));
    return out;
}

bool allPixels(const std::vector<uint32_t>& pixels, uint32_t color) {
    return std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p == color; });
}

// Checks screen rows firstRow through lastRow inclusive as one contiguous span of pixel rows; rows
// 0..4 at 28 pixels high cover pixel rows 0..139.
bool rowsAll(const Renderer& r, int firstRow, int lastRow, uint32_t color) {
    const int h = r.metrics().height;
    return std::all_of(r.pixels().begin() + static_cast<ptrdiff_t>(firstRow) * h * r.width(),
                       r.pixels().begin() + static_cast<ptrdiff_t>(lastRow + 1) * h * r.width(),
                       [&](uint32_t p) { return p == color; });
}

// Colours are 0xRRGGBB, so shift 0 reads blue, 8 green and 16 red.
int channel(uint32_t color, int shift) { return (color >> shift) & 0xFF; }

// Whether each channel of `p` lies between those of the two colours: what blending gives.
bool between(uint32_t p, uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int lo = std::min(channel(a, shift), channel(b, shift));
        const int hi = std::max(channel(a, shift), channel(b, shift));
        if (channel(p, shift) < lo || channel(p, shift) > hi) return false;
    }
    return true;
}

// Sums every channel of every pixel, so a brighter or larger glyph gives a larger total; used to
// compare the same glyph drawn at two weights.
long ink(const std::vector<uint32_t>& pixels) {
    long sum = 0;
    for (uint32_t p : pixels) sum += channel(p, 0) + channel(p, 8) + channel(p, 16);
    return sum;
}

Picture makePicture(int width, int height) {
    // Pixels are row-major, width × height of them, so picture.at(x, y) is compared against the
    // framebuffer with the top byte masked off.
    Picture picture{width, height, {}};
    // Every pixel different, and half transparent: the overlay must ignore that.
    for (int i = 0; i < width * height; ++i)
        picture.pixels.push_back(0x80000000u | ((0x10203 * (i + 1)) & 0xFFFFFF));
    return picture;
}

// Before any render the framebuffer is 80×25 cells of 13×28 pixels, 1040×700 in all, and entirely
// black.
TEST(RendererFont, DefaultCellAndFace) {
    auto r = makeRenderer();
    ASSERT_TRUE(r);
    const CellMetrics m = r->metrics();
    EXPECT_EQ(m.width, 13);
    EXPECT_EQ(m.height, 28);
    EXPECT_GE(m.ascent, 1);
    EXPECT_LE(m.ascent, 27);
    EXPECT_FALSE(r->faceName().empty());
    EXPECT_TRUE(r->monospace()) << r->faceName();
    EXPECT_EQ(r->width(), 80 * 13);
    EXPECT_EQ(r->height(), 25 * 28);
    ASSERT_EQ(r->pixels().size(), size_t{1040} * 700);
    EXPECT_TRUE(allPixels(r->pixels(), kBlack));
}

// A proportional face, a name no font has and an empty name must all end on a monospaced face,
// never the proportional one requested.
TEST(RendererFont, MissingOrProportionalFacesFallBackToMonospace) {
    for (const char* face : {"Lucida Console", "DejaVu Sans", "Nenhuma Fonte Com Este Nome", ""}) {
        FontRequest request;
        request.face = face;
        auto r = makeRenderer(request);
        ASSERT_TRUE(r) << face;
        EXPECT_TRUE(r->monospace()) << face << " -> " << r->faceName();
        EXPECT_NE(r->faceName(), "DejaVu Sans") << face;
    }
}

TEST(RendererFont, HeavierWeightDrawsMoreInk) {
    long inkOf[2] = {};
    const int weights[2] = {400, 700};
    for (int i = 0; i < 2; ++i) {
        FontRequest request;
        request.weight = weights[i];
        auto r = makeRenderer(request);
        ASSERT_TRUE(r);
        Screen screen;
        screen.put(0, 0, "M", 0x0F);
        r->render(screen.view, 0, true);
        inkOf[i] = ink(cellPixels(*r, 0, 0));
    }
    // Integer arithmetic: if weight 400 draws 1000 ink, weight 700 must draw more than 1100.
    EXPECT_GT(inkOf[1], inkOf[0] * 11 / 10);
}

TEST(RendererFont, SettingsOutOfRangeStillGiveAUsableCell) {
    struct {
        int width, height, weight;
    } cases[] = {{0, 0, 0}, {-5, 3, 700}, {1000, 5000, 1000}, {13, 28, -1}, {1, 2, 100}};
    for (auto c : cases) {
        FontRequest request;
        request.cellWidth = c.width;
        request.cellHeight = c.height;
        request.weight = c.weight;
        auto r = makeRenderer(request);
        ASSERT_TRUE(r) << c.width << "x" << c.height;
        const CellMetrics m = r->metrics();
        EXPECT_GT(m.width, 0);
        EXPECT_GT(m.height, 1);
        EXPECT_GE(m.ascent, 1);
        EXPECT_LT(m.ascent, m.height);
        EXPECT_EQ(r->width(), 80 * m.width);
        Screen screen;
        screen.fill('W', 0x1E);
        screen.view.caretVisible = true;
        // Column 80 is one past the last column, so the caret is placed at the very edge of the
        // grid.
        screen.view.cursorColumn = 80;
        screen.view.cursorRow = 24;
        r->render(screen.view, 0, true);
        EXPECT_TRUE(std::all_of(r->pixels().begin(), r->pixels().end(),
                                [](uint32_t p) { return between(p, kBlue, kYellow); }))
            << c.width << "x" << c.height;
    }
}

// A null map looks up the logical colour directly; a map redirects it, so shifted[1] = 4 makes
// logical 1 red like logical 4, while map entries outside 0..15 (99, -1) and logical colours
// outside 0..15 (16, -1) give black.
TEST(RendererPalette, ColoursThroughTheMap) {
    int identity[16];
    for (int i = 0; i < 16; ++i) identity[i] = i;
    int shifted[16];
    std::copy(identity, identity + 16, shifted);
    shifted[1] = 4;
    shifted[2] = 99;
    shifted[3] = -1;
    struct {
        const int* map;
        int logical;
        uint32_t color;
    } cases[] = {
        {nullptr, 0, 0x000000},  {nullptr, 5, 0x8E008E},  {nullptr, 6, 0x442222}, {nullptr, 7, 0xC0C0C0},
        {nullptr, 8, 0x282828},  {nullptr, 9, 0x8080FF},  {nullptr, 15, 0xFFFFFF}, {identity, 12, 0xFF8080},
        {shifted, 1, 0xFF0000},  {shifted, 2, 0x000000},  {shifted, 3, 0x000000}, {shifted, 4, 0xFF0000},
        {nullptr, 16, 0x000000}, {nullptr, -1, 0x000000},
    };
    for (auto c : cases) EXPECT_EQ(paletteColor(c.map, c.logical), c.color) << c.logical;
}

// Attribute 0x1E gives a blue background; the whole cell at (7, 4) must be blue and its left
// neighbour must stay black.
TEST(RendererCells, BlankCellsTakeTheBackgroundWhole) {
    // Blanks, control bytes and the no-break space draw no ink at all.
    for (uint8_t byte : {uint8_t{' '}, uint8_t{0x01}, uint8_t{0x1F}, uint8_t{0xA0}}) {
        auto r = makeRenderer();
        ASSERT_TRUE(r);
        Screen screen;
        screen.put(7, 4, std::string(1, static_cast<char>(byte)), 0x1E);
        r->render(screen.view, 0, true);
        EXPECT_TRUE(allPixels(cellPixels(*r, 7, 4), kBlue)) << int{byte};
        EXPECT_TRUE(allPixels(cellPixels(*r, 6, 4), kBlack)) << int{byte};
    }
}

TEST(RendererCells, GlyphsBlendFromBackgroundToText) {
    // The top-left pixel lies above the capitals and so is pure background, at least one pixel is
    // pure text colour, and none falls outside the two.
    for (char glyph : {'M', '#', '\xC7' /* Ç */}) {
        auto r = makeRenderer();
        ASSERT_TRUE(r);
        Screen screen;
        screen.put(3, 2, std::string(1, glyph), 0x1E);  // yellow on blue
        r->render(screen.view, 0, true);
        const auto pixels = cellPixels(*r, 3, 2);
        EXPECT_EQ(pixels.front(), kBlue) << glyph;  // above the capitals
        EXPECT_NE(std::find(pixels.begin(), pixels.end(), kYellow), pixels.end()) << glyph;
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(),
                                [](uint32_t p) { return between(p, kBlue, kYellow); }))
            << glyph;
    }
}

// The map changes only logical colour 1, the background of attribute 0x1E, so every cell's
// background takes the mapped colour; entries 99 and -3 turn it black.
TEST(RendererCells, ColourMapRepaintsLogicalColours) {
    int map[16];
    for (int i = 0; i < 16; ++i) map[i] = i;
    struct {
        int entry;
        uint32_t color;
    } cases[] = {{1, kBlue}, {4, kRed}, {99, kBlack}, {-3, kBlack}, {15, kWhite}};
    for (auto c : cases) {
        auto r = makeRenderer();
        ASSERT_TRUE(r);
        map[1] = c.entry;
        Screen screen;
        screen.fill(' ', 0x1E);
        screen.put(0, 0, "#", 0x1E);
        screen.view.colorMap = map;
        r->render(screen.view, 0, true);
        EXPECT_TRUE(allPixels(cellPixels(*r, 40, 12), c.color)) << c.entry;
        EXPECT_EQ(pixelAt(*r, 0, 0), c.color) << c.entry;
        // The text colour (logical 14) is not remapped.
        const auto glyph = cellPixels(*r, 0, 0);
        EXPECT_NE(std::find(glyph.begin(), glyph.end(), kYellow), glyph.end()) << c.entry;
    }
}

// The first full render leaves all black; the cells are then filled with 'X' on red (0x4F) but
// only rows 5 and 24 are marked, so all other rows keep their old black.
TEST(RendererCells, OnlyDirtyRowsArePainted) {
    auto r = makeRenderer();
    ASSERT_TRUE(r);
    Screen screen;
    r->render(screen.view, 0, true);
    screen.fill('X', 0x4F);
    r->render(screen.view, (1u << 5) | (1u << 24), false);
    EXPECT_TRUE(rowsAll(*r, 0, 4, kBlack));
    EXPECT_TRUE(rowsAll(*r, 6, 23, kBlack));
    // Pixel (0, 5 * 28) is the top-left of row 5, above the glyph, so it shows the red background.
    EXPECT_EQ(pixelAt(*r, 0, 5 * 28), kRed);
    EXPECT_EQ(pixelAt(*r, 0, 24 * 28), kRed);
    // Bits above the last row mean nothing.
    screen.fill(' ', 0x1F);
    // Only bits past the last row are set, so nothing is repainted and rows 0..4 stay black; the
    // full render that follows turns every row blue.
    r->render(screen.view, ~kAllRows, false);
    EXPECT_TRUE(rowsAll(*r, 0, 4, kBlack));
    r->render(screen.view, 0, true);
    EXPECT_TRUE(rowsAll(*r, 0, 24, kBlue));
}

// The caret: a bar one cell wide and two pixels high on the baseline of the cursor's cell.
class RendererCaret : public ::testing::Test {
protected:
    // The caret bar occupies the two pixel rows at ascent and ascent + 1 of the cursor's cell.
    void SetUp() override {
        r = makeRenderer();
        ASSERT_TRUE(r);
        baseline = r->metrics().ascent;
        screen.view.caretVisible = true;
    }
    // Whether the bar is drawn in `color` in the cell, and the rest of the blank cell is black.
    bool caretAt(int column, int row, uint32_t color) {
        const auto pixels = cellPixels(*r, column, row);
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 13; ++x) {
                const bool bar = y == baseline || y == baseline + 1;
                if (pixels[y * 13 + x] != (bar ? color : kBlack)) return false;
            }
        return true;
    }
    std::unique_ptr<Renderer> r;
    Screen screen;
    int baseline = 0;
};

TEST_F(RendererCaret, SitsOnTheBaselineInTheTextColour) {
    screen.view.cursorColumn = 10;
    screen.view.cursorRow = 3;
    r->render(screen.view, 0, true);
    // Default attribute 0x07 makes the caret grey, and the neighbouring cell must carry no part of
    // it.
    EXPECT_TRUE(caretAt(10, 3, kGrey));
    EXPECT_TRUE(allPixels(cellPixels(*r, 11, 3), kBlack));

    // The colour is that of the cell under it.
    screen.attrs[3 * kScreenColumns + 10] = 0x0E;
    // Only row 3 is marked, yet the caret now takes the yellow text colour of the cell's new
    // attribute 0x0E.
    r->render(screen.view, 1u << 3, false);
    EXPECT_TRUE(caretAt(10, 3, kYellow));
}

TEST_F(RendererCaret, LeavesNoTraceWhereItWas) {
    struct {
        int column, row;
        bool visible;
        int drawnColumn;  // where the bar appears: past the right edge is the last column
    } steps[] = {{10, 3, true, 10}, {11, 3, true, 11}, {5, 7, true, 5},   {80, 7, true, 79},
                 {0, 24, true, 0},  {0, 24, false, 0}, {0, 0, true, 0},   {79, 0, true, 79}};
    int previousColumn = -1, previousRow = -1;
    for (auto s : steps) {
        screen.view.cursorColumn = s.column;
        screen.view.cursorRow = s.row;
        screen.view.caretVisible = s.visible;
        // No row is marked and no full repaint is asked for, so erasing the bar from its old cell
        // is left to the renderer.
        r->render(screen.view, 0, false);  // nothing changed in the cells
        if (s.visible) {
            EXPECT_TRUE(caretAt(s.drawnColumn, s.row, kGrey)) << s.column << "," << s.row;
        } else {
            EXPECT_TRUE(allPixels(r->pixels(), kBlack));
        }
        // Whenever the bar moved or was hidden, the cell it last occupied must be plain black
        // again; the hidden step also checks that the whole framebuffer is black.
        if (previousRow >= 0 && (previousColumn != s.drawnColumn || previousRow != s.row || !s.visible)) {
            EXPECT_TRUE(allPixels(cellPixels(*r, previousColumn, previousRow), kBlack))
                << s.column << "," << s.row;
        }
        previousColumn = s.drawnColumn;
        previousRow = s.row;
    }
}

// Places inside, at corners, partly off each edge, wholly off screen and near the int limits;
// within the 5×4 footprint pixels must equal the picture's colour without its alpha byte, and
// everything else the blue background. At (-2, -3) only columns 0..2 of row 0 show, 3 × 1 pixels.
TEST(RendererOverlay, DrawsAtItsPlaceOpaqueAndClipped) {
    struct {
        int x, y;
    } places[] = {{100, 50},   {0, 0},       {-2, -3},         {1037, 698},
                  {1040, 0},   {0, 700},     {-100, -100},     {INT_MAX - 1, 5},
                  {INT_MIN + 1, INT_MIN + 1}};
    const Picture picture = makePicture(5, 4);
    for (auto place : places) {
        auto r = makeRenderer();
        ASSERT_TRUE(r);
        Screen screen;
        screen.fill(' ', 0x1F);
        screen.view.picture = &picture;
        screen.view.pictureX = place.x;
        screen.view.pictureY = place.y;
        r->render(screen.view, 0, true);
        long drawn = 0;
        for (int y = 0; y < r->height(); ++y)
            for (int x = 0; x < r->width(); ++x) {
                // The offsets are taken in 64 bits because x - INT_MIN + 1 would overflow int.
                const int64_t px = int64_t{x} - place.x;
                const int64_t py = int64_t{y} - place.y;
                const bool inside = px >= 0 && px < 5 && py >= 0 && py < 4;
                const uint32_t expected = inside ? picture.at(px, py) & 0xFFFFFF : kBlue;
                ASSERT_EQ(pixelAt(*r, x, y), expected)
                    << place.x << "," << place.y << " at " << x << "," << y;
                drawn += inside;
            }
        if (place.x == 100) {
            EXPECT_EQ(drawn, 20);
        } else if (place.x == -2) {
            EXPECT_EQ(drawn, 3 * 1);
        }
    }
}

TEST(RendererOverlay, StaysOverRepaintedRowsAndLeavesWithItsPicture) {
    auto r = makeRenderer();
    ASSERT_TRUE(r);
    Screen screen;
    // Placed at (0, 20), the 30×40 picture covers pixel rows 20..59 and columns 0..29, touching
    // screen rows 0..2 and columns 0..2 of 13×28 cells.
    const Picture picture = makePicture(30, 40);  // over columns 0..2 of rows 0..2
    screen.view.picture = &picture;
    screen.view.pictureX = 0;
    screen.view.pictureY = 20;
    r->render(screen.view, 0, true);

    screen.fill(' ', 0x4F);
    // Only row 1 is repainted red, yet the picture stays on top there: pixel (0, 28) is picture
    // pixel (0, 8) and (29, 59) its last pixel, while (30, 28), just right of it, is red.
    r->render(screen.view, 1u << 1, false);
    EXPECT_EQ(pixelAt(*r, 0, 28), picture.at(0, 8) & 0xFFFFFF);
    EXPECT_EQ(pixelAt(*r, 29, 59), picture.at(29, 39) & 0xFFFFFF);
    EXPECT_EQ(pixelAt(*r, 30, 28), kRed);
    EXPECT_EQ(pixelAt(*r, 0, 0), kBlack);   // rows 0 and 2 were not repainted
    EXPECT_EQ(pixelAt(*r, 0, 60), kBlack);

    // Taking the picture away repaints the cells it covered, here rows 0 and 2 too.
    screen.view.picture = nullptr;
    // With no row marked, removing the picture still repaints rows 0..2, which now show the red
    // filled earlier; row 3 stays black.
    r->render(screen.view, 0, false);
    EXPECT_TRUE(rowsAll(*r, 0, 2, kRed));
    EXPECT_TRUE(rowsAll(*r, 3, 3, kBlack));
}

TEST(RendererOverlay, SuspendedTextLeavesCellsAndCaretAlone) {
    auto r = makeRenderer();
    ASSERT_TRUE(r);
    Screen screen;
    r->render(screen.view, 0, true);

    // While a film plays, its frames go straight into the window; a repaint then draws
    // nothing: neither the cells, nor the caret, nor the picture under the film.
    r->setTextSuspended(true);
    const Picture frame = makePicture(20, 10);
    screen.fill('#', 0x4F);
    screen.view.caretVisible = true;
    screen.view.picture = &frame;
    screen.view.pictureX = 500;
    screen.view.pictureY = 300;
    // Every row marked and a full repaint asked for, yet nothing changes while text is suspended:
    // no cells, caret or picture.
    r->render(screen.view, kAllRows, true);
    EXPECT_EQ(pixelAt(*r, 500, 300), kBlack);
    EXPECT_TRUE(rowsAll(*r, 0, 9, kBlack));
    EXPECT_TRUE(allPixels(cellPixels(*r, 0, 0), kBlack));

    // Back to text: every row is repainted, even if none is said to have changed.
    r->setTextSuspended(false);
    screen.view.picture = nullptr;
    // Leaving suspension repaints every row with no dirty bit set; the area where the frame was
    // must show '#' on red.
    r->render(screen.view, 0, false);
    EXPECT_EQ(pixelAt(*r, 0, 0), kRed);
    for (int y = 300; y < 310; ++y)
        for (int x = 500; x < 620; ++x)
            ASSERT_TRUE(between(pixelAt(*r, x, y), kRed, kWhite)) << x << "," << y;  // '#' on red
}

TEST(RendererOverlay, SnapshotIsTheFramebufferOpaque) {
    auto r = makeRenderer();
    ASSERT_TRUE(r);
    Screen screen;
    screen.put(0, 0, "Ludomar", 0x1E);
    r->render(screen.view, 0, true);
    const Picture shot = r->snapshot();
    ASSERT_EQ(shot.width, r->width());
    ASSERT_EQ(shot.height, r->height());
    ASSERT_EQ(shot.pixels.size(), r->pixels().size());
    // The snapshot matches the framebuffer pixel for pixel with the alpha byte forced to 0xFF.
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        ASSERT_EQ(shot.pixels[i], r->pixels()[i] | 0xFF000000u) << i;
}

}  // namespace
}  // namespace platform
