/*
 * Checks how a slide becomes a picture: colourIndex turns colour names and numbers into palette
 * indexes, placeBlock places a block in a named half or quarter, composeSlide paints the
 * background, layered pictures, text and figure into one picture, and drawSlide shows it. The
 * ComposeSlide fixture opens the headless window and builds a game of one place with one slide,
 * both numbered 1, so each test edits place() and slide() and composes again, after writing the
 * pictures it names with png() or bmp().
 */
#include "player/slide_picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <fstream>
#include <string>

#include "base/text.h"
#include "console/console.h"
#include "model/game.h"
#include "platform/picture.h"
#include "platform/text_drawing.h"
#include "window_fixture.h"

namespace {

// Composed pixels carry an opaque alpha byte, 0xFFRRGGBB; windowPixel, in the last test, returns
// 0xRRGGBB without it.
constexpr uint32_t kBlack = 0xFF000000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kRed = 0xFFFF0000,
                   kYellow = 0xFFFFFF00, kWhite = 0xFFFFFFFF;
constexpr int kW = 1040, kH = 700 - 42;  // the slide picture of the headless window

// Portuguese names of either gender, English names, any case, blanks around, and the numbers 0 to
// 15 give an index; anything else, such as "16", "-3", a number past int or two words, gives 0,
// the same as black.
TEST(ColourIndex, ReadsNamesInAnyCaseAndNumbers) {
    struct {
        const char* name;
        int colour;
    } cases[] = {
        {"PRETO", 0},    {"preta", 0},     {"Black", 0},   {"azul", 1},     {"BLUE", 1},    {"verde", 2},
        {"green", 2},    {"ciano", 3},     {"cyan", 3},    {"Vermelho", 4}, {"vermelha", 4}, {"red", 4},
        {"roxo", 5},     {"roxa", 5},      {"magenta", 5}, {"marrom", 6},   {"brown", 6},   {"cinza", 7},
        {"gray", 7},     {"amarelo", 14},  {"AMARELA", 14}, {"yellow", 14}, {"branco", 15}, {"branca", 15},
        {"white", 15},   {"  azul  ", 1},  {"12", 12},     {"0", 0},        {"15", 15},     {"9x", 0},
        {"16", 0},       {"99999999999", 0}, {"rosa", 0},  {"", 0},         {"-3", 0},      {"azul claro", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(player::colourIndex(c.name), c.colour) << '"' << c.name << '"';
}

// Worked case "cima direita", 100 × 50 in 1040 × 658: the right half starts at 520, so x = 520 +
// (520 − 100) / 2 = 730, and the top half is 329 high, so y = (329 − 50) / 2 = 139.
TEST(PlaceBlock, CentresInTheNamedHalfOrQuarter) {
    struct {
        const char* position;
        int W, H, w, h;
        int x, y;
    } cases[] = {
        {"centro", 1040, 658, 100, 50, 470, 304},
        {"centro esquerda", 1040, 658, 100, 50, 210, 304},
        {"ESQUERDA", 1040, 658, 100, 50, 210, 304},
        {"cima direita", 1040, 658, 100, 50, 730, 139},
        {"baixo centro", 1040, 658, 100, 50, 470, 468},
        {"", 1040, 658, 0, 0, 520, 329},
        // Blocks wider than their half start at the edge; a block reaching the right edge or
        // the bottom margin of 30 pixels is pulled back one pixel past it.
        {"esquerda", 1040, 658, 600, 50, 0, 304},
        {"direita", 1040, 658, 600, 50, 439, 304},
        {"baixo", 1040, 658, 100, 300, 470, 327},
        {"centro", 1040, 658, 1040, 658, -1, -31},
    };
    // "direita" at 600 wide would span 520 to 1120, so x becomes 1040 − 600 − 1 = 439; "baixo" at
    // 300 high would end at 643, past 658 − 30, so y becomes 628 − 300 − 1 = 327.
    for (const auto& c : cases)
        EXPECT_EQ(player::placeBlock(c.position, c.W, c.H, c.w, c.h), std::make_pair(c.x, c.y)) << c.position;
}

// The start values keep the box empty until a pixel is found; right and bottom are one past the
// last one.
struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

// The pixels of `p` that differ from `background`, inside the given columns.
Box inkOf(const platform::Picture& p, uint32_t background, int fromX = 0, int toX = INT_MAX) {
    Box b;
    // Columns are clipped to the picture's width, so the default toX of INT_MAX reaches the right
    // edge.
    for (int y = 0; y < p.height; ++y)
        for (int x = fromX; x < std::min(toX, p.width); ++x)
            if (p.at(x, y) != background) {
                b.left = std::min(b.left, x), b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

int pixelsOf(const platform::Picture& p, uint32_t colour) {
    return static_cast<int>(std::count(p.pixels.begin(), p.pixels.end(), colour));
}

class ComposeSlide : public window_test::WindowTest {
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
    void png(const std::string& name, const platform::Picture& p) { ASSERT_TRUE(platform::writePng(p, name)); }
    void bmp(const std::string& name, const platform::Picture& p) {
        const auto bytes = platform::writeBmp(p);
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The face selected by the game's font name, size and bold flag, so a test can measure its
    // lines with it.
    platform::TextFace& face() {
        const auto& f = m_game.fonte;
        platform::TextFace* face = platform::sharedTextFace({f.nome, f.tamanho, f.negrito});
        EXPECT_NE(face, nullptr);
        return *face;
    }
};

// The place's colour wins when it names one, then the game's, then black: "  " and "" fall
// through, "rosa" reads as 0 and "14" is yellow by number.
TEST_F(ComposeSlide, FillsWithThePlaceColourThenTheGameColourThenBlack) {
    struct {
        const char* place;
        const char* game;
        uint32_t colour;
    } cases[] = {
        {"azul", "verde", kBlue}, {"", "Verde", kGreen}, {"  ", "", kBlack}, {"", "rosa", kBlack}, {"14", "", kYellow},
    };
    for (const auto& c : cases) {
        place().corFundo = c.place;
        m_game.corFundo = c.game;
        const platform::Picture p = player::composeSlide(m_game, 1, 1);
        ASSERT_EQ(p.width, kW);
        ASSERT_EQ(p.height, kH);
        EXPECT_EQ(pixelsOf(p, c.colour), kW * kH) << c.place << "/" << c.game;
    }
}

TEST_F(ComposeSlide, TextAloneIsCentredInTheGameColourWhenThePlaceHasNone) {
    slide().linhas = {"MMMM", "", "MM"};
    const int w = face().textWidth("MMMM");
    // A line is one and a half cells, 32 × 3 / 2 = 48, so the three lines, the empty one included,
    // make a block 144 high and as wide as "MMMM".
    const int L = 3 * face().cellHeight() / 2;
    ASSERT_EQ(face().cellHeight(), 32);  // 24 points at 96 dots per inch
    const auto [x, y] = player::placeBlock("centro", kW, kH, w, 3 * L);

    struct {
        const char* placeColour;
        uint32_t ink;
    } cases[] = {{"", kWhite}, {"amarelo", kYellow}};
    for (const auto& c : cases) {
        place().corLetra = c.placeColour;
        const platform::Picture p = player::composeSlide(m_game, 1, 1);
        const Box ink = inkOf(p, kBlack);
        ASSERT_FALSE(ink.empty()) << c.placeColour;
        EXPECT_NEAR(ink.left, x, 3) << c.placeColour;
        EXPECT_NEAR(ink.right, x + w, 3) << c.placeColour;
        EXPECT_GE(ink.top, y);  // the first line's top
        // The third line, two line heights below the first.
        EXPECT_GT(ink.bottom, y + 2 * L);
        // The third line starts 2 × 48 = 96 below the first; its letters end within one 32-pixel
        // cell of that.
        EXPECT_LE(ink.bottom, y + 2 * L + face().cellHeight());
        EXPECT_GT(pixelsOf(p, c.ink), 100) << c.placeColour;
    }
}

// Unplaced, the 100 × 80 figure sits at x = 520 + (520 − 100) / 2 = 730, y = (658 − 80) / 2 = 289;
// "cima centro" gives x = 470, y = (329 − 80) / 2 = 124, with the text still left.
TEST_F(ComposeSlide, TextGoesLeftAndTheFigureRightUnlessPlaced) {
    slide().linhas = {"Ola"};
    png("Figura.png", platform::makePicture(100, 80, kRed));
    slide().figura = "FIGURA.PNG";  // as written on Windows, another case on disk
    struct {
        const char* textAt;
        const char* figureAt;
        int figureX, figureY;
        int textFrom, textTo;  // the columns the text must stay in
    } cases[] = {
        {"", "", 730, 289, 0, kW / 2},
        {"direita", "esquerda", 210, 289, kW / 2, kW},
        {"", "cima centro", 470, 124, 0, kW / 2},
    };
    for (const auto& c : cases) {
        slide().posicaoTexto = c.textAt;
        slide().posicaoFigura = c.figureAt;
        const platform::Picture p = player::composeSlide(m_game, 1, 1);
        EXPECT_EQ(pixelsOf(p, kRed), 100 * 80) << c.figureAt;
        EXPECT_EQ(p.at(c.figureX, c.figureY), kRed) << c.figureAt;
        EXPECT_EQ(p.at(c.figureX + 99, c.figureY + 79), kRed) << c.figureAt;
        EXPECT_NE(p.at(c.figureX - 1, c.figureY), kRed) << c.figureAt;
        const Box outside = inkOf(p, kBlack, 0, c.textFrom);
        const Box beyond = inkOf(p, kBlack, c.textTo);
        const Box text = inkOf(p, kBlack, c.textFrom, c.textTo);
        EXPECT_FALSE(text.empty()) << c.textAt;
        // Nothing but the figure outside the text's half.
        EXPECT_TRUE(outside.empty() || (outside.left >= c.figureX && outside.right <= c.figureX + 100)) << c.textAt;
        EXPECT_TRUE(beyond.empty() || (beyond.left >= c.figureX && beyond.right <= c.figureX + 100)) << c.textAt;
    }
}

TEST_F(ComposeSlide, LayersStretchReplaceAndSkipWhatIsNotAPicture) {
    // The game's background stretched, the place's BMP taking the picture's place and size,
    // then a half-transparent PNG stretched over the new size; a FIFO, a missing file, a text
    // file named .png and an unknown kind are skipped without blocking.
    png("fundo.png", platform::Picture{2, 1, {kGreen, kRed}});
    bmp("quadro.bmp", platform::makePicture(200, 100, kBlue));
    // The second pixel has alpha 0, so stretched to 200 × 100 its right 100 columns leave the blue
    // BMP showing.
    png("canto.png", platform::Picture{2, 1, {kYellow, 0x00FFFFFF}});
    std::ofstream("texto.png") << "nada\n";
    std::ofstream("figura.gif") << "GIF89a";
    ASSERT_EQ(::mkfifo("cano.png", 0600), 0);
    slide().figura = "figura.gif";

    // The name in capitals still finds fundo.png; the FIFO and the missing file leave the
    // stretched background as it is.
    m_game.fundo = "FUNDO.PNG";
    place().imagemA = "cano.png";
    place().imagemB = "nada.png";
    platform::Picture p = player::composeSlide(m_game, 1, 1);
    EXPECT_EQ(p.at(0, 0), kGreen);
    EXPECT_EQ(p.at(kW / 2 - 1, kH - 1), kGreen);
    EXPECT_EQ(p.at(kW / 2, 0), kRed);

    // The place's BMP replaces the picture and its size, 200 × 100 instead of kW × kH.
    place().fundo = "quadro.bmp";
    place().imagemA = "texto.png";
    place().imagemB = "canto.png";
    p = player::composeSlide(m_game, 1, 1);
    ASSERT_EQ(p.width, 200);
    ASSERT_EQ(p.height, 100);
    EXPECT_EQ(pixelsOf(p, kYellow), 100 * 100);
    EXPECT_EQ(pixelsOf(p, kBlue), 100 * 100);
    EXPECT_EQ(p.at(99, 50), kYellow);
}

// Past the only slide, slide 0, an absent place 2 and place 0 all give only black: no text, no
// figure.
TEST_F(ComposeSlide, ASlidePastTheLastOrAnEmptyPlaceHasOnlyItsBackground) {
    slide().linhas = {"Texto"};
    png("figura.png", platform::makePicture(10, 10, kRed));
    slide().figura = "figura.png";
    for (auto [placeNumber, slideNumber] : {std::pair{1, 2}, std::pair{1, 0}, std::pair{2, 1}, std::pair{0, 1}}) {
        const platform::Picture p = player::composeSlide(m_game, placeNumber, slideNumber);
        EXPECT_EQ(pixelsOf(p, kBlack), kW * kH) << placeNumber << "/" << slideNumber;
    }
}

// "minitela" installs nothing; "" installs the picture with no copies; "direita" records copies
// starting at column kW − 1 and ends with the whole slide green and the cursor at row 25, column
// 1.
TEST_F(ComposeSlide, DrawSlideInstallsThePictureUnlessMiniScreen) {
    place().corFundo = "azul";
    player::drawSlide(m_game, 1, 1, "minitela");
    EXPECT_EQ(console::picture(), nullptr);
    EXPECT_TRUE(m_copies.empty());

    player::drawSlide(m_game, 1, 1, "");
    ASSERT_NE(console::picture(), nullptr);
    EXPECT_EQ(console::picture()->width, kW);
    EXPECT_EQ(windowPixel(5, 5), 0x0000FF);
    EXPECT_TRUE(m_copies.empty());  // no effect: shown at once as the overlay

    place().corFundo = "verde";
    player::drawSlide(m_game, 1, 1, "direita");
    EXPECT_FALSE(m_copies.empty());
    EXPECT_EQ(m_copies.front().left, kW - 1);
    EXPECT_EQ(windowPixel(5, 5), 0x00FF00);
    EXPECT_EQ(windowPixel(kW - 1, kH - 1), 0x00FF00);
    EXPECT_EQ(console::cursorRow(), 25);
    EXPECT_EQ(console::cursorColumn(), 1);
}

}  // namespace
