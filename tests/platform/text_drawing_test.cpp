/*
 * Checks that TextFace opens a face for a requested font name and point size, measures code page
 * 1252 strings, and draws them through targetOf onto a Picture. Known names resolve to named
 * substitute families. Unknown names still open a face. Drawing puts only the glyphs' pixels into
 * the picture, in the given colour with full alpha, and clips at every edge.
 */
#include "platform/text_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/text.h"

namespace platform {
namespace {

TEST(TextFace, GameFontNamesFindTheirFreeFacesAtWindowsSizes) {
    struct {
        const char* asked;
        const char* family;
    } cases[] = {
        {"Arial", "Liberation Sans"},
        {"Courier New", "Liberation Mono"},
        {"Times New Roman", "Liberation Serif"},
        {"Verdana", "DejaVu Sans"},
    };
    for (const auto& c : cases) {
        // The request is {name, points, bold}.
        auto face = TextFace::open({c.asked, 24, false});
        ASSERT_NE(face, nullptr) << c.asked;
        EXPECT_EQ(face->family(), c.family) << c.asked;
        // 24 points at 96 dots per inch: a 32-pixel line, the baseline inside it.
        EXPECT_EQ(face->cellHeight(), 32) << c.asked;
        EXPECT_GT(face->ascent(), 16) << c.asked;
        EXPECT_LT(face->ascent(), 32) << c.asked;
    }
    // An unknown name still yields a face; 12 points at 96 dots per inch gives a 16-pixel line.
    auto unknown = TextFace::open({"Nenhuma Fonte Assim", 12, false});
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->cellHeight(), 16);
}

TEST(TextFace, MeasuresProportionallyAndBoldIsWider) {
    auto regular = TextFace::open({"Arial", 24, false});
    auto bold = TextFace::open({"Arial", 24, true});
    ASSERT_TRUE(regular && bold);
    EXPECT_LT(regular->textWidth("iiii"), regular->textWidth("MMMM"));
    EXPECT_EQ(regular->textWidth(""), 0);
    // Control bytes take no room, so they measure like the empty string.
    EXPECT_EQ(regular->textWidth("\x01\x02"), 0);  // control bytes take no room
    EXPECT_GT(bold->textWidth("Mamute"), regular->textWidth("Mamute"));
    // Letters with accents are found through code page 1252.
    EXPECT_GT(regular->textWidth(base::cp1252("ÁÇ")), 0);
}

// The colour is given without an alpha byte, yet the lit pixels must read 0xFFFFFF00, so drawing
// sets full alpha. Text hanging off the top-left at (-30,-20) or the bottom-right at (190,90)
// still shows its visible part. Text wholly outside the 200 by 100 picture at x -5000, x 400 or y
// 300 leaves no ink.
TEST(TextFace, DrawsOnlyLettersInTheColourAndClipsAtEveryEdge) {
    auto face = TextFace::open({"Arial", 24, false});
    ASSERT_NE(face, nullptr);
    struct {
        int x, y;
        bool ink;
    } cases[] = {{10, 10, true}, {-30, -20, true}, {190, 90, true}, {-5000, 10, false}, {400, 10, false}, {10, 300, false}};
    for (const auto& c : cases) {
        Picture p = makePicture(200, 100, 0xFF000080);
        face->draw(targetOf(p), c.x, c.y, base::cp1252("ÁÇ MW"), 0xFFFF00);
        const auto yellow = std::count(p.pixels.begin(), p.pixels.end(), 0xFFFFFF00u);
        const auto untouched = std::count(p.pixels.begin(), p.pixels.end(), 0xFF000080u);
        EXPECT_EQ(yellow > 0, c.ink) << c.x << "," << c.y;
        // No background behind the letters: most of the picture keeps its colour.
        EXPECT_GT(untouched, 200 * 100 / 2) << c.x << "," << c.y;
        // Every pixel must stay opaque, including those blended or clipped at the glyph edges.
        EXPECT_TRUE(std::all_of(p.pixels.begin(), p.pixels.end(), [](uint32_t v) { return v >> 24 == 0xFF; }));
    }
}

}  // namespace
}  // namespace platform
