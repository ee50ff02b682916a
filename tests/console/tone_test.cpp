#include "console/tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using console::buildToneWave;

namespace {
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
}  // namespace

TEST(Tone, BuildsTheSquareWaveByteForByte) {
    struct {
        int hz;
        uint32_t dataLength;   // up to the first period start past 11025 - p
        int half;              // p / 2 samples of 96 open each period
        int periods;
        size_t lastPeriod;     // where the last whole period starts
    } cases[] = {
        {1000, 10980, 5, 996, 11013},   // p = 11: periods of 11 and 12 samples
        {440, 10974, 12, 438, 10993},   // p = 25
    };
    for (auto& c : cases) {
        std::vector<uint8_t> b = buildToneWave(c.hz);
        ASSERT_EQ(b.size(), 11071u);
        EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
        EXPECT_EQ(u32(b, 4), 36 + c.dataLength);
        EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(u32(b, 16), 16u);
        EXPECT_EQ(b[20] | b[21] << 8, 1);  // PCM
        EXPECT_EQ(b[22] | b[23] << 8, 1);  // mono
        EXPECT_EQ(u32(b, 24), 11025u);
        EXPECT_EQ(u32(b, 28), 11025u);
        EXPECT_EQ(b[32] | b[33] << 8, 1);
        EXPECT_EQ(b[34] | b[35] << 8, 8);
        EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
        EXPECT_EQ(u32(b, 40), c.dataLength);

        const size_t end = 44 + c.dataLength;
        // The first period: `half` low samples, then high ones.
        for (int i = 0; i < c.half; ++i) EXPECT_EQ(b[44 + i], 96) << c.hz << " at " << i;
        EXPECT_EQ(b[44 + c.half], 160);
        // The last period starts low and the wave ends on the middle level.
        EXPECT_EQ(b[c.lastPeriod - 1], 160);
        EXPECT_EQ(b[c.lastPeriod], 96);
        EXPECT_EQ(b[end - 1], 128);
        // Every data byte is one of the three levels, in the right numbers.
        auto count = [&](uint8_t v) { return std::count(b.begin() + 44, b.begin() + end, v); };
        EXPECT_EQ(count(96), c.half * c.periods) << c.hz;
        EXPECT_EQ(count(128), 1);
        EXPECT_EQ(count(160), static_cast<long>(c.dataLength) - c.half * c.periods - 1) << c.hz;
        // The rest of the buffer is empty.
        EXPECT_TRUE(std::all_of(b.begin() + end, b.end(), [](uint8_t v) { return v == 0; }));
    }
}

TEST(Tone, FrequenciesThatCannotBeBuiltGiveNothing) {
    EXPECT_TRUE(buildToneWave(0).empty());
    EXPECT_TRUE(buildToneWave(-440).empty());
    EXPECT_TRUE(buildToneWave(11026).empty());
    EXPECT_EQ(buildToneWave(11025).size(), 11071u);
}
