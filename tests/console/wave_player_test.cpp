/*
 * Drives the console's wave player on a headless console. Sound goes to a null output, to a
 * capture file, or to an output that never drains, and each case checks return values, queue depth
 * and virtual time. Helpers build RIFF/WAVE bytes chunk by chunk so that sizes, tags and format
 * blocks can be made wrong on purpose. captured() reads back the left channel, where each 11025 Hz
 * input sample shows as four frames. Table-driven cases call again() between rows because the
 * player, console and clock keep state across calls. Free tests check speechCutting and the
 * built-in click and beep directly.
 */
#include "console/wave_player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "base/clock.h"
#include "base/transcript.h"
#include "console/config.h"
#include "console/console.h"
#include "platform/audio.h"
#include "platform/headless_backend.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using platform::AudioChannel;

// The console ends the program when its key script runs out; in a test that is a failure.
struct ConsoleClosed {};

// Appends the low `bytes` bytes of v, least significant first: putLe(b, 0x1234, 2) adds 0x34 and
// then 0x12.
void putLe(Bytes& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A chunk whose header may state a size other than what follows it.
Bytes chunk(std::string_view tag, const Bytes& body, std::optional<uint32_t> statedSize = {}) {
    Bytes b(tag.begin(), tag.end());
    // The stated size defaults to the body length. No pad byte is added after an odd body, so a
    // caller that wants one appends it itself.
    putLe(b, statedSize.value_or(static_cast<uint32_t>(body.size())), 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Writes the 16-byte PCM format: tag 1, channels, rate, then byte rate and block align from
// channels × bits / 8, then bits. size then cuts or zero-pads the block, so 8 stops after the rate
// and 18 adds two zero bytes. For 12-bit mono, block align comes out as 12 / 8 = 1.
Bytes formatBlock(uint32_t rate, int channels, int bits, size_t size = 16) {
    Bytes b;
    putLe(b, 1, 2);  // PCM
    putLe(b, static_cast<uint32_t>(channels), 2);
    putLe(b, rate, 4);
    putLe(b, rate * static_cast<uint32_t>(channels * bits / 8), 4);
    putLe(b, static_cast<uint32_t>(channels * bits / 8), 2);
    putLe(b, static_cast<uint32_t>(bits), 2);
    b.resize(size, 0);
    return b;
}

// "RIFF", its size and "WAVE", then the chunks as given.
Bytes riff(std::initializer_list<Bytes> chunks, std::string_view tag = "RIFF") {
    Bytes body;
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b(tag.begin(), tag.end());
    // The RIFF size counts the four bytes of WAVE plus the chunks; the tag parameter lets a case
    // write RIFX or a lowercase riff.
    putLe(b, static_cast<uint32_t>(body.size() + 4), 4);
    for (char c : std::string_view("WAVE")) b.push_back(static_cast<uint8_t>(c));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes simpleWave(uint32_t rate, int channels, int bits, const Bytes& data) {
    return riff({chunk("fmt ", formatBlock(rate, channels, bits)), chunk("data", data)});
}

// 16-bit mono at one steady level: the captured output holds exactly four frames of that
// level for each sample at 11025 Hz, so lengths can be counted.
constexpr int16_t kLevel = 10000;
Bytes steady16(size_t samples) {
    Bytes b;
    // Each sample is kLevel as two little-endian bytes, so n samples take 2n bytes.
    for (size_t i = 0; i < samples; ++i) putLe(b, static_cast<uint16_t>(kLevel), 2);
    return b;
}

// 8-bit 200 comes out of the mixer as (200 − 128) × 256.
constexpr uint8_t kHigh8 = 200;
// (200 − 128) × 256 = 18432.
constexpr int16_t kHigh8Out = (kHigh8 - 128) * 256;

// A sawtooth of the given period, peaking once at the end of each period.
Bytes sawtooth(size_t samples, size_t period) {
    Bytes b(samples);
    // Sample i is 100 + (i mod period) × 100 / period. With a period of 100, samples 0 to 99 read
    // 100 to 199 and sample 99 is the peak.
    for (size_t i = 0; i < samples; ++i) b[i] = static_cast<uint8_t>(100 + i % period * 100 / period);
    return b;
}

class WavePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ludomar-wave-XXXXXX";
        m_dir = mkdtemp(tmpl);
        console::setConfigLocations({m_dir + "/Ouvira.ini", m_dir + "/system/Ouvira.ini", m_dir});
        base::clock().reset();
        base::clock().setVirtual(true);
        // Clears whatever an earlier test or row left behind, before any start().
        console::resetWavePlayer();
    }
    void TearDown() override {
        console::resetWavePlayer();
        console::resetConsole();
        console::configureConsole({});
        // The output is released only after the console is reset, because the console setup holds
        // its raw pointer.
        m_output.reset();
        base::transcript::close();
        base::clock().reset();
        fs::remove_all(m_dir);
    }

    // Starts a headless console with these keys and sound going to `audio` ("null",
    // "capture", a ready output, or nothing).
    void start(std::string_view keys = {}, std::string_view audio = "null",
               std::unique_ptr<platform::AudioOutput> ready = nullptr) {
        // A ready output takes precedence, and "capture" writes to capturePath(). Any other
        // non-empty name is opened as given, while an empty name leaves m_output unchanged. After
        // TearDown that is null, so the console then gets no output.
        if (ready) {
            m_output = std::move(ready);
        } else if (audio == "capture") {
            auto opened = platform::openAudioOutput("capture:" + capturePath());
            ASSERT_TRUE(opened.has_value());
            m_output = std::move(opened.value());
        } else if (!audio.empty()) {
            auto opened = platform::openAudioOutput(audio);
            ASSERT_TRUE(opened.has_value());
            m_output = std::move(opened.value());
        }
        auto script = platform::parseKeyScript(keys);
        ASSERT_TRUE(script.has_value());
        // makeBackend must be copyable but the backend can be moved out only once, hence the
        // shared holder.
        auto holder = std::make_shared<std::unique_ptr<platform::HeadlessBackend>>(
            std::make_unique<platform::HeadlessBackend>(*script));
        console::ConsoleSetup setup;
        setup.makeBackend = [holder](const console::VideoSettings&) -> std::unique_ptr<platform::DisplayBackend> {
            return std::move(*holder);
        };
        setup.onShutdown = [] { throw ConsoleClosed{}; };
        setup.audio = m_output.get();
        console::configureConsole(std::move(setup));
        console::moveCursor(1, 1);  // creates the window
    }

    std::string writeFile(const std::string& name, const Bytes& bytes) {
        const std::string path = m_dir + "/" + name;
        // Parent folders are created first, so nested names such as voz/Rapido/SOM.WAV work.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::string capturePath() const { return m_dir + "/capture.wav"; }
    // The left channel of everything captured so far.
    std::vector<int16_t> captured() {
        // Closing the output completes the capture file. Frames after the 44-byte header are four
        // bytes each, with the left sample first.
        m_output->close();
        std::ifstream in(capturePath(), std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> left;
        for (size_t i = 44; i + 4 <= b.size(); i += 4)
            left.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
        return left;
    }

    // Milliseconds of virtual time `f` takes.
    template <typename F>
    int64_t timed(F&& f) {
        const int64_t before = base::clock().nowMs();
        f();
        return base::clock().nowMs() - before;
    }

    std::string transcriptPath() const { return m_dir + "/transcript.txt"; }
    std::string transcript() {
        // Closing flushes everything written into the file; a case that logs more afterwards has
        // to reopen the transcript.
        base::transcript::close();
        std::ifstream in(transcriptPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    platform::Mixer& mixer() { return m_output->mixer(); }
    // Table-driven cases each start from a fresh console, output and clock.
    void again() {
        // Calling TearDown and SetUp by hand gives each row the state of a fresh test; the row
        // must still call start() itself.
        TearDown();
        SetUp();
    }

    std::string m_dir;
    std::unique_ptr<platform::AudioOutput> m_output;
};

// An output whose device never takes anything: its queue only grows.
class StuckOutput final : public platform::AudioOutput {};

}  // namespace

// One second of 8-bit mono at 11025 Hz takes 1000 ms when played synchronously. Asynchronous play
// returns at once with 11025 bytes queued as two slices, 8192 and 2833. Fast playback at 1.5 times
// the rate takes 1000 / 1.5 ≈ 667 ms.
TEST_F(WavePlayerTest, AFilePlaysForItsLengthUnlessAsynchronous) {
    struct {
        const char* name;
        bool asynchronous;
        bool fast;
        int64_t minMs, maxMs;
        int queuedAfter;
    } cases[] = {
        {"waits for the end", false, false, 1000, 1010, 0},
        {"asynchronous returns at once", true, false, 0, 0, 2},
        {"RAPIDINHO plays at 1.5 times the rate", false, true, 666, 680, 0},
    };
    for (auto& c : cases) {
        start();
        // The file is written after start() in every row, because again() removes the folder.
        const std::string path = writeFile("um.wav", simpleWave(11025, 1, 8, Bytes(11025, kHigh8)));
        console::setWaveAsynchronous(c.asynchronous);
        console::setFastPlayback(c.fast);
        // -2 is neither success nor refusal, so a call that never assigns it shows up.
        int result = -2;
        const int64_t ms = timed([&] { result = console::playWaveFile(path); });
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_GE(ms, c.minMs) << c.name;
        EXPECT_LE(ms, c.maxMs) << c.name;
        EXPECT_EQ(console::queuedSlices(), c.queuedAfter) << c.name;
        again();
    }
}

// With no output, a file plays in no virtual time but still logs SOUND with its stem; playPcm logs
// nothing, and the click and beep are logged.
TEST_F(WavePlayerTest, WithoutASoundOutputEverythingPlaysAtOnce) {
    start({}, "");
    const std::string path = writeFile("um.wav", simpleWave(11025, 1, 8, Bytes(30000, kHigh8)));
    base::transcript::open(transcriptPath());
    EXPECT_EQ(timed([&] { EXPECT_EQ(console::playWaveFile(path), 0); }), 0);
    EXPECT_EQ(console::playPcm(Bytes(200000, kHigh8), 11025, 1, 8), 0);
    EXPECT_FALSE(console::wavePlayerBusy());
    console::playClick();
    console::playBeep();
    EXPECT_EQ(transcript(), "SOUND um\nCLICK\nBEEP\n");
}

// Unless a row says otherwise, each file holds 3000 samples of kLevel, so the capture must hold
// four frames at kLevel per sample. Unknown chunks are skipped whether or not a pad byte follows
// an odd one. A longer format block and tags in any case are accepted. When the data chunk claims
// more than is present, only the bytes present play, and empty data plays nothing.
TEST_F(WavePlayerTest, OtherChunksAndShortDataAreHandled) {
    constexpr size_t kSamples = 3000;
    const Bytes data = steady16(kSamples);
    Bytes cutShort(data.begin(), data.begin() + 1000);  // 500 samples of the 3000 stated
    struct {
        const char* name;
        Bytes file;
        size_t samples;
    } cases[] = {
        {"a list chunk before the data",
         riff({chunk("fmt ", formatBlock(11025, 1, 16)), chunk("LIST", Bytes(26, 'x')), chunk("data", data)}),
         kSamples},
        {"an odd chunk with its pad byte",
         riff({chunk("fmt ", formatBlock(11025, 1, 16)), chunk("note", Bytes(7, 'x')), Bytes{0},
               chunk("data", data)}),
         kSamples},
        {"an odd chunk without a pad byte",
         riff({chunk("fmt ", formatBlock(11025, 1, 16)), chunk("note", Bytes(7, 'x')), chunk("data", data)}),
         kSamples},
        {"a long format block", riff({chunk("fmt ", formatBlock(11025, 1, 16, 18)), chunk("data", data)}),
         kSamples},
        {"tags in other cases", riff({chunk("FMT ", formatBlock(11025, 1, 16)), chunk("DATA", data)}, "riff"),
         kSamples},
        {"a data chunk longer than the file",
         riff({chunk("fmt ", formatBlock(11025, 1, 16)), chunk("data", cutShort, 6000)}), 500},
        {"an empty data chunk", simpleWave(11025, 1, 16, {}), 0},
    };
    for (auto& c : cases) {
        start({}, "capture");
        const std::string path = writeFile("f.wav", c.file);
        EXPECT_EQ(console::playWaveFile(path), 0) << c.name;
        const std::vector<int16_t> out = captured();
        // std::count returns a signed count, so the expected value is cast to long.
        EXPECT_EQ(std::count(out.begin(), out.end(), kLevel), static_cast<long>(4 * c.samples)) << c.name;
        again();
    }
}

// Every row must be refused with -1 at once, queue nothing and log nothing; a missing path and a
// folder are refused the same way. The rate rows reject 0, a billion and a value past 2^31.
TEST_F(WavePlayerTest, FilesThatAreNotWavesAreRefused) {
    const Bytes data(2000, kHigh8);
    const Bytes fmt = chunk("fmt ", formatBlock(11025, 1, 8));
    struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"an empty file", {}},
        {"only the riff header", riff({})},
        {"another tag than RIFF", riff({fmt, chunk("data", data)}, "RIFX")},
        {"no format block first", riff({chunk("data", data), fmt})},
        {"a format block of 8 bytes", riff({chunk("fmt ", formatBlock(11025, 1, 8, 8)), chunk("data", data)})},
        {"a format block of 5000 bytes", riff({chunk("fmt ", formatBlock(11025, 1, 8, 5000)), chunk("data", data)})},
        {"a format block cut short", riff({chunk("fmt ", formatBlock(11025, 1, 8), 40)})},
        {"no channels", simpleWave(11025, 0, 8, data)},
        {"three channels", simpleWave(11025, 3, 8, data)},
        {"a rate of 0", simpleWave(0, 1, 8, data)},
        {"a rate of a billion", simpleWave(1'000'000'000, 1, 8, data)},
        {"a rate past 2^31", simpleWave(0xFFFFFFF0u, 1, 8, data)},
        {"12 bits", simpleWave(11025, 1, 12, data)},
        {"no data chunk", riff({fmt, chunk("LIST", Bytes(10, 'x'))})},
        {"a chunk size running past the end",
         riff({fmt, chunk("LIST", Bytes(10, 'x'), 0xFFFFFFF0u), chunk("data", data)})},
    };
    // One console serves every row, since nothing here is meant to play.
    start();
    base::transcript::open(transcriptPath());
    for (auto& c : cases) {
        const std::string path = writeFile("bad.wav", c.file);
        const int64_t ms = timed([&] { EXPECT_EQ(console::playWaveFile(path), -1) << c.name; });
        EXPECT_EQ(ms, 0) << c.name;
        EXPECT_FALSE(mixer().busy(AudioChannel::Wave)) << c.name;
    }
    EXPECT_EQ(console::playWaveFile(m_dir + "/missing.wav"), -1);
    EXPECT_EQ(console::playWaveFile(m_dir), -1);  // a folder
    EXPECT_EQ(transcript(), "");
}

// The format is checked before anything plays. 999 and 192001 Hz, 0 or 3 channels, and 12 or 24
// bits are refused. 2000 Hz passes that check but the output refuses it, which still gives -1.
TEST_F(WavePlayerTest, PcmInAFormatTheOutputCannotPlayIsRefused) {
    struct {
        int rate, channels, bits;
        int result;
    } cases[] = {
        {11025, 1, 8, 0},     {192000, 2, 16, 0},  {11025, 0, 8, -1}, {11025, 3, 8, -1},
        {11025, 1, 12, -1},   {11025, 1, 24, -1},  {999, 1, 8, -1},   {192001, 1, 8, -1},
        {2000, 1, 8, -1},  // a rate we accept but the output cannot play
    };
    start();
    console::setWaveAsynchronous(true);
    for (auto& c : cases) {
        EXPECT_EQ(console::playPcm(Bytes(400, kHigh8), c.rate, c.channels, c.bits), c.result)
            << c.rate << " Hz, " << c.channels << " channels, " << c.bits << " bits";
        // Clears the queued format so one row's format cannot make the next row wait.
        console::resetWaveOutput();
    }
    // Even empty data has its format checked: valid gives 0, and no channels gives -1.
    EXPECT_EQ(console::playPcm({}, 11025, 1, 8), 0);
    EXPECT_EQ(console::playPcm({}, 11025, 0, 8), -1);
    EXPECT_FALSE(console::wavePlayerBusy());
}

TEST_F(WavePlayerTest, DataIsReadInSlicesWhoseLastOneIsNeverTiny) {
    // 8192, 8192, 7936 and 364 bytes. Every 8-bit slice shorter than a full one ends on the
    // middle level, which shows in the captured output as a silent sample.
    start({}, "capture");
    // 2 × 8192 + 8300 = 24684 samples; the 8300 left after two full slices become 7936 + 364
    // rather than 8192 + 108.
    const std::string path = writeFile("s.wav", simpleWave(11025, 1, 8, Bytes(2 * 8192 + 8300, kHigh8)));
    ASSERT_EQ(console::playWaveFile(path), 0);
    const std::vector<int16_t> out = captured();
    struct {
        size_t sample;
        bool silent;
    } cases[] = {
        {8191, false},  {16383, false},          // full slices keep their last sample
        {16384 + 7934, false}, {16384 + 7935, true}, {16384 + 7936, false},  // 7936, not 8192
        {24682, false}, {24683, true},            // the last sample of all
    };
    for (auto& c : cases) {
        // Sample n starts at output frame 4n, so the index must stay inside the capture.
        ASSERT_LT(4 * c.sample, out.size());
        EXPECT_EQ(out[4 * c.sample], c.silent ? 0 : kHigh8Out) << "sample " << c.sample;
    }
}

// For 8-bit mono, the first 100-byte piece takes 256 samples of output: its 100th sample is silent
// and samples 100 to 255 are padding. The second piece's last sounding sample is therefore 256 +
// 98 = 354. 16-bit mono and 8-bit stereo are not padded, and their second piece ends at sample
// 199.
TEST_F(WavePlayerTest, ShortMonoSlicesArePaddedToTheSmallestBuffer) {
    // Two short pieces in a row: where the sound of the second ends shows how long the first
    // lasted.
    struct {
        const char* name;
        int channels, bits;
        Bytes piece;
        size_t lastSoundingSample;
    } cases[] = {
        // 256 for the first, then 99 of the second's 100 (its last is forced to the middle).
        {"8-bit mono pads to 256", 1, 8, Bytes(100, kHigh8), 256 + 98},
        {"16-bit mono is not padded", 1, 16, steady16(100), 199},
        {"8-bit stereo is not padded", 2, 8, Bytes(200, kHigh8), 199},
    };
    for (auto& c : cases) {
        start({}, "capture");
        console::setWaveAsynchronous(true);
        ASSERT_EQ(console::playPcm(c.piece, 11025, c.channels, c.bits), 0);
        ASSERT_EQ(console::playPcm(c.piece, 11025, c.channels, c.bits), 0);
        console::waitWhilePlaying();
        const std::vector<int16_t> out = captured();
        // Searches from the end for the last nonzero frame; lastFrame is its index from the start,
        // and dividing by four gives the input sample.
        auto last = std::find_if(out.rbegin(), out.rend(), [](int16_t v) { return v != 0; });
        ASSERT_NE(last, out.rend()) << c.name;
        const auto lastFrame = static_cast<size_t>(out.rend() - last - 1);
        EXPECT_EQ(lastFrame / 4, c.lastSoundingSample) << c.name;
        if (c.bits == 8 && c.channels == 1) {
            EXPECT_EQ(out[4 * 98], kHigh8Out);
            EXPECT_EQ(out[4 * 99], 0);  // the last sample of a short slice
            EXPECT_EQ(out[4 * 200], 0);  // the padding
            EXPECT_EQ(out[4 * 256], kHigh8Out);
        }
        again();
    }
}

// 20 slices of 8192 bytes meet a queue of 16, so the call blocks until four have played: 4 × 8192
// × 1000 / 11025 = 2972 ms.
TEST_F(WavePlayerTest, TheQueueHoldsSixteenSlices) {
    start();
    console::setWaveAsynchronous(true);
    // 20 slices: the last four wait for room, one slice's time each.
    const int64_t ms = timed([] { EXPECT_EQ(console::playPcm(Bytes(20 * 8192, kHigh8), 11025, 1, 8), 0); });
    EXPECT_EQ(console::queuedSlices(), 16);
    EXPECT_EQ(mixer().pendingBuffers(AudioChannel::Wave), 16);
    EXPECT_GE(ms, 4 * 8192 * 1000 / 11025);
    EXPECT_LE(ms, 4 * 8192 * 1000 / 11025 + 50);
    console::waitWhilePlaying();
    EXPECT_FALSE(mixer().busy(AudioChannel::Wave));
}

// The output never takes a buffer, so each of the two slices beyond sixteen waits 2000 ms and is
// then dropped. The call returns 0 after about 4000 ms with sixteen slices still queued, and
// resetWaveOutput clears them.
TEST_F(WavePlayerTest, AQueueThatNeverDrainsDropsTheSliceAfterTwoSeconds) {
    start({}, "", std::make_unique<StuckOutput>());
    console::setWaveAsynchronous(true);
    int result = -2;
    const int64_t ms = timed([&] { result = console::playPcm(Bytes(18 * 8192, kHigh8), 11025, 1, 8); });
    EXPECT_EQ(result, 0);
    EXPECT_GE(ms, 2 * 2000);
    EXPECT_LE(ms, 2 * 2000 + 50);
    EXPECT_EQ(console::queuedSlices(), 16);
    console::resetWaveOutput();
    EXPECT_FALSE(console::wavePlayerBusy());
}

// A key pushed before play stops anything from playing, and no SOUND is logged. A key arriving at
// 300 ms cuts play there. With the interrupt flag off, the full 1000 ms plays. In every row the
// key stays pending and is read back afterwards.
TEST_F(WavePlayerTest, APendingKeyStopsPlaybackAndStaysPending) {
    const Bytes file = simpleWave(11025, 1, 8, Bytes(11025, kHigh8));
    struct {
        const char* name;
        const char* keys;
        bool pushedBefore;
        bool interrupt;
        int64_t endsAtMs;
    } cases[] = {
        {"a key already pending plays nothing", "", true, true, 0},
        {"a key arriving cuts the sound", "{Wait 300}x", false, true, 300},
        {"without the interrupt flag the sound plays on", "{Wait 300}x", false, false, 1000},
    };
    for (auto& c : cases) {
        start(c.keys);
        const std::string path = writeFile("k.wav", file);
        base::transcript::open(transcriptPath());
        if (c.pushedBefore) console::pushKey('x');
        console::setWaveInterrupt(c.interrupt);
        const int64_t began = base::clock().nowMs();
        EXPECT_EQ(console::playWaveFile(path), 0) << c.name;
        EXPECT_GE(base::clock().nowMs(), c.endsAtMs) << c.name;
        // max keeps the upper bound at no less than the start time, which matters for the row
        // where nothing plays.
        EXPECT_LE(base::clock().nowMs(), std::max(began, c.endsAtMs) + 10) << c.name;
        EXPECT_FALSE(mixer().busy(AudioChannel::Wave)) << c.name;
        EXPECT_EQ(console::queuedSlices(), 0) << c.name;
        ASSERT_TRUE(console::keyPressed()) << c.name;
        EXPECT_EQ(console::readChar(), 'x') << c.name;
        EXPECT_EQ(transcript(), c.pushedBefore ? "KEY x\n" : "SOUND k\nKEY x\n") << c.name;
        again();
    }
}

TEST_F(WavePlayerTest, PcmQueuesNothingWhileAKeyIsPending) {
    start();
    console::setWaveAsynchronous(true);
    console::pushKey('x');
    // No setWaveInterrupt call comes before this, yet the pending key still makes playPcm return 0
    // without queuing anything. Turning the flag off then queues all three slices and leaves the
    // key pending.
    EXPECT_EQ(console::playPcm(Bytes(3 * 8192, kHigh8), 11025, 1, 8), 0);
    EXPECT_EQ(console::queuedSlices(), 0);
    EXPECT_FALSE(mixer().busy(AudioChannel::Wave));
    console::setWaveInterrupt(false);
    EXPECT_EQ(console::playPcm(Bytes(3 * 8192, kHigh8), 11025, 1, 8), 0);
    EXPECT_EQ(console::queuedSlices(), 3);
    EXPECT_TRUE(console::keyPressed());
}

// Queuing 8-bit mono a second time costs nothing. A 16-bit 22050 Hz piece must wait for both
// queued seconds to play: 2 × 11025 bytes at 11025 Hz = 2000 ms.
TEST_F(WavePlayerTest, ADifferentFormatWaitsForTheQueueToEmpty) {
    start();
    console::setWaveAsynchronous(true);
    ASSERT_EQ(console::playPcm(Bytes(11025, kHigh8), 11025, 1, 8), 0);
    EXPECT_EQ(timed([] { console::playPcm(Bytes(11025, kHigh8), 11025, 1, 8); }), 0);  // same format
    const int64_t ms = timed([] { console::playPcm(steady16(100), 22050, 1, 16); });
    EXPECT_GE(ms, 2000);
    EXPECT_LE(ms, 2010);
}

// A same-named copy in a Rapido folder beside the file is found even as SOM.WAV. With cutting on
// it plays unchanged, 5513 samples ≈ 500 ms; without a copy the full recording is cut and lands
// between 540 and 600 ms.
TEST_F(WavePlayerTest, SpeechCuttingPrefersTheFastCopyAndPlaysItUncut) {
    // The slow recording lasts a second, the fast copy half of one. Cut again, the fast copy
    // would be shorter still.
    struct {
        const char* name;
        bool cutting;
        bool withCopy;
        int64_t minMs, maxMs;
    } cases[] = {
        {"no cutting plays the recording", false, true, 1000, 1010},
        {"cutting plays the fast copy as it is", true, true, 500, 510},
        {"cutting without a copy shortens the recording", true, false, 540, 600},
    };
    for (auto& c : cases) {
        start();
        const std::string path = writeFile("voz/som.wav", simpleWave(11025, 1, 16, steady16(11025)));
        if (c.withCopy) writeFile("voz/Rapido/SOM.WAV", simpleWave(11025, 1, 16, steady16(5513)));
        console::setSpeechCutting(c.cutting);
        const int64_t ms = timed([&] { EXPECT_EQ(console::playWaveFile(path), 0) << c.name; });
        EXPECT_GE(ms, c.minMs) << c.name;
        EXPECT_LE(ms, c.maxMs) << c.name;
        EXPECT_EQ(console::speechCuttingOn(), c.cutting) << c.name;
        again();
    }
}

// A 16-bit sample becomes its high byte with the top bit flipped: 0x1234 has high byte 0x12, and
// 0x12 ^ 0x80 = 0x92. In the odd-length input, 0x00 and 0x12 form that sample and 0x34 is dropped.
TEST(SpeechCutting, SixteenBitSamplesBecomeTheirHighByteWithTheSignFlipped) {
    struct {
        uint16_t sample;
        uint8_t expected;
    } cases[] = {{0x0000, 0x80}, {0x7FFF, 0xFF}, {0x8000, 0x00}, {0xFFFF, 0x7F}, {0x1234, 0x92}};
    for (auto& c : cases) {
        Bytes in;
        putLe(in, c.sample, 2);
        EXPECT_EQ(console::speechCutting(in, 11025, 16), Bytes{c.expected}) << std::hex << c.sample;
    }
    Bytes odd = {0x00, 0x12, 0x34};  // a stray last byte is no sample
    EXPECT_EQ(console::speechCutting(odd, 11025, 16), Bytes{0x92});
}

// 999 samples come back unchanged. The 16-bit form, built with v ^ 0x80 in the high byte, converts
// back to the same 8-bit bytes. Empty input gives empty output.
TEST(SpeechCutting, ShortSlicesAreLeftAlone) {
    const Bytes saw = sawtooth(999, 100);
    EXPECT_EQ(console::speechCutting(saw, 11025, 8), saw);
    Bytes wide;
    for (uint8_t v : saw) putLe(wide, static_cast<uint32_t>((v ^ 0x80) << 8), 2);
    EXPECT_EQ(console::speechCutting(wide, 11025, 16), saw);
    EXPECT_TRUE(console::speechCutting({}, 11025, 8).empty());
}

TEST(SpeechCutting, DropsEveryOtherPeriod) {
    struct {
        int rate;
        size_t samples, period;
        size_t minKept, maxKept;
        size_t firstPeak;
    } cases[] = {
        // Three pairs of periods; the tail then runs while the byte at the write position is
        // far from the middle level (102..107 there), which keeps six more.
        {11025, 1000, 100, 608, 608, 299},
        // Wider searches: no pair fits, and the tail ends the slice where it finds a byte near
        // the middle level.
        {22050, 1000, 100, 908, 908, 899},
        {11025, 8192, 100, 4096 - 100, 4096 + 200, 299},
        {44100, 8192, 400, 4096 - 400, 4096 + 600, 1196},
    };
    for (auto& c : cases) {
        const Bytes saw = sawtooth(c.samples, c.period);
        // Dropping alternate periods roughly halves a long slice, so 8192 samples keep about 4096,
        // within the row's bounds.
        const Bytes cut = console::speechCutting(saw, c.rate, 8);
        EXPECT_GE(cut.size(), c.minKept) << c.rate << " " << c.samples;
        EXPECT_LE(cut.size(), c.maxKept) << c.rate << " " << c.samples;
        // Everything up to the first peak stays where it was.
        ASSERT_GE(cut.size(), c.firstPeak);
        EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + static_cast<long>(c.firstPeak), saw.begin()))
            << c.rate;
        // The preserved prefix ends on a top value of the sawtooth.
        EXPECT_EQ(saw[c.firstPeak], 199);
    }
}

TEST_F(WavePlayerTest, SixteenBitMonoIsCutToEightBits) {
    start();
    console::setSpeechCutting(true);
    console::setWaveAsynchronous(true);
    Bytes wide;
    // Putting v ^ 0x80 into the high byte makes a 16-bit sample that the cutter turns back into v.
    for (uint8_t v : sawtooth(4000, 100)) putLe(wide, static_cast<uint32_t>((v ^ 0x80) << 8), 2);
    ASSERT_EQ(console::playPcm(wide, 11025, 1, 16), 0);
    // About half of 4000 samples at 11025 Hz.
    const int64_t ms = timed([] { console::waitWhilePlaying(); });
    EXPECT_GE(ms, 180);
    EXPECT_LE(ms, 210);
}

TEST(ClickAndBeep, AreMadeOnceInTheirShape) {
    const Bytes& click = console::clickSound();
    ASSERT_EQ(click.size(), 256u);
    // The click is 64 bytes between 128 and 187 followed by silence at 128, and every call returns
    // the same buffer, as the address check shows.
    for (size_t i = 0; i < 64; ++i) EXPECT_TRUE(click[i] >= 128 && click[i] <= 187) << i;
    EXPECT_TRUE(std::all_of(click.begin() + 64, click.end(), [](uint8_t v) { return v == 128; }));
    EXPECT_EQ(&console::clickSound(), &click);

    const Bytes& beep = console::beepSound();
    ASSERT_EQ(beep.size(), 512u);
    // The beep starts at the middle level 128, steps down by 16, comes back up, and ends on 128
    // after 512 bytes.
    EXPECT_EQ(Bytes(beep.begin(), beep.begin() + 9), (Bytes{128, 112, 96, 80, 64, 80, 96, 112, 128}));
    EXPECT_EQ(beep[510], 96);
    EXPECT_EQ(beep[511], 128);
}

TEST_F(WavePlayerTest, TheBeepDropsPendingKeysAndTheClickIsNeverCut) {
    start();
    base::transcript::open(transcriptPath());
    console::pushKey('a');
    console::pushKey('b');
    // The beep drops both pending keys, which were logged as KEY before BEEP, and lasts 512 × 1000
    // / 11025 ≈ 46 ms.
    const int64_t beepMs = timed([] { console::playBeep(); });
    EXPECT_FALSE(console::keyPressed());
    EXPECT_GE(beepMs, 512 * 1000 / 11025);
    EXPECT_LE(beepMs, 512 * 1000 / 11025 + 10);

    console::setSpeechCutting(true);
    // The click plays its full 256 samples, about 23 ms, even with speech cutting on, and the
    // cutting flag stays on.
    const int64_t clickMs = timed([] { console::playClick(); });
    EXPECT_GE(clickMs, 256 * 1000 / 11025);
    EXPECT_LE(clickMs, 256 * 1000 / 11025 + 10);
    EXPECT_TRUE(console::speechCuttingOn());
    EXPECT_EQ(transcript(), "KEY a\nKEY b\nBEEP\nCLICK\n");
}

// pauseMs waits in 50 ms steps and checks for a key between steps. 49 ms gives no step at all. A
// key at 120 ms ends the pause after the step that finishes at 150, and a key already pending ends
// it at once.
TEST_F(WavePlayerTest, APauseEndsWhenAKeyIsPending) {
    struct {
        const char* keys;
        int ms;
        int64_t elapsed;
    } cases[] = {
        {"", 500, 500},
        {"", 49, 0},              // in whole steps of 50 ms
        {"{Wait 120}x", 500, 150},  // the step under way when the key comes is finished
        {"{Wait 0}x", 500, 0},
    };
    for (auto& c : cases) {
        start(c.keys);
        EXPECT_EQ(timed([&] { console::pauseMs(c.ms); }), c.elapsed) << c.keys << " " << c.ms;
        again();
    }
}
