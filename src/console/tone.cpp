#include "console/tone.h"

#include <cstring>

#include "base/transcript.h"
#include "console/console.h"
#include "platform/audio.h"

namespace console {

namespace {
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
constexpr int kRate = 11025;
constexpr int kHeader = 44;
}  // namespace

std::vector<uint8_t> buildToneWave(int hz) {
    if (hz < 1 || hz > kRate) return {};
    std::vector<uint8_t> b(kToneBufferSize, 0);
    const int64_t p = kRate / hz;
    // Period k starts at 44 + k × 11025 ÷ f: the periods keep the frequency on average even
    // where 11025 ÷ f is not whole.
    auto start = [&](int64_t k) { return kHeader + k * kRate / hz; };
    int64_t k = 0;
    for (; start(k) <= kRate - p; ++k) {
        // The period runs up to where the next one starts, so the wave has no gaps.
        const int64_t s = start(k), next = start(k + 1);
        for (int64_t i = s; i < next; ++i) b[i] = i - s < p / 2 ? 96 : 160;
    }
    const int64_t end = start(k);
    b[end - 1] = 128;  // the loop joins on the middle level
    const uint32_t dataLength = static_cast<uint32_t>(end - kHeader);

    std::memcpy(&b[0], "RIFF", 4);
    put32(b, 4, 36 + dataLength);
    std::memcpy(&b[8], "WAVEfmt ", 8);
    put32(b, 16, 16);
    put16(b, 20, 1);      // PCM
    put16(b, 22, 1);      // mono
    put32(b, 24, kRate);  // samples per second
    put32(b, 28, kRate);  // bytes per second
    put16(b, 32, 1);      // block align
    put16(b, 34, 8);      // bits per sample
    std::memcpy(&b[36], "data", 4);
    put32(b, 40, dataLength);
    return b;
}

void startTone(int hz) {
    base::transcript::record("TONE", std::to_string(hz));
    platform::AudioOutput* audio = audioOutput();
    if (!audio) return;
    auto& mixer = audio->mixer();
    mixer.clear(platform::AudioChannel::Tone);
    std::vector<uint8_t> wave = buildToneWave(hz);
    if (wave.empty()) return;
    uint32_t length = wave[40] | wave[41] << 8 | wave[42] << 16 | wave[43] << 24;
    if (length == 0) return;  // 1 Hz: no whole period fits
    std::vector<uint8_t> pcm(wave.begin() + kHeader, wave.begin() + kHeader + length);
    mixer.queue(platform::AudioChannel::Tone, std::move(pcm), {kRate, 1, 8}, /*loop=*/true);
}

void stopTone() {
    if (platform::AudioOutput* audio = audioOutput()) audio->mixer().clear(platform::AudioChannel::Tone);
}

}  // namespace console
