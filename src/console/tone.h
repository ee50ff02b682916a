#pragma once

// The console's tone generator: a square wave at 11025 samples a second, looping until it is
// stopped. The buffer is built exactly as the family's programs always built it, so a tone
// sounds (and measures) the same.

#include <cstdint>
#include <vector>

namespace console {

inline constexpr int kToneBufferSize = 11071;

// The 11071-byte in-memory WAVE sound of a tone of `hz` (1..11025): a 44-byte header and the
// square wave. Empty for a frequency that cannot be built at that sample rate.
std::vector<uint8_t> buildToneWave(int hz);

// Starts a continuous tone (replacing a running one); frequencies outside 1..11025 Hz play
// nothing.
void startTone(int hz);
// Stops the tone.
void stopTone();

}  // namespace console
