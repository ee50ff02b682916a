// The letters folder the build speaks into build/share/ludomar/som/letras: every recording the
// speech layer looks up must be there, in the one format its word-joining code reads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/number_words.h"

namespace {

namespace fs = std::filesystem;

// Built from the directory containing the path in LUDOMAR_BINARY, so it does not depend on the
// working directory.
fs::path lettersFolder() {
    return fs::path(LUDOMAR_BINARY).parent_path() / "share" / "ludomar" / "som" / "letras";
}

// Every recording is a .wav named after its key: _ plus a word or a character code for speech, and
// dtmf_ plus a key for tones.
fs::path recording(const std::string& name) { return lettersFolder() / (name + ".wav"); }

// Reads a little-endian unsigned number of 1 to 4 bytes, folding from the highest byte down: 0x11
// 0x2B at offset 24 gives 0x2B11, which is 11025. The caller must keep at + bytes within b.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

// The samples of an 11025 Hz, 8-bit, mono WAV whose data starts at byte 44, or nothing (with
// the reason reported) when the file is anything else.
std::optional<std::vector<uint8_t>> readSamples(const std::string& name) {
    // ADD_FAILURE marks the test failed but lets the loop go on to the other names.
    std::ifstream in(recording(name), std::ios::binary);
    if (!in) {
        ADD_FAILURE() << name << ".wav is missing";
        return std::nullopt;
    }
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Requires the fixed header layout, with RIFF at 0, WAVEfmt at 8 and data at 36, and at least
    // 46 bytes so that two samples follow; the front and back samples are used later.
    if (b.size() < 46 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(b.data() + 36, "data", 4) != 0) {
        ADD_FAILURE() << name << ".wav has no plain 44-byte header";
        return std::nullopt;
    }
    // The RIFF size counts everything after its first 8 bytes; together with the data size check
    // below, this rules out any chunk after the samples.
    EXPECT_EQ(le(b, 4, 4), b.size() - 8) << name;
    EXPECT_EQ(le(b, 16, 4), 16u) << name;
    EXPECT_EQ(le(b, 20, 2), 1u) << name << ": PCM";
    EXPECT_EQ(le(b, 22, 2), 1u) << name << ": mono";
    EXPECT_EQ(le(b, 24, 4), 11025u) << name;
    // One 8-bit mono channel means one byte per sample, so the byte rate equals the 11025 sample
    // rate and each block is 1 byte.
    EXPECT_EQ(le(b, 28, 4), 11025u) << name << ": bytes per second";
    EXPECT_EQ(le(b, 32, 2), 1u) << name << ": block align";
    EXPECT_EQ(le(b, 34, 2), 8u) << name << ": bits";
    EXPECT_EQ(le(b, 40, 4), b.size() - 44) << name;
    return std::vector<uint8_t>(b.begin() + 44, b.end());
}

// 8-bit WAV samples are unsigned with silence at 128, so the level runs from 0 to 128: sample 0
// gives 128 and sample 255 gives 127.
int level(uint8_t sample) { return std::abs(int(sample) - 128); }

// Milliseconds of near silence at the start and at the end.
std::pair<double, double> silenceAtEndsMs(const std::vector<uint8_t>& s) {
    // Walks in from each end while the level is at most 3; last stops at first, so an all-quiet
    // clip is counted once. Sample counts become milliseconds at 11025 per second: 330 quiet
    // samples make about 29.9 ms.
    size_t first = 0, last = s.size();
    while (first < s.size() && level(s[first]) <= 3) ++first;
    while (last > first && level(s[last - 1]) <= 3) --last;
    return {first * 1000.0 / 11025, (s.size() - last) * 1000.0 / 11025};
}

// Each named recording must last 0.08 to 2.5 seconds and peak above 60 but below 127, which
// rejects samples 0, 1 and 255. It must also start and end near the midpoint.
TEST(Recordings, AreWavesOfSpeechReadyToJoin) {
    const char* names[] = {
        "_97", "_65", "_231", "_32", "_33", "_48", "_128", "_255", "_unknown",        // characters
        "_zero", "_um", "_uma", "_duas", "_tres", "_dezeset", "_quinhen", "_cem",     // numbers
        "_mil", "_milhao", "_milhoes", "_trilhoe", "_e",
        "_Domingo", "_Terca", "_Sabado", "_Feverei", "_Marco", "_Setembr", "_Dezembr", // dates
        "_primeir", "_de", "_hora", "_horas", "_minuto", "_minutos",
        "_MENOS", "_DEL", "_FON9", "_FON97", "_FON65", "_APFCPO", "_APICPO",           // named
        "_CPOAPA", "_FALACI", "_FALDLG", "_VELOC", "_BUSCAR", "_ACHEI", "_NAOACH",
        "_SEMBAT", "_SEMENER"};
    ASSERT_TRUE(fs::is_directory(lettersFolder())) << lettersFolder() << ": build the recordings target";
    for (const char* name : names) {
        auto samples = readSamples(name);
        if (!samples) continue;
        double seconds = samples->size() / 11025.0;
        EXPECT_GT(seconds, 0.08) << name;
        EXPECT_LT(seconds, 2.5) << name;
        int peak = 0;
        for (uint8_t s : *samples) peak = std::max(peak, level(s));
        EXPECT_GT(peak, 60) << name << " is too quiet";
        EXPECT_LT(peak, 127) << name << " clips";
        // Joined back to back, words must neither wait for each other nor click at the seams.
        auto [lead, tail] = silenceAtEndsMs(*samples);
        EXPECT_LT(lead, 30) << name;
        EXPECT_LT(tail, 60) << name;
        EXPECT_LE(level(samples->front()), 3) << name;
        EXPECT_LE(level(samples->back()), 3) << name;
    }
}

TEST(Recordings, CoverEveryCharacterOfTheCodePage) {
    // Codes 32 to 255 each need _ plus the decimal code, except the six listed here.
    const std::set<int> undefined = {127, 129, 141, 143, 144, 157};
    for (int code = 32; code <= 255; ++code) {
        if (undefined.contains(code)) continue;
        EXPECT_TRUE(fs::exists(recording("_" + std::to_string(code)))) << code;
    }
}

TEST(Recordings, CoverEveryWordOfEveryNumber) {
    std::vector<int64_t> values;
    // Covers every number up to 2000, then 17 more than 1, 2 and 7 times each power of ten from 10
    // to 10^14, such as 37 and 700000000000017, and two 15-digit numbers. Missing names are
    // collected so that one failure lists them all.
    for (int64_t v = 0; v <= 2000; ++v) values.push_back(v);
    for (int64_t p = 10; p <= 100'000'000'000'000; p *= 10)
        for (int64_t m : {1, 2, 7}) values.push_back(p * m + 17);
    values.push_back(999'999'999'999'999);
    values.push_back(201'001'011'100'516);
    std::set<std::string> missing;
    for (int64_t v : values)
        for (bool feminine : {false, true})
            for (const std::string& name : console::wordRecordingNames(console::numberToWords(v), feminine))
                if (!fs::exists(recording(name))) missing.insert(name);
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
}

// Energy of one frequency in the samples (Goertzel).
double energyAt(const std::vector<uint8_t>& samples, double hz) {
    // Goertzel's recurrence: each sample, centred on 128, feeds s0 = x + 2cos(2πf/11025)·s1 − s2,
    // and the last two states give the squared magnitude at hz over the whole clip.
    double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / 11025);
    double s1 = 0, s2 = 0;
    for (uint8_t sample : samples) {
        double s0 = (int(sample) - 128) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// Each keypad tone must last about 0.15 s. Its row and column frequencies must each carry more
// than 20 times the energy of every other frequency in the table of seven.
TEST(Recordings, KeypadTonesAreTheirRowAndColumn) {
    struct {
        const char* name;
        int rowHz, columnHz;
    } keys[] = {{"dtmf_1", 697, 1209}, {"dtmf_5", 770, 1336}, {"dtmf_9", 852, 1477},
                {"dtmf_0", 941, 1336}, {"dtmf_X", 941, 1209}, {"dtmf_#", 941, 1477},
                {"dtmf_2", 697, 1336}, {"dtmf_3", 697, 1477}, {"dtmf_4", 770, 1209},
                {"dtmf_6", 770, 1477}, {"dtmf_7", 852, 1209}, {"dtmf_8", 852, 1336}};
    const int all[] = {697, 770, 852, 941, 1209, 1336, 1477};
    for (auto& k : keys) {
        auto samples = readSamples(k.name);
        if (!samples) continue;
        EXPECT_NEAR(samples->size() / 11025.0, 0.15, 0.02) << k.name;
        double row = energyAt(*samples, k.rowHz), column = energyAt(*samples, k.columnHz);
        for (int hz : all) {
            if (hz == k.rowHz || hz == k.columnHz) continue;
            EXPECT_GT(row, 20 * energyAt(*samples, hz)) << k.name << " at " << hz;
            EXPECT_GT(column, 20 * energyAt(*samples, hz)) << k.name << " at " << hz;
        }
    }
}

}  // namespace
