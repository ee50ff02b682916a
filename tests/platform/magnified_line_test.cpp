#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/display.h"
#include "platform/renderer.h"

namespace platform {
namespace {

constexpr uint32_t kAllRows = (1u << kScreenRows) - 1;
constexpr uint32_t kMagnifiedBack = 0x442222;  // palette 6
constexpr uint32_t kYellow = 0xFFFF00;         // palette 14, the magnified text
constexpr uint32_t kCyan = 0x00FFFF;           // palette 3, the magnified cursor character

// A screen full of text, white on black, on the console's default cell.
class MagnifiedLineRender : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = Renderer::create({});
        ASSERT_TRUE(created.has_value()) << created.error();
        renderer = std::move(*created);
        std::fill(chars.begin(), chars.end(), 'W');
        view.chars = chars.data();
        view.attrs = attrs.data();
        renderer->render(view, kAllRows, true);
        plain = renderer->pixels();
    }
    // The pixels of a rectangle in framebuffer coordinates.
    std::vector<uint32_t> area(int x, int y, int width, int height) const {
        std::vector<uint32_t> out;
        for (int row = y; row < y + height; ++row)
            for (int column = x; column < x + width; ++column)
                out.push_back(renderer->pixels()[static_cast<size_t>(row) * renderer->width() + column]);
        return out;
    }
    int countOf(const std::vector<uint32_t>& pixels, uint32_t colour) const {
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }
    // Rows [first, last) of the framebuffer are what the plain screen showed.
    bool rowsArePlain(int first, int last) const {
        const size_t from = static_cast<size_t>(first) * renderer->metrics().height * renderer->width();
        const size_t to = static_cast<size_t>(last) * renderer->metrics().height * renderer->width();
        return std::equal(plain.begin() + from, plain.begin() + to, renderer->pixels().begin() + from);
    }

    std::unique_ptr<Renderer> renderer;
    std::vector<uint8_t> chars = std::vector<uint8_t>(kScreenColumns * kScreenRows);
    std::vector<uint8_t> attrs = std::vector<uint8_t>(kScreenColumns * kScreenRows, 0x0F);
    ScreenView view;
    std::vector<uint32_t> plain;
};

TEST_F(MagnifiedLineRender, DrawsItsBandOverTheCellsAndClearingRestoresThem) {
    MagnifiedLine line;
    line.text = "WMW";
    line.cursor = 1;
    line.factor = 3;
    view.magnified = &line;
    renderer->render(view, 0, false);  // nothing else changed: the line alone is drawn

    const CellMetrics cell = renderer->metrics();
    const int w = cell.width * 3, h = cell.height * 3;
    // Beyond the text the whole band is its background, to the window's right edge.
    EXPECT_EQ(countOf(area(3 * w, 0, renderer->width() - 3 * w, h), kMagnifiedBack),
              (renderer->width() - 3 * w) * h);
    // The character before the cursor in the text colour, the cursor's own in its colour.
    const auto before = area(0, 0, w, h), cursor = area(w, 0, w, h), after = area(2 * w, 0, w, h);
    EXPECT_GT(countOf(before, kYellow), 0);
    EXPECT_EQ(countOf(before, kCyan), 0);
    EXPECT_GT(countOf(cursor, kCyan), 0);
    EXPECT_EQ(countOf(cursor, kYellow), 0);
    EXPECT_GT(countOf(after, kYellow), 0);
    // Three times the cell each way: nine times the full ink of a plain W.
    const int plainInk = countOf(area(0, 3 * cell.height, cell.width, cell.height), 0xFFFFFF);
    EXPECT_EQ(countOf(before, kYellow), 9 * plainInk);
    // Below the band the screen is untouched.
    EXPECT_TRUE(rowsArePlain(3, kScreenRows));

    view.magnified = nullptr;
    renderer->render(view, 0, false);
    EXPECT_TRUE(rowsArePlain(0, kScreenRows));
}

TEST_F(MagnifiedLineRender, StaysOnTopWhenCellsUnderItChangeAndShrinksCleanly) {
    MagnifiedLine line;
    line.text = "ab";
    line.factor = 3;
    view.magnified = &line;
    renderer->render(view, 0, false);
    const auto band = area(0, 0, renderer->width(), 3 * renderer->metrics().height);

    // A row under the band is written: the band is drawn again over it.
    chars[1 * kScreenColumns + 5] = 'x';
    renderer->render(view, 1u << 1, false);
    EXPECT_EQ(area(0, 0, renderer->width(), 3 * renderer->metrics().height), band);

    // Factor 2: the third row comes back.
    chars[1 * kScreenColumns + 5] = 'W';
    line.factor = 2;
    renderer->render(view, 0, false);
    EXPECT_TRUE(rowsArePlain(2, kScreenRows));
    EXPECT_EQ(countOf(area(0, 0, renderer->width(), 2 * renderer->metrics().height), 0xFFFFFF), 0);
}

}  // namespace
}  // namespace platform
