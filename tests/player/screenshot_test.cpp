// Screenshots of composed slides: two slides shown in the headless window, checked against
// what their layout must be. The checks hold across font versions: exact pixels where the
// layout is exact (background colours, the figure's corners), the text by the box of its ink
// and by its colour, and the whole window as a coarse map of what each 16 × 14 cell mostly
// shows, kept in tests/player/data/*.map and compared with a cell of slack around the text. UPDATE=1
// rewrites the maps; a deliberate change of layout is then reviewed as their diff.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "console/console.h"
#include "model/game.h"
#include "platform/picture.h"
#include "player/slide_picture.h"
#include "window_fixture.h"

namespace {

constexpr int kWindowW = 1040, kWindowH = 700;
constexpr int kSlideW = 1040, kSlideH = 658;  // the slide picture: the bottom row stays for the answer
constexpr int kCellW = 16, kCellH = 14;       // the map's cells: 65 × 50

// Colours no palette entry has, so that each one found is the figure's or the background's.
constexpr uint32_t kFigureTopLeft = 0xE03020, kFigureTopRight = 0x20C040, kFigureBottomLeft = 0xF0E0D0,
                   kFigureBottomRight = 0xA060E0;
constexpr uint32_t kQuarterTopLeft = 0x206080, kQuarterTopRight = 0x806020, kQuarterBottomLeft = 0x408040,
                   kQuarterBottomRight = 0x604080;
constexpr uint32_t kBlue = 0x0000FF, kYellow = 0xFFFF00, kWhite = 0xFFFFFF, kBlack = 0x000000;

struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
    int width() const { return right - left; }
};

// A colour of the map's legend and the letter it is shown by.
struct Legend {
    uint32_t colour;
    char letter;
};

// A picture of four flat quarters (0xRRGGBB), opaque.
platform::Picture quarters(int w, int h, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br) {
    platform::Picture p = platform::makePicture(w, h, 0xFF000000);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels[size_t(y) * w + x] = 0xFF000000u | (y < h / 2 ? (x < w / 2 ? tl : tr) : (x < w / 2 ? bl : br));
    return p;
}

class SlideScreenshot : public window_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        openWindow();
        model::resetModel(m_game);
        auto place = model::newPlace();
        place->nSlides = 1;
        place->slides[1] = model::newSlide();
        m_game.lugares[1] = std::move(place);
        m_game.nLugares = 1;
    }
    model::TJogo m_game;
    model::TLugar& place() { return *m_game.lugar(1); }
    model::TSlide& slide() { return *place().slide(1); }

    // The slide as the player shows it, without an effect.
    void show() { player::drawSlide(m_game, 1, 1, ""); }

    // The window's pixels inside [fromX, toX) × [fromY, toY) that are none of `flat`.
    Box inkBox(const std::vector<uint32_t>& flat, int fromX, int toX, int fromY, int toY) {
        Box b;
        for (int y = fromY; y < toY; ++y)
            for (int x = fromX; x < toX; ++x) {
                if (std::find(flat.begin(), flat.end(), windowPixel(x, y)) != flat.end()) continue;
                b.left = std::min(b.left, x), b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
            }
        return b;
    }
    int pixelsOf(uint32_t colour, int fromY = 0, int toY = kWindowH) {
        int n = 0;
        for (int y = fromY; y < toY; ++y)
            for (int x = 0; x < kWindowW; ++x) n += windowPixel(x, y) == colour;
        return n;
    }

    // Each cell: '#' when a few of its pixels are ink (no colour of the legend), otherwise the
    // letter of the colour most of it shows.
    std::string layoutMap(const std::vector<Legend>& legend) {
        std::string map;
        for (int cy = 0; cy < kWindowH / kCellH; ++cy) {
            for (int cx = 0; cx < kWindowW / kCellW; ++cx) {
                std::vector<int> counts(legend.size(), 0);
                int ink = 0;
                for (int y = cy * kCellH; y < (cy + 1) * kCellH; ++y)
                    for (int x = cx * kCellW; x < (cx + 1) * kCellW; ++x) {
                        const uint32_t pixel = windowPixel(x, y);
                        auto it = std::find_if(legend.begin(), legend.end(), [pixel](const Legend& l) { return l.colour == pixel; });
                        if (it == legend.end()) ++ink;
                        else ++counts[size_t(it - legend.begin())];
                    }
                map += ink >= 4 ? '#' : legend[size_t(std::max_element(counts.begin(), counts.end()) - counts.begin())].letter;
            }
            map += '\n';
        }
        return map;
    }

    // Compares the map with data/<name>.map. Away from the text the cells must be the same;
    // a cell that is text in one map and not in the other must touch text in the expected
    // map, and such cells may be at most a quarter of the expected text.
    void expectLayout(const std::string& name, const std::string& actual) {
        const std::string path = std::string(LUDOMAR_SOURCE_DIR) + "/tests/player/data/" + name + ".map";
        if (const char* update = std::getenv("UPDATE"); update && std::string(update) == "1") {
            std::ofstream(path, std::ios::binary) << actual;
            return;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path << " is missing (UPDATE=1 writes it)";
        std::stringstream s;
        s << in.rdbuf();
        const std::string expected = s.str();
        ASSERT_EQ(expected.size(), actual.size()) << path;
        const int columns = kWindowW / kCellW + 1;  // with the line end
        auto textNear = [&](int at) {
            const int cx = at % columns, cy = at / columns;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = cx + dx, y = cy + dy;
                    if (x < 0 || y < 0 || x >= columns - 1 || y >= kWindowH / kCellH) continue;
                    if (expected[size_t(y * columns + x)] == '#') return true;
                }
            return false;
        };
        int slack = 0, text = 0, wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            text += expected[i] == '#';
            if (expected[i] == actual[i]) continue;
            if ((expected[i] == '#' || actual[i] == '#') && textNear(int(i))) ++slack;
            else ++wrong;
        }
        EXPECT_EQ(wrong, 0) << name << ": cells away from the text differ (UPDATE=1 regenerates)\nexpected:\n"
                            << expected << "actual:\n" << actual;
        EXPECT_LE(slack * 4, text) << name << ": the text moved or changed size\nexpected:\n" << expected << "actual:\n"
                                   << actual;
    }
};

// Yellow text on blue, four lines on the left; a figure of four coloured quarters on the
// right, centred in its half.
TEST_F(SlideScreenshot, TextLeftOfAFigureInThePlaceColours) {
    ASSERT_TRUE(platform::writePng(quarters(160, 120, 0xFF000000u | kFigureTopLeft, 0xFF000000u | kFigureTopRight,
                                            0xFF000000u | kFigureBottomLeft, 0xFF000000u | kFigureBottomRight),
                                   "bandeira.png"));
    place().corFundo = "azul";
    place().corLetra = "amarelo";
    slide().figura = "bandeira.png";
    slide().linhas = {"Capitais do Brasil", "", base::cp1252("Qual é a capital"), "de Minas Gerais?"};
    show();

    // The background, away from text and figure, and the answer row under the slide.
    for (auto [x, y] : {std::pair{5, 5}, {1030, 5}, {5, 650}, {1030, 650}, {520, 100}, {780, 600}})
        EXPECT_EQ(windowPixel(x, y), kBlue) << x << "," << y;
    for (int x : {5, 520, 1030}) EXPECT_EQ(windowPixel(x, 690), kBlack) << x;

    // The figure: 160 × 120 centred in the right half, (520 + 180, (658 − 120) / 2).
    const int fx = 700, fy = 269;
    EXPECT_EQ(windowPixel(fx, fy), kFigureTopLeft);
    EXPECT_EQ(windowPixel(fx + 159, fy), kFigureTopRight);
    EXPECT_EQ(windowPixel(fx, fy + 119), kFigureBottomLeft);
    EXPECT_EQ(windowPixel(fx + 159, fy + 119), kFigureBottomRight);
    EXPECT_EQ(windowPixel(fx - 1, fy), kBlue);
    EXPECT_EQ(windowPixel(fx, fy - 1), kBlue);
    EXPECT_EQ(windowPixel(fx + 160, fy + 119), kBlue);
    EXPECT_EQ(windowPixel(fx + 159, fy + 120), kBlue);

    // The text: Arial 24 (cells of 32 pixels, lines 48 apart), four lines tall, centred in
    // the left half: its top at (658 − 4 × 48) / 2 = 233, the last line's letters ending
    // within 3 × 48 + 32 of it.
    const Box text = inkBox({kBlue, kFigureTopLeft, kFigureTopRight, kFigureBottomLeft, kFigureBottomRight}, 0,
                            kSlideW, 0, kSlideH);
    ASSERT_FALSE(text.empty());
    EXPECT_GE(text.top, 233);
    EXPECT_LE(text.top, 233 + 12);
    EXPECT_GT(text.bottom, 233 + 3 * 48);
    EXPECT_LE(text.bottom, 233 + 3 * 48 + 32);
    EXPECT_LT(text.right, kSlideW / 2);
    // Centred: as much room on its left as on its right within the half.
    EXPECT_NEAR(text.left, kSlideW / 2 - text.right, 4);
    // About 11 pixels a letter for the longest line's 18 letters.
    EXPECT_GT(text.width(), 150);
    EXPECT_LT(text.width(), 260);
    // Drawn in the place's letter colour, the figure left alone.
    EXPECT_GT(pixelsOf(kYellow), 400);
    EXPECT_EQ(pixelsOf(kFigureTopLeft), 80 * 60);
    EXPECT_EQ(pixelsOf(kWhite), 0);

    expectLayout("slide_text_and_figure",
                 layoutMap({{kBlue, '.'}, {kBlack, ' '}, {kFigureTopLeft, 'r'}, {kFigureTopRight, 'g'},
                            {kFigureBottomLeft, 'w'}, {kFigureBottomRight, 'm'}}));
}

// The game's background picture stretched over the slide, white text of the game in bold
// Courier New at 20 points, at the top, centred.
TEST_F(SlideScreenshot, TextAloneAtTheTopOverTheGameBackgroundInAMonospacedFace) {
    ASSERT_TRUE(platform::writePng(quarters(2, 2, 0xFF000000u | kQuarterTopLeft, 0xFF000000u | kQuarterTopRight,
                                            0xFF000000u | kQuarterBottomLeft, 0xFF000000u | kQuarterBottomRight),
                                   "fundo.png"));
    model::TJogo& game = m_game;
    game.fundo = "fundo.png";
    game.fonte = {"Courier New", 20, true};
    game.corLetra = "branco";
    slide().posicaoTexto = "cima centro";
    slide().linhas = {"iiiiiiiiii", "MMMMMMMMMM"};
    show();

    // The four quarters of the stretched picture, each 520 × 329, at its corners and near
    // the middle.
    struct {
        int x, y;
        uint32_t colour;
    } samples[] = {{0, 0, kQuarterTopLeft},       {519, 0, kQuarterTopLeft},        {520, 0, kQuarterTopRight},
                   {1039, 328, kQuarterTopRight}, {0, 329, kQuarterBottomLeft},     {519, 657, kQuarterBottomLeft},
                   {520, 329, kQuarterBottomRight}, {1039, 657, kQuarterBottomRight}};
    for (const auto& s : samples) EXPECT_EQ(windowPixel(s.x, s.y), s.colour) << s.x << "," << s.y;
    for (int x : {5, 520, 1030}) EXPECT_EQ(windowPixel(x, 690), kBlack) << x;

    const std::vector<uint32_t> ground = {kQuarterTopLeft, kQuarterTopRight, kQuarterBottomLeft, kQuarterBottomRight};
    const Box text = inkBox(ground, 0, kSlideW, 0, kSlideH);
    ASSERT_FALSE(text.empty());
    // In the top half, centred across the whole width (it straddles the quarters' seam).
    EXPECT_LT(text.bottom, kSlideH / 2);
    EXPECT_NEAR(text.left, kSlideW - text.right, 4);
    // Two lines: the block, 2 × 40 high at a cell of 27 pixels (20 points at 96 dots per
    // inch), is centred in the top half, (329 − 80) / 2 = 124 from the top.
    EXPECT_GE(text.top, 120);
    EXPECT_LE(text.top, 124 + 12);
    EXPECT_LE(text.bottom, 124 + 40 + 28);

    // Monospaced: ten i take as much room as ten M. Each line's ink, found in its own band.
    const int middle = 124 + 40;
    const Box narrow = inkBox(ground, 0, kSlideW, text.top, middle);
    const Box wide = inkBox(ground, 0, kSlideW, middle, text.bottom);
    ASSERT_FALSE(narrow.empty());
    ASSERT_FALSE(wide.empty());
    EXPECT_GT(narrow.width(), wide.width() * 3 / 4);  // a proportional face makes i a third of M
    EXPECT_NEAR((narrow.left + narrow.right) / 2, kSlideW / 2, 12);
    // White letters, bold: the same text has clearly more ink than in the regular face.
    const int boldInk = pixelsOf(kWhite, 0, kSlideH);
    EXPECT_GT(boldInk, 300);
    game.fonte.negrito = false;
    show();
    EXPECT_GT(boldInk, pixelsOf(kWhite, 0, kSlideH) * 6 / 5);
    game.fonte.negrito = true;
    show();

    expectLayout("slide_text_alone_at_the_top",
                 layoutMap({{kQuarterTopLeft, 'a'}, {kQuarterTopRight, 'b'}, {kQuarterBottomLeft, 'c'},
                            {kQuarterBottomRight, 'd'}, {kBlack, ' '}}));
}

}  // namespace
