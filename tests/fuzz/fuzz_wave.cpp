// Any bytes either parse into a sound the mixer accepts and plays, or give a reason; nothing
// read from a file may reach past its end or produce a half frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    auto wave = platform::parseWave(bytes);
    if (!wave) {
        if (wave.error().empty()) std::abort();
        return 0;
    }
    const size_t frameBytes = static_cast<size_t>(wave->format.channels) *
                              static_cast<size_t>(wave->format.bitsPerSample / 8);
    if (wave->pcm.size() > size || wave->pcm.size() % frameBytes != 0) std::abort();

    platform::Mixer mixer;
    if (mixer.queue(platform::AudioChannel::Wave, wave->pcm, wave->format) == 0) std::abort();
    int16_t out[2 * 256];
    mixer.render(out, 256);
    return 0;
}
