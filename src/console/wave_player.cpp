#include "console/wave_player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "base/clock.h"
#include "base/paths.h"
#include "base/random.h"
#include "base/text.h"
#include "base/transcript.h"
#include "console/console.h"
#include "platform/audio.h"

namespace console {

namespace {

using platform::AudioChannel;
using platform::PcmFormat;

// Sample rates we accept from a file or a caller; anything outside is a damaged header.
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 192000;
// A format block longer than this is not a format block.
constexpr uint32_t kMaxFormatBytes = 1024;
// The shortest 8-bit mono buffer handed to the output; shorter slices are padded with silence.
constexpr size_t kMinMonoSliceBytes = 256;
// A remainder just over one slice is read as this much and the rest, so that no piece under
// 256 bytes follows a full one.
constexpr size_t kShortenedPieceBytes = 7936;
constexpr size_t kLongestSplitRemainder = kWaveSliceBytes + kMinMonoSliceBytes - 1;
// How long a full queue may take to make room before the slice is dropped.
constexpr int64_t kQueueWaitMs = 2000;
constexpr int kFullQueueStepMs = 10;
constexpr int kBusyStepMs = 10;
constexpr uint8_t kSilence8 = 128;

struct WavePlayerState {
    // The format of what is queued now; a different one waits for the queue to empty first.
    std::optional<PcmFormat> format;
    // Ids of our slices in the mixer, oldest first.
    std::vector<uint64_t> queued;
    bool interrupt = true;
    bool asynchronous = false;
    bool fast = false;
    bool cutting = false;
};

WavePlayerState g_player;

platform::Mixer* mixer() {
    platform::AudioOutput* out = audioOutput();
    return out ? &out->mixer() : nullptr;
}

bool keyInterrupts() { return g_player.interrupt && keyPressed(); }

// Forgets the slices the mixer has finished. The mixer's own count is the final word: the
// channel plays in order, so when it holds fewer buffers than we think are ours, our oldest
// ones are gone (another module may have taken their notices, or the output was replaced).
void collectFinished() {
    platform::Mixer* m = mixer();
    if (!m) {
        g_player.queued.clear();
        return;
    }
    for (uint64_t id : m->takeFinished(AudioChannel::Wave)) {
        auto it = std::find(g_player.queued.begin(), g_player.queued.end(), id);
        if (it != g_player.queued.end()) g_player.queued.erase(it);
    }
    const auto pending = static_cast<size_t>(m->pendingBuffers(AudioChannel::Wave));
    if (g_player.queued.size() > pending)
        g_player.queued.erase(g_player.queued.begin(),
                              g_player.queued.end() - static_cast<std::ptrdiff_t>(pending));
}

bool validFormat(int sampleRate, int channels, int bitsPerSample) {
    return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
           sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate;
}

// Hands one slice to the mixer. False when the output cannot play the format.
bool queueSlice(std::vector<uint8_t> bytes, const PcmFormat& format) {
    if (format.bitsPerSample == 8 && format.channels == 1) {
        // A partial slice ends on the middle level, so that the sound stops without a click.
        if (!bytes.empty() && bytes.size() != kWaveSliceBytes) bytes.back() = kSilence8;
        if (bytes.size() < kMinMonoSliceBytes) bytes.resize(kMinMonoSliceBytes, kSilence8);
    }
    platform::Mixer* m = mixer();
    if (!m) return true;  // no sound output: the slice has played at once
    const uint64_t id = m->queue(AudioChannel::Wave, std::move(bytes), format);
    if (id == 0) return false;
    g_player.queued.push_back(id);
    return true;
}

// The data of a chunk comes in pieces of a slice, except that a remainder just over one
// slice is split so that its last piece is not tiny.
size_t nextPieceBytes(uint64_t remaining) {
    if (remaining <= kWaveSliceBytes) return static_cast<size_t>(remaining);
    if (remaining <= kLongestSplitRemainder) return kShortenedPieceBytes;
    return kWaveSliceBytes;
}

uint32_t readLe32(const uint8_t* b) {
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}
uint16_t readLe16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

bool tagIs(const uint8_t* b, std::string_view tag) {
    return base::equalsIgnoringCase(std::string_view(reinterpret_cast<const char*>(b), 4), tag);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A chunk of odd size is followed by a pad byte in well-made files, but some writers leave it
// out. A chunk's tag never starts with a zero byte, so a zero there is the pad.
bool skipPadByte(std::FILE* f, uint32_t chunkBytes) {
    if (chunkBytes % 2 == 0) return true;
    const int c = std::fgetc(f);
    if (c == EOF) return true;  // the end of the file: the caller finds no header there
    if (c != 0) return std::ungetc(c, f) != EOF;
    return true;
}

int64_t fileLength(std::FILE* f) {
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    const int64_t length = ftello(f);
    if (fseeko(f, 0, SEEK_SET) != 0) return -1;
    return length;
}

// The sped-up copy of a recording that the recording's folder may hold in "rapido".
std::optional<std::string> fastCopyOf(const std::string& systemPath) {
    const std::string folder = base::joinPath(base::parentPath(systemPath), "rapido");
    const std::string wanted = base::joinPath(folder, base::fileName(systemPath));
    std::error_code ec;
    if (std::filesystem::is_regular_file(wanted, ec)) return wanted;
    const std::string found = base::resolveExisting(base::fromSystemPath(wanted));
    if (std::filesystem::is_regular_file(found, ec)) return found;
    return std::nullopt;
}

std::string soundName(const std::string& systemPath) {
    std::string name = base::fromSystemPath(base::fileName(systemPath));
    if (size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    return name;
}

// Sets speech cutting for a while and puts back what it was.
class SpeechCuttingFor {
public:
    explicit SpeechCuttingFor(bool on) : m_saved(g_player.cutting) { g_player.cutting = on; }
    ~SpeechCuttingFor() { g_player.cutting = m_saved; }
    SpeechCuttingFor(const SpeechCuttingFor&) = delete;
    SpeechCuttingFor& operator=(const SpeechCuttingFor&) = delete;

private:
    bool m_saved;
};

// Streams an open file's data chunk to playPcm. 0 when the data chunk was reached, −1 when
// the file is not a wave file we can play.
int streamWaveFile(std::FILE* f, const std::string& systemPath) {
    const int64_t length = fileLength(f);
    if (length < 0) return -1;

    std::array<uint8_t, 12> riff{};
    if (std::fread(riff.data(), 1, riff.size(), f) != riff.size() || !tagIs(riff.data(), "RIFF"))
        return -1;
    std::array<uint8_t, 8> header{};
    if (std::fread(header.data(), 1, header.size(), f) != header.size() ||
        !tagIs(header.data(), "fmt "))
        return -1;
    const uint32_t formatBytes = readLe32(header.data() + 4);
    if (formatBytes < 16 || formatBytes > kMaxFormatBytes) return -1;
    std::array<uint8_t, kMaxFormatBytes> block{};
    if (std::fread(block.data(), 1, formatBytes, f) != formatBytes) return -1;
    if (!skipPadByte(f, formatBytes)) return -1;
    const uint32_t rate = readLe32(block.data() + 4);
    const int channels = readLe16(block.data() + 2);
    const int bits = readLe16(block.data() + 14);
    if (rate > static_cast<uint32_t>(kMaxSampleRate) ||
        !validFormat(static_cast<int>(rate), channels, bits))
        return -1;

    for (;;) {
        if (std::fread(header.data(), 1, header.size(), f) != header.size()) return -1;
        const uint32_t chunkBytes = readLe32(header.data() + 4);
        const int64_t at = ftello(f);
        if (at < 0) return -1;
        if (!tagIs(header.data(), "data")) {
            // A size running past the end is a damaged file: there is no data chunk to find.
            if (at + chunkBytes > length || fseeko(f, chunkBytes, SEEK_CUR) != 0) return -1;
            if (!skipPadByte(f, chunkBytes)) return -1;
            continue;
        }

        // A data chunk longer than the file (a cut download) plays what is there.
        uint64_t remaining = std::min<uint64_t>(chunkBytes, static_cast<uint64_t>(length - at));
        base::transcript::record("SOUND", soundName(systemPath));
        std::vector<uint8_t> piece;
        piece.reserve(kWaveSliceBytes);
        while (remaining > 0) {
            const size_t want = nextPieceBytes(remaining);
            piece.resize(want);
            const size_t got = std::fread(piece.data(), 1, want, f);
            if (got == 0) break;
            piece.resize(got);
            remaining -= got;
            if (playPcm(piece, static_cast<int>(rate), channels, bits) != 0) return -1;
            if (got < want || keyInterrupts()) break;
        }
        return 0;
    }
}

}  // namespace

int playWaveFile(const std::string& systemPath) {
    if (keyInterrupts()) {
        resetWaveOutput();
        return 0;
    }
    if (g_player.cutting) {
        if (auto fast = fastCopyOf(systemPath)) {
            SpeechCuttingFor off(false);
            return playWaveFile(*fast);
        }
    }
    File file(std::fopen(systemPath.c_str(), "rb"));
    if (!file) return -1;
    const int result = streamWaveFile(file.get(), systemPath);
    file.reset();
    if (result == 0 && !g_player.asynchronous) waitWhilePlaying();
    return result;
}

int playPcm(std::span<const uint8_t> samples, int sampleRate, int channels, int bitsPerSample) {
    if (!validFormat(sampleRate, channels, bitsPerSample)) return -1;
    if (samples.empty()) return 0;

    PcmFormat format{sampleRate, channels, bitsPerSample};
    // Sped-up recordings above the highest rate play at that rate: a little slower, never
    // silent.
    if (g_player.fast)
        format.sampleRate =
            std::min<int>(kMaxSampleRate, static_cast<int>(std::lround(sampleRate * 1.5)));
    const bool cut = g_player.cutting && channels == 1;
    if (cut) format.bitsPerSample = 8;  // cutting hands back 8-bit samples
    if (g_player.format && *g_player.format != format) waitWhilePlaying();
    g_player.format = format;

    for (size_t offset = 0; offset < samples.size(); offset += kWaveSliceBytes) {
        const auto slice =
            samples.subspan(offset, std::min(kWaveSliceBytes, samples.size() - offset));
        const int64_t giveUpAt = base::clock().nowMs() + kQueueWaitMs;
        bool room = true;
        for (;;) {
            collectFinished();
            if (static_cast<int>(g_player.queued.size()) < kWaveQueueLength) break;
            if (keyInterrupts()) {
                resetWaveOutput();
                return 0;
            }
            // A queue that does not drain means the output is stuck: the slice is lost
            // rather than the program.
            if (base::clock().nowMs() >= giveUpAt) {
                room = false;
                break;
            }
            delayMs(kFullQueueStepMs);
        }
        if (keyInterrupts()) return 0;
        if (!room) continue;
        // The cut's search distances follow the rate the slice plays at, RAPIDINHO included.
        std::vector<uint8_t> bytes = cut ? speechCutting(slice, format.sampleRate, bitsPerSample)
                                         : std::vector<uint8_t>(slice.begin(), slice.end());
        if (!queueSlice(std::move(bytes), format)) return -1;
    }
    return 0;
}

bool wavePlayerBusy() {
    processEvents();
    collectFinished();
    if (g_player.interrupt && keyPressed()) resetWaveOutput();
    // With nothing of ours queued there is nothing to stop; the channel is left alone, since
    // the console's bell plays on it too.
    return !g_player.queued.empty();
}

void waitWhilePlaying() {
    while (wavePlayerBusy()) delayMs(kBusyStepMs);
}

void resetWaveOutput() {
    if (platform::Mixer* m = mixer()) m->clear(AudioChannel::Wave);
    g_player.queued.clear();
}

int queuedSlices() {
    collectFinished();
    return static_cast<int>(g_player.queued.size());
}

void setWaveInterrupt(bool on) { g_player.interrupt = on; }
bool waveInterrupt() { return g_player.interrupt; }
void setWaveAsynchronous(bool on) { g_player.asynchronous = on; }
bool waveAsynchronous() { return g_player.asynchronous; }
void setFastPlayback(bool on) { g_player.fast = on; }
bool fastPlayback() { return g_player.fast; }
void setSpeechCutting(bool on) { g_player.cutting = on; }
bool speechCuttingOn() { return g_player.cutting; }

std::vector<uint8_t> speechCutting(std::span<const uint8_t> slice, int sampleRate,
                                   int bitsPerSample) {
    std::vector<uint8_t> b;
    if (bitsPerSample == 16) {
        // The high byte of a signed sample, its sign bit flipped, is the unsigned 8-bit sample.
        b.resize(slice.size() / 2);
        for (size_t i = 0; i < b.size(); ++i) b[i] = slice[2 * i + 1] ^ 0x80;
    } else {
        b.assign(slice.begin(), slice.end());
    }
    const size_t n = b.size();
    if (n < 1000) return b;

    // The search distances suit the voice at the built-in synthesizer's rate; any other rate
    // gets wider ones.
    const bool nativeRate = sampleRate == 11025;
    const size_t start = nativeRate ? 200 : 800;
    const size_t gap = nativeRate ? 80 : 320;
    const size_t window = nativeRate ? 50 : 200;
    const size_t f = gap + window;
    // The largest sample in from..to, the first of equal ones.
    auto peak = [&b, n](size_t from, size_t to) {
        to = std::min(to, n - 1);
        size_t best = from;
        for (size_t i = from + 1; i <= to; ++i)
            if (b[i] > b[best]) best = i;
        return best;
    };

    auto at = [&b](size_t i) { return b.begin() + static_cast<std::ptrdiff_t>(i); };

    size_t p = peak(start, start + f);
    size_t out = p;
    // Of each two periods (peak to peak) the first is dropped and the second moved down.
    while (p + 2 * f < n) {
        const size_t q = peak(p + gap, p + gap + window);
        const size_t s = peak(q + gap, q + gap + window);
        std::copy(at(q), at(s + 1), at(out));
        out += s - q + 1;
        p = s;
    }
    // The tail is carried on while the byte already at the write position (old input not yet
    // overwritten, not the byte being read) is far from the middle level.
    while (p < n && std::abs(static_cast<int>(b[out]) - kSilence8) > 20) b[out++] = b[p++];
    b.resize(out);
    return b;
}

const std::vector<uint8_t>& clickSound() {
    static const std::vector<uint8_t> click = [] {
        std::vector<uint8_t> s(256, kSilence8);
        for (size_t i = 0; i < 64; ++i) s[i] = static_cast<uint8_t>(128 + base::randomBelow(60));
        return s;
    }();
    return click;
}

const std::vector<uint8_t>& beepSound() {
    static const std::vector<uint8_t> beep = [] {
        // A triangle of eight samples: about 1378 Hz at 11025 Hz.
        constexpr std::array<uint8_t, 8> kPeriod = {128, 112, 96, 80, 64, 80, 96, 112};
        std::vector<uint8_t> s(512);
        for (size_t i = 0; i < s.size(); ++i) s[i] = kPeriod[i % kPeriod.size()];
        s.back() = kSilence8;
        return s;
    }();
    return beep;
}

void playClick() {
    base::transcript::record("CLICK", {});
    SpeechCuttingFor off(false);
    playPcm(clickSound(), 11025, 1, 8);
    waitWhilePlaying();
}

void playBeep() {
    flushKeys();
    base::transcript::record("BEEP", {});
    playPcm(beepSound(), 11025, 1, 8);
    waitWhilePlaying();
}

void pauseMs(int ms) {
    for (int i = 0; i < ms / 50; ++i)
        if (!keyPressed()) delayMs(50);
}

void resetWavePlayer() { g_player = WavePlayerState{}; }

}  // namespace console
