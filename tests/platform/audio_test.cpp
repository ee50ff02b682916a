/*
 * Tests the audio layer. This covers the Mixer, which queues PCM buffers per channel and resamples
 * them into one 44100 Hz interleaved stereo stream; the outputs that drive it (null, capture file
 * and SDL); and parseWave. Mixer tests queue buffers, render or advance a number of frames, then
 * check the samples and the ids that takeFinished reports, with durations worked out from each
 * buffer's rate. Output tests run on the virtual clock, where pump brings the mixer up to the time
 * that passed and the capture output writes that time to a WAV file read back with parseWave. The
 * last tests build RIFF files chunk by chunk to check what parseWave accepts and each error it
 * gives.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>

#include "base/clock.h"
#include "base/text.h"

namespace platform {
namespace {

using Frames = std::vector<int16_t>;  // interleaved stereo, as the mixer renders

// The fields are rate, channels and bits, in the order every case here uses.
constexpr PcmFormat kMono8k11{11025, 1, 8};
constexpr PcmFormat kMono16k44{44100, 1, 16};
constexpr PcmFormat kStereo16k44{44100, 2, 16};

// One byte per frame, so this serves mono 8-bit buffers only.
std::vector<uint8_t> filled8(int frames, uint8_t value) {
    return std::vector<uint8_t>(static_cast<size_t>(frames), value);
}

// Each sample goes out little-endian, low byte first; for example, -1000, which is 0xFC18, becomes
// 0x18 then 0xFC.
std::vector<uint8_t> pcm16(std::initializer_list<int16_t> samples) {
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    return out;
}

// samples counts samples, not frames, so a stereo buffer of n frames needs 2 × n.
std::vector<uint8_t> filled16(int samples, int16_t value) {
    std::vector<uint8_t> out;
    for (int i = 0; i < samples; ++i) {
        out.push_back(static_cast<uint8_t>(value & 0xFF));
        out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    }
    return out;
}

Frames render(Mixer& mixer, int frames) {
    Frames out(2 * static_cast<size_t>(frames), 12345);  // garbage the mixer must overwrite
    mixer.render(out.data(), frames);
    return out;
}

// Renders one frame at a time and counts the frames until `id` is reported finished.
int framesUntilFinished(Mixer& mixer, AudioChannel channel, uint64_t id, int limit = 100000) {
    int16_t frame[2];
    // Returns -1 if id is not reported within limit frames. Reports for other ids are taken and
    // dropped along the way.
    for (int n = 1; n <= limit; ++n) {
        mixer.render(frame, 1);
        for (uint64_t done : mixer.takeFinished(channel))
            if (done == id) return n;
    }
    return -1;
}

// The 8-bit sample value as the mixer plays it.
int16_t from8(uint8_t v) { return static_cast<int16_t>((v - 128) * 256); }

// Output frames are source frames × 44100 / rate / speed, and the end is reported in the frame
// that passes it. So 110 frames at 11025 Hz take 440, 80 at 8000 Hz take 441, and speed 1.5 gives
// 440 / 1.5 = 293.3, reported at 294. The half-frame case holds 221 bytes of 16-bit mono, which is
// 110 frames and one spare byte.
TEST(Mixer, BufferFinishesAfterItsDurationAtTheMixerRate) {
    struct Case {
        const char* what;
        PcmFormat format;
        std::vector<uint8_t> pcm;
        double speed;
        int expectedFrames;
    } cases[] = {
        {"10 ms at 11025 Hz, 8 bits", kMono8k11, filled8(110, 200), 1.0, 440},
        {"stereo 16 bits at 22050 Hz", {22050, 2, 16}, filled16(2 * 100, 500), 1.0, 200},
        {"8000 Hz", {8000, 1, 8}, filled8(80, 200), 1.0, 441},
        {"4000 Hz, the slowest rate", {4000, 1, 8}, filled8(40, 200), 1.0, 441},
        {"48000 Hz, fewer output frames than input", {48000, 1, 16}, filled16(480, 500), 1.0, 441},
        {"192000 Hz, the fastest rate", {192000, 2, 16}, filled16(2 * 1920, 500), 1.0, 441},
        {"the mixer's own rate", kStereo16k44, filled16(2 * 441, 500), 1.0, 441},
        {"a trailing half frame is ignored", {11025, 1, 16}, filled8(221, 1), 1.0, 440},
        {"speed 1.5 takes two thirds of the time", kMono8k11, filled8(110, 200), 1.5, 294},
        {"speed 0.5 takes twice the time", kMono8k11, filled8(110, 200), 0.5, 880},
    };
    for (const Case& c : cases) {
        Mixer mixer;
        mixer.setSpeed(AudioChannel::Wave, c.speed);
        const uint64_t id = mixer.queue(AudioChannel::Wave, c.pcm, c.format);
        ASSERT_NE(id, 0u) << c.what;
        EXPECT_TRUE(mixer.busy(AudioChannel::Wave)) << c.what;
        EXPECT_EQ(framesUntilFinished(mixer, AudioChannel::Wave, id), c.expectedFrames) << c.what;
        EXPECT_FALSE(mixer.busy(AudioChannel::Wave)) << c.what;
        EXPECT_EQ(mixer.pendingBuffers(AudioChannel::Wave), 0) << c.what;
        // A second takeFinished must not return the same id again.
        EXPECT_TRUE(mixer.takeFinished(AudioChannel::Wave).empty()) << c.what << ": reported twice";
    }
}

// Ids come from one counter shared by all channels and start at 1, since 0 means rejected. Each
// channel reports only its own ids, in queue order.
TEST(Mixer, IdsCountUpAcrossChannelsAndFinishInOrder) {
    Mixer mixer;
    EXPECT_EQ(mixer.queue(AudioChannel::Wave, filled8(11, 200), kMono8k11), 1u);
    EXPECT_EQ(mixer.queue(AudioChannel::Tone, filled8(11, 200), kMono8k11), 2u);
    EXPECT_EQ(mixer.queue(AudioChannel::Wave, filled8(11, 200), kMono8k11), 3u);
    EXPECT_EQ(mixer.pendingBuffers(AudioChannel::Wave), 2);
    render(mixer, 1000);
    EXPECT_EQ(mixer.takeFinished(AudioChannel::Wave), (std::vector<uint64_t>{1, 3}));
    EXPECT_EQ(mixer.takeFinished(AudioChannel::Tone), (std::vector<uint64_t>{2}));
}

TEST(Mixer, ConsecutiveBuffersJoinWithoutAGap) {
    // The second buffer has another rate: the seam must still fall on the exact frame.
    Mixer mixer;
    // 440 output frames each.
    mixer.queue(AudioChannel::Wave, filled8(110, 200), kMono8k11);
    const uint64_t second =
        mixer.queue(AudioChannel::Wave, filled16(220, from8(200)), {22050, 1, 16});
    // Each buffer plays 440 frames, then silence follows from frame 880. Both buffers hold the
    // same value, so any gap or overlap at the seam shows as a changed sample.
    const Frames out = render(mixer, 900);
    for (int i = 0; i < 880; ++i) ASSERT_EQ(out[2 * i], from8(200)) << "frame " << i;
    for (int i = 880; i < 900; ++i) ASSERT_EQ(out[2 * i], 0) << "frame " << i;
    EXPECT_EQ(mixer.takeFinished(AudioChannel::Wave).back(), second);
}

TEST(Mixer, ShortBuffersAddUpToTheirTotalDuration) {
    // Seven frames at 8000 Hz last 38.5875 output frames: each buffer must start where the
    // last one's fraction ended, or ten of them would take 390 frames instead of 386. Between
    // rates the fraction left over must be carried in the new rate's frames.
    struct Piece {
        int rate, frames;
    };
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        int repeat;
        int expectedFrames;
    } cases[] = {
        {"one rate", {{8000, 7}}, 10, 386},                 // 10 × 38.5875
        {"two rates", {{8000, 7}, {192000, 101}}, 5, 309},  // 5 × (38.5875 + 23.1984)
    };
    for (const Case& c : cases) {
        Mixer mixer;
        uint64_t last = 0;
        for (int r = 0; r < c.repeat; ++r)
            for (Piece p : c.pieces)
                last = mixer.queue(AudioChannel::Wave, filled8(p.frames, 200), {p.rate, 1, 8});
        // Ten pieces of 38.5875 frames add up to 385.875, so the last one ends in frame 386. The
        // two-rate case adds 5 × 61.786 = 308.9, which ends in frame 309.
        EXPECT_EQ(framesUntilFinished(mixer, AudioChannel::Wave, last), c.expectedFrames) << c.what;
    }
}

// At the mixer's own rate each source frame is one output frame. Mono is copied to both sides, the
// two stereo frames keep their sides, and the sixth frame is silence after the five queued.
TEST(Mixer, ConvertsSamplesAndPlacesChannels) {
    Mixer mixer;
    mixer.queue(AudioChannel::Wave, {0, 128, 255}, {44100, 1, 8});
    mixer.queue(AudioChannel::Wave, pcm16({1000, -1000, -32768, 32767}), kStereo16k44);
    const Frames out = render(mixer, 6);
    EXPECT_EQ(out, (Frames{-32768, -32768, 0, 0, 32512, 32512,  // mono on both sides
                           1000, -1000, -32768, 32767,          // stereo kept apart
                           0, 0}));
}

// Keeps every even index, which is the left sample of each interleaved frame.
std::vector<int16_t> leftSide(const Frames& frames) {
    std::vector<int16_t> left;
    for (size_t i = 0; i < frames.size(); i += 2) left.push_back(frames[i]);
    return left;
}

TEST(Mixer, InterpolatesBetweenSourceFramesAndAcrossSeams) {
    // Four output frames per source frame at 11025 Hz.
    constexpr PcmFormat kMono16k11{11025, 1, 16};
    // The source goes 0 then 4000, with four output frames per source frame, so the value climbs
    // 1000 a frame toward the next sample. That next sample is the following buffer's first one
    // or, in a loop, the buffer's own start; without either, the last sample is held for its four
    // frames.
    struct Case {
        const char* what;
        bool loop;
        std::vector<uint8_t> next;
        std::vector<int16_t> expected;
    } cases[] = {
        {"the end holds its last sample, then silence", false, {},
         {0, 1000, 2000, 3000, 4000, 4000, 4000, 4000, 0, 0, 0, 0}},
        {"a following buffer is ramped into", false, pcm16({-4000}),
         {0, 1000, 2000, 3000, 4000, 2000, 0, -2000, -4000, -4000, -4000, -4000}},
        {"a loop ramps back to its start", true, {},
         {0, 1000, 2000, 3000, 4000, 3000, 2000, 1000, 0, 1000, 2000, 3000}},
    };
    for (const Case& c : cases) {
        Mixer mixer;
        mixer.queue(AudioChannel::Wave, pcm16({0, 4000}), kMono16k11, c.loop);
        if (!c.next.empty()) mixer.queue(AudioChannel::Wave, c.next, kMono16k11);
        EXPECT_EQ(leftSide(render(mixer, 12)), c.expected) << c.what;
    }
}

TEST(Mixer, LoopPlaysUntilClearedAndStaysInStep) {
    // A ramp of 1103 source frames: any drift of the loop shows as a changed sample.
    std::vector<uint8_t> ramp;
    // The cast wraps i × 7 at 256, so the ramp rises and drops back several times within the loop.
    for (int i = 0; i < 1103; ++i) ramp.push_back(static_cast<uint8_t>(i * 7));
    Mixer mixer;
    const uint64_t id = mixer.queue(AudioChannel::Tone, ramp, kMono8k11, /*loop=*/true);
    const Frames first = render(mixer, 4 * 1103);
    for (int second = 0; second < 60; ++second) render(mixer, 44100);
    // 60 seconds are 2646000 frames: 599 loops and 3212 frames into the next one.
    const Frames later = render(mixer, 4 * 1103);
    // The first render already covered one whole loop of 4412 frames, so only the 2646000 frames
    // after it shift the phase: 2646000 mod 4412 = 3212.
    const int offset = 2646000 % (4 * 1103);
    for (int i = 0; i < 4 * 1103; ++i)
        ASSERT_EQ(later[2 * i], first[2 * ((i + offset) % (4 * 1103))]) << "frame " << i;

    EXPECT_TRUE(mixer.busy(AudioChannel::Tone));
    EXPECT_EQ(mixer.pendingBuffers(AudioChannel::Tone), 1);
    EXPECT_TRUE(mixer.takeFinished(AudioChannel::Tone).empty());
    // Clearing drops the loop without ever reporting it finished.
    mixer.clear(AudioChannel::Tone);
    EXPECT_FALSE(mixer.busy(AudioChannel::Tone));
    EXPECT_EQ(render(mixer, 64), Frames(128, 0));
    EXPECT_TRUE(mixer.takeFinished(AudioChannel::Tone).empty()) << "a cleared buffer " << id;
}

// Channels add up: 1000 on Wave plus 20 on Tone gives 1020, and then 20 once Wave is cleared
// together with its second pending buffer.
TEST(Mixer, ClearSilencesOneChannelAtOnceAndLeavesTheOthers) {
    Mixer mixer;
    mixer.queue(AudioChannel::Wave, filled16(1000, 1000), kMono16k44);
    mixer.queue(AudioChannel::Wave, filled16(1000, 1000), kMono16k44);
    mixer.queue(AudioChannel::Tone, filled16(100, 20), kMono16k44, true);
    EXPECT_EQ(render(mixer, 10)[0], 1020);
    mixer.clear(AudioChannel::Wave);
    EXPECT_FALSE(mixer.busy(AudioChannel::Wave));
    EXPECT_EQ(mixer.pendingBuffers(AudioChannel::Wave), 0);
    EXPECT_EQ(render(mixer, 1)[0], 20);
    EXPECT_TRUE(mixer.busy(AudioChannel::Tone));

    // A buffer queued after a clear starts from its beginning.
    mixer.queue(AudioChannel::Wave, pcm16({300, 301, 302}), kMono16k44);
    // 300 + 20 = 320 shows that the new buffer begins at its first sample, not where the cleared
    // one stopped.
    EXPECT_EQ(render(mixer, 1)[0], 320);
}

// Sums outside the int16 range clamp: 30000 + 30000 = 60000 becomes 32767, and the negative sum
// becomes -32768.
TEST(Mixer, MixesWithSaturation) {
    struct Case {
        int16_t wave, tone;
        int16_t expected;
    } cases[] = {{30000, 30000, 32767}, {-30000, -30000, -32768}, {30000, -30000, 0},
                 {100, 200, 300}};
    for (const Case& c : cases) {
        Mixer mixer;
        mixer.queue(AudioChannel::Wave, filled16(4, c.wave), kMono16k44);
        mixer.queue(AudioChannel::Tone, filled16(4, c.tone), kMono16k44);
        EXPECT_EQ(render(mixer, 1), (Frames{c.expected, c.expected})) << c.wave << "+" << c.tone;
    }
}

// queue returns 0 for a rate outside 4000 to 192000, channels other than 1 or 2, bits other than 8
// or 16, or a loop without one whole frame. In that case nothing plays and nothing is reported.
// Three bytes cannot hold one 4-byte 16-bit stereo frame.
TEST(Mixer, RejectsWhatItCannotPlay) {
    struct Case {
        const char* what;
        PcmFormat format;
        std::vector<uint8_t> pcm;
        bool loop;
    } cases[] = {
        {"rate too low", {3999, 1, 8}, filled8(10, 200), false},
        {"rate too high", {192001, 1, 8}, filled8(10, 200), false},
        {"rate zero", {0, 1, 8}, filled8(10, 200), false},
        {"negative rate", {-11025, 1, 8}, filled8(10, 200), false},
        {"no channels", {11025, 0, 8}, filled8(10, 200), false},
        {"three channels", {11025, 3, 8}, filled8(12, 200), false},
        {"24 bits", {11025, 1, 24}, filled8(12, 200), false},
        {"zero bits", {11025, 1, 0}, filled8(12, 200), false},
        {"an empty loop would never end", kMono8k11, {}, true},
        {"less than one frame to loop", {11025, 2, 16}, filled8(3, 1), true},
    };
    for (const Case& c : cases) {
        Mixer mixer;
        EXPECT_EQ(mixer.queue(AudioChannel::Wave, c.pcm, c.format, c.loop), 0u) << c.what;
        EXPECT_FALSE(mixer.busy(AudioChannel::Wave)) << c.what;
        EXPECT_EQ(render(mixer, 4), Frames(8, 0)) << c.what;
        EXPECT_TRUE(mixer.takeFinished(AudioChannel::Wave).empty()) << c.what;
    }
}

// An empty buffer queued alone is reported at once, without rendering. Behind another buffer it
// waits its turn: 11 frames at 11025 Hz last 44 output frames, so after 43 nothing is done and the
// 44th frame reports both.
TEST(Mixer, EmptyBufferFinishesInItsTurn) {
    Mixer mixer;
    const uint64_t alone = mixer.queue(AudioChannel::Wave, {}, kMono8k11);
    EXPECT_FALSE(mixer.busy(AudioChannel::Wave));
    EXPECT_EQ(mixer.takeFinished(AudioChannel::Wave), (std::vector<uint64_t>{alone}));

    const uint64_t before = mixer.queue(AudioChannel::Wave, filled8(11, 200), kMono8k11);
    const uint64_t empty = mixer.queue(AudioChannel::Wave, {}, kMono8k11);
    render(mixer, 43);
    EXPECT_TRUE(mixer.takeFinished(AudioChannel::Wave).empty());
    render(mixer, 1);
    EXPECT_EQ(mixer.takeFinished(AudioChannel::Wave), (std::vector<uint64_t>{before, empty}));
}

// Zero, negative, NaN and infinite speeds leave the earlier 2.0 in force, so the 440 frames take
// 220.
TEST(Mixer, IgnoresSpeedsThatMakeNoSense) {
    Mixer mixer;
    mixer.setSpeed(AudioChannel::Wave, 2.0);
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        mixer.setSpeed(AudioChannel::Wave, bad);
    const uint64_t id = mixer.queue(AudioChannel::Wave, filled8(110, 200), kMono8k11);
    EXPECT_EQ(framesUntilFinished(mixer, AudioChannel::Wave, id), 220);
}

// The source is called with the buffer already holding the queued sound and adds to it, and the
// result saturates: 1000 + 32000 gives 32767 on the right. Setting nullptr removes the source, so
// it is no longer called.
TEST(Mixer, AddsARenderSourceToTheQueuedSound) {
    Mixer mixer;
    int calls = 0;
    mixer.setSource(AudioChannel::Midi, [&calls](int16_t* stereo, int frames) {
        ++calls;
        for (int i = 0; i < frames; ++i) {
            stereo[2 * i] += 100;
            stereo[2 * i + 1] += 32000;
        }
    });
    mixer.queue(AudioChannel::Wave, filled16(1000, 1000), kMono16k44);
    EXPECT_EQ(render(mixer, 2), (Frames{1100, 32767, 1100, 32767}));
    EXPECT_FALSE(mixer.busy(AudioChannel::Midi)) << "a source is not a queue";

    mixer.setSource(AudioChannel::Midi, nullptr);
    const int callsBefore = calls;
    EXPECT_EQ(render(mixer, 1), (Frames{1000, 1000}));
    EXPECT_EQ(calls, callsBefore);
}

// Advancing must leave a mixer exactly where rendering the same frames would have.
TEST(Mixer, AdvanceMatchesRendering) {
    // Both mixers get the same speed, buffers at three rates and a looping tone at 12345 Hz, so
    // fractional positions and seams between rates are covered.
    auto fill = [](Mixer& m) {
        std::vector<uint8_t> ramp;
        for (int i = 0; i < 300; ++i) ramp.push_back(static_cast<uint8_t>(i));
        m.setSpeed(AudioChannel::Wave, 1.3);
        m.queue(AudioChannel::Wave, ramp, kMono8k11);
        m.queue(AudioChannel::Wave, filled16(2 * 500, 700), {22050, 2, 16});
        m.queue(AudioChannel::Wave, ramp, {8000, 1, 8});
        m.queue(AudioChannel::Tone, ramp, {12345, 1, 8}, /*loop=*/true);
    };
    // The frame counts range from a single frame to 441000, which is ten seconds and past the end
    // of every Wave buffer.
    for (int frames : {1, 511, 1017, 1500, 3000, 10000, 441000}) {
        Mixer rendered, advanced;
        fill(rendered);
        fill(advanced);
        std::vector<int16_t> sink(2 * static_cast<size_t>(frames));
        rendered.render(sink.data(), frames);
        advanced.advance(frames);
        EXPECT_EQ(advanced.takeFinished(AudioChannel::Wave),
                  rendered.takeFinished(AudioChannel::Wave)) << frames;
        EXPECT_EQ(advanced.pendingBuffers(AudioChannel::Wave),
                  rendered.pendingBuffers(AudioChannel::Wave)) << frames;
        // The next 2000 rendered frames must match sample for sample.
        EXPECT_EQ(render(advanced, 2000), render(rendered, 2000)) << frames;
    }
}

// The first advance runs the source for all 1000 frames. The ten-hour advance runs it for
// kMaxSourceAdvanceFrames only.
TEST(Mixer, AdvanceRunsSourcesForABoundedTime) {
    Mixer mixer;
    int64_t rendered = 0;
    mixer.setSource(AudioChannel::Midi, [&rendered](int16_t*, int frames) { rendered += frames; });
    mixer.advance(1000);
    EXPECT_EQ(rendered, 1000);
    mixer.advance(int64_t{Mixer::kSampleRate} * 3600 * 10);
    EXPECT_EQ(rendered, 1000 + Mixer::kMaxSourceAdvanceFrames);
}

// The device thread renders while this thread queues, clears and takes reports. The rates 8000 + i
// stay inside the accepted range for all 500 rounds. The only check is silence once both channels
// are cleared and the thread has stopped.
TEST(Mixer, RendersWhileAnotherThreadQueuesAndClears) {
    Mixer mixer;
    std::atomic<bool> stop{false};
    std::thread device([&] {
        int16_t buffer[2 * 512];
        while (!stop) {
            mixer.render(buffer, 512);
            std::this_thread::yield();  // a real device leaves gaps between callbacks
        }
    });
    for (int i = 0; i < 500; ++i) {
        mixer.queue(AudioChannel::Wave, filled8(50 + i % 7, 200), kMono8k11);
        mixer.queue(AudioChannel::Tone, filled8(13, 60), {8000 + i, 1, 8}, true);
        if (i % 3 == 0) mixer.clear(AudioChannel::Tone);
        if (i % 5 == 0) mixer.clear(AudioChannel::Wave);
        mixer.takeFinished(AudioChannel::Wave);
    }
    stop = true;
    device.join();
    mixer.clear(AudioChannel::Wave);
    mixer.clear(AudioChannel::Tone);
    EXPECT_EQ(render(mixer, 4), Frames(8, 0));
}

class AudioOutputTest : public testing::Test {
protected:
    // With the virtual clock, sleepMs moves time that pump then picks up, without real waiting.
    void SetUp() override {
        base::clock().reset();
        base::clock().setVirtual(true);
    }
    void TearDown() override {
        base::clock().reset();
        std::error_code ignored;
        // The error_code overload of remove does not throw, even when no capture was made.
        std::filesystem::remove(m_path, ignored);
    }

    // The file is named after the running test, so each test that captures writes its own file.
    std::string capturePath() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_path = (std::filesystem::path(testing::TempDir()) /
                  (std::string("ludomar_") + info->name() + ".wav"))
                     .string();
        return m_path;
    }

    // Checks a header of 44100 Hz stereo 16-bit and a file size of exactly 44 bytes plus the data,
    // and may read while the capture is still open. After a failed check it returns an empty
    // WaveData.
    WaveData readCapture() {
        auto bytes = base::readFileBytes(m_path);
        EXPECT_TRUE(bytes.has_value());
        if (!bytes) return {};
        auto wave = parseWave(std::vector<uint8_t>(bytes->begin(), bytes->end()));
        EXPECT_TRUE(wave.has_value()) << (wave ? "" : base::toUtf8(wave.error()));
        if (!wave) return {};
        EXPECT_EQ(wave->format, (PcmFormat{44100, 2, 16}));
        EXPECT_EQ(bytes->size(), 44 + wave->pcm.size()) << "the header counts every byte";
        return *wave;
    }

    std::string m_path;
};

// Each frame is two 2-byte little-endian samples, so frame 10, right side, starts at byte (10 × 2
// + 1) × 2 = 42.
int16_t sampleAt(const WaveData& wave, size_t frame, int side) {
    const size_t i = (frame * 2 + static_cast<size_t>(side)) * 2;
    return static_cast<int16_t>(wave.pcm[i] | wave.pcm[i + 1] << 8);
}

// Names must match exactly: "SDL" fails, while "sdl" opens in a later test. The error is the
// code-page-1252 text followed by the name.
TEST_F(AudioOutputTest, RejectsUnknownOutputs) {
    for (const char* name : {"", "SDL", "nul", "capture", "alsa"}) {
        auto out = openAudioOutput(name);
        ASSERT_FALSE(out.has_value()) << name;
        EXPECT_EQ(out.error(), base::cp1252("saída de som desconhecida: ") + name);
    }
}

// Both an empty path and a file in a missing folder fail with a message.
TEST_F(AudioOutputTest, CaptureFileThatCannotBeCreatedIsAnError) {
    for (const char* name : {"capture:", "capture:/nonexistent-folder/x.wav"}) {
        auto out = openAudioOutput(name);
        ASSERT_FALSE(out.has_value()) << name;
        EXPECT_FALSE(out.error().empty());
    }
}

// 4410 samples at 44100 Hz last 100 ms. After 99 ms of clock the buffer still plays; after 100 ms
// it is done.
TEST_F(AudioOutputTest, NullOutputDrainsAsTheClockAdvances) {
    auto out = openAudioOutput("null");
    ASSERT_TRUE(out.has_value());
    Mixer& mixer = (*out)->mixer();
    const uint64_t id = mixer.queue(AudioChannel::Wave, filled16(4410, 1), kMono16k44);  // 100 ms
    base::clock().sleepMs(99);
    (*out)->pump();
    EXPECT_TRUE(mixer.busy(AudioChannel::Wave));
    base::clock().sleepMs(1);
    (*out)->pump();
    EXPECT_FALSE(mixer.busy(AudioChannel::Wave));
    EXPECT_EQ(mixer.takeFinished(AudioChannel::Wave), (std::vector<uint64_t>{id}));

    // A jump of hours costs nothing and still ends whatever was playing, but not a loop.
    mixer.queue(AudioChannel::Wave, filled8(11025 * 60, 200), kMono8k11);
    mixer.queue(AudioChannel::Tone, filled8(100, 200), kMono8k11, true);
    base::clock().sleepMs(5 * 3600 * 1000);
    // Real time is measured around pump: bringing the mixer up to a five-hour jump must take less
    // than a second.
    const auto start = std::chrono::steady_clock::now();
    (*out)->pump();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(mixer.busy(AudioChannel::Wave));
    EXPECT_TRUE(mixer.busy(AudioChannel::Tone));
}

TEST_F(AudioOutputTest, CaptureWritesTheTimelineWithTheQueuedSound) {
    auto out = openAudioOutput("capture:" + capturePath());
    ASSERT_TRUE(out.has_value()) << base::toUtf8(out.error());
    // A square wave of 8 source frames a period: four at 96, four at 160.
    std::vector<uint8_t> square;
    // 552 source frames × 4 give 2208 output frames. 96 and 160 are 128 minus and plus 32, which
    // from8 turns into -8192 and 8192.
    for (int i = 0; i < 552; ++i) square.push_back(i % 8 < 4 ? 96 : 160);
    (*out)->mixer().queue(AudioChannel::Wave, square, kMono8k11);  // 2208 output frames

    base::clock().sleepMs(100);
    (*out)->pump();
    // After 100 ms the file already holds 4410 frames of 4 bytes, with a header that counts them.
    EXPECT_EQ(readCapture().pcm.size(), 4410u * 4) << "the header is right before closing";
    base::clock().sleepMs(150);
    (*out)->close();

    const WaveData wave = readCapture();
    // 100 ms plus 150 ms of clock give 11025 frames.
    ASSERT_EQ(wave.pcm.size(), 11025u * 4);  // 250 ms
    // Each source frame is four output frames; within a half period (away from the edges,
    // where the interpolation ramps) the samples are the 8-bit values made 16-bit.
    for (size_t frame = 0; frame < 2208; ++frame) {
        const size_t source = frame / 4;
        // Source frames 3 and 7 of each period are skipped, since the last output frames of each
        // of those ramp toward the next value.
        if (source % 4 == 3) continue;
        const int16_t expected = source % 8 < 4 ? -8192 : 8192;
        ASSERT_EQ(sampleAt(wave, frame, 0), expected) << "frame " << frame;
        ASSERT_EQ(sampleAt(wave, frame, 1), expected) << "frame " << frame;
    }
    for (size_t frame = 2208; frame < 11025; ++frame)
        ASSERT_EQ(sampleAt(wave, frame, 0), 0) << "frame " << frame;
}

// With 90 s of sound and a 3-hour jump, only the first minute is written, 2646000 frames. The
// whole jump still advances the mixer, so the buffer is over, and the 10 ms after it add 441
// frames.
TEST_F(AudioOutputTest, CaptureSkipsAHugeJumpAfterItsFirstMinute) {
    auto out = openAudioOutput("capture:" + capturePath());
    ASSERT_TRUE(out.has_value()) << base::toUtf8(out.error());
    Mixer& mixer = (*out)->mixer();
    mixer.queue(AudioChannel::Wave, filled8(11025 * 90, 200), kMono8k11);
    base::clock().sleepMs(3 * 3600 * 1000);
    (*out)->pump();
    EXPECT_FALSE(mixer.busy(AudioChannel::Wave)) << "time beyond the minute still passes";
    base::clock().sleepMs(10);
    out->reset();  // the destructor closes the file

    const WaveData wave = readCapture();
    ASSERT_EQ(wave.pcm.size(), (44100u * 60 + 441) * 4);
    // The last frame of the minute still holds the sound. The next frame written is silence,
    // because the buffer ended in the skipped time.
    EXPECT_EQ(sampleAt(wave, 44100 * 60 - 1, 0), from8(200));
    EXPECT_EQ(sampleAt(wave, 44100 * 60, 0), 0);
}

// Opens the SDL output on SDL's dummy driver, which needs no sound card and still pulls the
// mixer in real time from its own thread.
TEST_F(AudioOutputTest, SdlOutputPlaysThroughTheDummyDriver) {
    // Sets SDL_AUDIODRIVER for the test. On leaving, even through a failed ASSERT, it restores the
    // old value, or unsets the variable if there was none.
    struct DummyDriver {
        std::optional<std::string> saved;
        DummyDriver() {
            if (const char* old = std::getenv("SDL_AUDIODRIVER")) saved = old;
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        }
        ~DummyDriver() {
            if (saved)
                setenv("SDL_AUDIODRIVER", saved->c_str(), 1);
            else
                unsetenv("SDL_AUDIODRIVER");
        }
    } dummy;
    // An empty device name and an unknown one must both open. The wait ends as soon as the device
    // thread has played the 10 ms, with 10 seconds as the limit. close is then called twice, so a
    // second close must be accepted.
    for (const char* device : {"", "no such device"}) {
        auto out = openAudioOutput("sdl", device);
        ASSERT_TRUE(out.has_value()) << device;
        Mixer& mixer = (*out)->mixer();
        mixer.queue(AudioChannel::Wave, filled8(110, 200), kMono8k11);  // 10 ms
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (mixer.busy(AudioChannel::Wave) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(mixer.busy(AudioChannel::Wave)) << "the device never pulled the mixer";
        (*out)->close();
        (*out)->close();
    }
}

// Builds RIFF files chunk by chunk.
struct Chunk {
    std::string id;
    std::vector<uint8_t> body;
    std::optional<uint32_t> declaredSize = {};  // when the header lies about the body
};

// Writes v little-endian, low byte first.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The RIFF size at offset 4 is written as 0, then patched to the file length minus 8 once all
// chunks are in. A body of odd size gets a zero pad byte unless its size is declared, so a
// declared size is followed by exactly the body's bytes.
std::vector<uint8_t> riff(const std::vector<Chunk>& chunks, const char* riffTag = "RIFF",
                          const char* waveTag = "WAVE") {
    std::vector<uint8_t> out(riffTag, riffTag + 4);
    put32(out, 0);  // patched below
    out.insert(out.end(), waveTag, waveTag + 4);
    for (const Chunk& c : chunks) {
        out.insert(out.end(), c.id.begin(), c.id.end());
        put32(out, c.declaredSize.value_or(static_cast<uint32_t>(c.body.size())));
        out.insert(out.end(), c.body.begin(), c.body.end());
        if (c.body.size() % 2 && !c.declaredSize) out.push_back(0);
    }
    const auto size = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return out;
}

// Block align is channels × bits / 8, and the byte rate is rate × align; stereo 16-bit at 44100 Hz
// gives 4 and 176400.
std::vector<uint8_t> fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::vector<uint8_t> b;
    auto put16 = [&b](uint16_t v) { b.push_back(v & 0xFF); b.push_back(v >> 8); };
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    put16(tag);
    put16(channels);
    put32(b, rate);
    put32(b, rate * align);
    put16(align);
    put16(bits);
    return b;
}

Chunk fmt(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1) {
    return {"fmt ", fmtBody(tag, channels, rate, bits)};
}

// Builds a stereo 16-bit 44100 Hz fmt chunk with tag 0xFFFE. parseWave takes subFormat, written
// little-endian at the start of the GUID, as the format, as the cases with 1 and 3 show.
Chunk extensibleFmt(uint16_t subFormat) {
    Chunk c{"fmt ", fmtBody(0xFFFE, 2, 44100, 16)};
    // cbSize, valid bits and channel mask, then the sub-format GUID.
    const uint8_t extension[] = {22, 0, 16, 0, 3, 0, 0, 0};
    const uint8_t guidTail[] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    c.body.insert(c.body.end(), std::begin(extension), std::end(extension));
    c.body.push_back(static_cast<uint8_t>(subFormat));
    c.body.push_back(static_cast<uint8_t>(subFormat >> 8));
    c.body.insert(c.body.end(), std::begin(guidTail), std::end(guidTail));
    return c;
}

TEST(ParseWave, ReadsGoodFiles) {
    const std::vector<uint8_t> four = {1, 2, 3, 4};
    Chunk longFmt = fmt(1, 8000, 8);
    longFmt.body.insert(longFmt.body.end(), {0, 0});  // a zero cbSize, as some writers add
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        PcmFormat format;
        std::vector<uint8_t> pcm;
    } cases[] = {
        {"mono 8 bits", riff({fmt(1, 11025, 8), {"data", four}}), {11025, 1, 8}, four},
        {"stereo 16 bits", riff({fmt(2, 44100, 16), {"data", four}}), {44100, 2, 16}, four},
        {"other chunks skipped, one of odd size",
         riff({{"LIST", {'a', 'b', 'c'}}, fmt(1, 22050, 8), {"fact", four}, {"data", four}}),
         {22050, 1, 8}, four},
        {"a longer fmt chunk", riff({longFmt, {"data", four}}), {8000, 1, 8}, four},
        {"extensible PCM", riff({extensibleFmt(1), {"data", four}}), {44100, 2, 16}, four},
        {"data longer than the file is cut", riff({fmt(1, 11025, 8), {"data", four, 0xFFFFFFF0}}),
         {11025, 1, 8}, four},
        {"a cut 16-bit stereo frame is dropped",
         riff({fmt(2, 11025, 16), {"data", {1, 2, 3, 4, 5, 6, 7}, 1000}}), {11025, 2, 16},
         four},
        {"empty data", riff({fmt(1, 11025, 8), {"data", {}}}), {11025, 1, 8}, {}},
    };
    // The data declared as 0xFFFFFFF0 bytes keeps only the 4 bytes present. Seven bytes of 16-bit
    // stereo keep one whole 4-byte frame.
    for (const Case& c : cases) {
        auto wave = parseWave(c.file);
        ASSERT_TRUE(wave.has_value()) << c.what << ": " << base::toUtf8(wave.error());
        EXPECT_EQ(wave->format, c.format) << c.what;
        EXPECT_EQ(wave->pcm, c.pcm) << c.what;
    }
}

// Errors come back in code page 1252 and are compared as UTF-8. The 11 bytes fall short of the
// 12-byte RIFF and WAVE header, and the fmt body cut to 14 bytes is shorter than the 16 that
// fmtBody writes. Tag 3 with 32 bits reports the format, not the bits, so the tag is checked
// first.
TEST(ParseWave, ExplainsBadFiles) {
    const std::vector<uint8_t> data = {1, 2, 3, 4};
    auto shortFmt = fmt(1, 11025, 8);
    shortFmt.body.resize(14);
    const std::string tooShort = "arquivo curto demais para ser um som WAVE";
    const std::string noData = "falta o bloco data";
    const std::vector<uint8_t> elevenBytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'};
    struct Case {
        std::vector<uint8_t> file;
        std::string error;  // UTF-8
    } cases[] = {
        {{}, tooShort},
        {elevenBytes, tooShort},
        {riff({fmt(1, 11025, 8), {"data", data}}, "RIFX"), "o arquivo não começa com RIFF"},
        {riff({fmt(1, 11025, 8), {"data", data}}, "RIFF", "AVI "),
         "o arquivo RIFF não é um som WAVE"},
        {riff({{"data", data}}), "bloco data antes do bloco fmt"},
        {riff({{"data", data}, fmt(1, 11025, 8)}), "bloco data antes do bloco fmt"},
        {riff({}), "falta o bloco fmt"},
        {riff({fmt(1, 11025, 8)}), noData},
        {riff({shortFmt, {"data", data}}), "bloco fmt curto demais"},
        {riff({fmt(1, 11025, 24), {"data", data}}), "amostras de 24 bits não aceitas (só 8 ou 16)"},
        {riff({fmt(1, 11025, 0), {"data", data}}), "amostras de 0 bits não aceitas (só 8 ou 16)"},
        {riff({fmt(0, 11025, 8), {"data", data}}), "0 canais não aceitos (só 1 ou 2)"},
        {riff({fmt(6, 11025, 8), {"data", data}}), "6 canais não aceitos (só 1 ou 2)"},
        {riff({fmt(1, 1000, 8), {"data", data}}),
         "taxa de amostragem de 1000 Hz fora do intervalo aceito (4000 a 192000)"},
        {riff({fmt(1, 0xFFFFFFFF, 8), {"data", data}}),
         "taxa de amostragem de 4294967295 Hz fora do intervalo aceito (4000 a 192000)"},
        {riff({fmt(1, 11025, 32, 3), {"data", data}}), "formato de som 3 não aceito (só PCM)"},
        {riff({extensibleFmt(3), {"data", data}}), "formato de som 3 não aceito (só PCM)"},
        {riff({{"fmt ", fmtBody(1, 1, 11025, 8), 0xFFFFFFFF}, {"data", data}}),
         "bloco fmt cortado no fim do arquivo"},
        // A huge chunk before the data makes the data unreachable, not the parser overflow.
        {riff({fmt(1, 11025, 8), {"LIST", data, 0xFFFFFFFF}, {"data", data}}), noData},
        {riff({fmt(1, 11025, 8), {"LIST", data, 0xFFFFFFF7}, {"data", data}}), noData},
    };
    // In the last case, 0xFFFFFFF7 plus the 8-byte chunk header comes to exactly 0xFFFFFFFF.
    for (const Case& c : cases) {
        auto wave = parseWave(c.file);
        ASSERT_FALSE(wave.has_value()) << c.error;
        EXPECT_EQ(base::toUtf8(wave.error()), c.error);
    }
}

}  // namespace
}  // namespace platform
