#include "player/effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/random.h"
#include "console/console.h"
#include "window_fixture.h"

namespace {

using window_test::Copy;

// Every pixel different and none black, so that each copy shows in the framebuffer.
platform::Picture slidePicture(int width, int height) {
    platform::Picture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels.push_back(0xFF800000u | static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y));
    return p;
}

class TransitionEffect : public window_test::WindowTest {
protected:
    // Runs the effect on a fresh window; the copies' times are made relative to its start.
    void run(const std::string& name, const platform::Picture& picture) {
        openWindow(picture.width, picture.height);
        m_before = framebuffer();
        const int64_t start = base::clock().nowMs();
        player::transitionEffect(name, picture);
        m_elapsedMs = base::clock().nowMs() - start;
        for (Copy& c : m_copies) c.ms -= start;
    }
    // Pixels of the picture's area that show the picture, and pixels elsewhere that changed.
    int shown(const platform::Picture& p, int width, int height) {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += windowPixel(x, y) == (p.at(x, y) & 0xFFFFFF);
        return n;
    }
    int changedOutside(const platform::Picture& p) {
        int n = 0;
        for (int y = 0; y < 700; ++y)
            for (int x = 0; x < 1040; ++x)
                if ((x >= p.width || y >= p.height) && windowPixel(x, y) != m_before[size_t(y) * 1040 + x]) ++n;
        return n;
    }

    std::vector<uint32_t> m_before;
    int64_t m_elapsedMs = 0;
};

TEST_F(TransitionEffect, RightToLeftEndsWithTheStripAtZero) {
    const platform::Picture p = slidePicture(40, 20);
    run("DIREITA", p);
    std::vector<int> lefts, times;
    for (const Copy& c : m_copies) {
        lefts.push_back(c.left);
        times.push_back(static_cast<int>(c.ms));
        EXPECT_EQ(c.top, 0);
        EXPECT_EQ(c.bottom, 20);
    }
    // The strips start at 39, 23, 7 and 0; each copy changes only what was not yet shown.
    EXPECT_EQ(lefts, (std::vector<int>{39, 23, 7, 0}));
    EXPECT_EQ(times, (std::vector<int>{0, 10, 20, 30}));
    EXPECT_EQ(m_copies.back().right, 7);
    EXPECT_EQ(shown(p, 40, 20), 40 * 20);
}

TEST_F(TransitionEffect, EachEffectShowsTheWholePictureAtItsPace) {
    // A picture whose sides are multiples of neither a strip nor a block, and one of blocks.
    const platform::Picture ragged = slidePicture(70, 50);
    const platform::Picture even = slidePicture(64, 48);
    struct Case {
        const char* name;
        const platform::Picture& picture;
        int elapsedMs;   // the pauses: 10 ms a strip step, 5 ms an edge step
        int firstLeft;   // where the first copy begins
        int firstTop;
    } cases[] = {
        {"ESQUERDA", ragged, 5 * 10, 0, 0},            // 0, 16, 32, 48, 64
        {"esquerda", ragged, 5 * 10, 0, 0},            // names in any case
        {"DIREITA", ragged, 6 * 10, 69, 0},            // 69, 53, 37, 21, 5, 0
        {"CIMA", ragged, 4 * 10, 0, 0},                // 0, 16, 32, 48
        {"BAIXO", ragged, 5 * 10, 0, 49},              // 49, 33, 17, 1, 0
        {"ESQUERDA DIREITA", ragged, 9 * 5, 0, 0},     // x = 0 .. 32 while x <= 35: 36, 37 at the end
        {"CIMA BAIXO", ragged, 7 * 5, 0, 0},           // y = 0 .. 24 while y <= 25
        {"QUADRADOS", ragged, 8 * 5, 0, 0},            // d = 0 .. 28 while d - 3 <= 25
        {"CRESCER", ragged, 2 * 10, 19, 9},            // d = 16, 32: from the centre out
        {"DIAGONAL", ragged, 3 * 5, 38, 28},           // x = 0 (all beyond the corner), 32, 64
        {"PREENCHER", even, 5, -1, -1},                // 48 blocks: one pause before the first
        {"dissolver", ragged, 0, 0, 0},                // unknown: at once
        {"", ragged, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.name, c.picture);
        EXPECT_EQ(m_elapsedMs, c.elapsedMs);
        EXPECT_EQ(shown(c.picture, c.picture.width, c.picture.height), c.picture.width * c.picture.height);
        ASSERT_FALSE(m_copies.empty());
        if (c.firstLeft >= 0) {
            EXPECT_EQ(m_copies.front().left, c.firstLeft);
            EXPECT_EQ(m_copies.front().top, c.firstTop);
        }
        // The diagonal slides the whole picture in from beyond its corner; the others copy
        // nothing outside the picture.
        if (std::string(c.name) != "DIAGONAL") {
            EXPECT_EQ(changedOutside(c.picture), 0);
        }
    }
}

TEST_F(TransitionEffect, FillingCopiesEveryWholeBlockOnceInShuffledOrder) {
    base::seedRandom(7);
    // 1000 blocks of 8 x 8, and a ragged edge of 5 columns and 3 rows that no block covers.
    const platform::Picture p = slidePicture(40 * 8 + 5, 25 * 8 + 3);
    run("PREENCHER", p);
    ASSERT_EQ(m_copies.size(), 1000u);
    bool rowByRow = true;
    for (size_t i = 0; i < m_copies.size(); ++i) {
        const Copy& c = m_copies[i];
        EXPECT_EQ(c.right - c.left, 8);
        EXPECT_EQ(c.bottom - c.top, 8);
        EXPECT_EQ(c.left % 8, 0);
        EXPECT_EQ(c.top % 8, 0);
        // A pause before block 0 and before block 512.
        EXPECT_EQ(c.ms, i < 512 ? 5 : 10) << i;
        if (i > 0 && (c.top * 1000 + c.left) < (m_copies[i - 1].top * 1000 + m_copies[i - 1].left)) rowByRow = false;
    }
    EXPECT_FALSE(rowByRow);
    EXPECT_EQ(m_elapsedMs, 10);
    EXPECT_EQ(shown(p, 320, 200), 320 * 200);
    EXPECT_EQ(shown(p, p.width, p.height), 320 * 200);  // the ragged edges stay as they were
}

TEST_F(TransitionEffect, FillingAPictureNarrowerThanABlockCopiesNothing) {
    for (auto [w, h] : {std::pair{7, 100}, std::pair{100, 7}}) {
        const platform::Picture p = slidePicture(w, h);
        run("PREENCHER", p);
        EXPECT_TRUE(m_copies.empty()) << w << "x" << h;
        EXPECT_EQ(m_elapsedMs, 0);
        EXPECT_EQ(shown(p, w, h), 0);
    }
}

}  // namespace
