#pragma once

// The one random source of the program. Seeded from the clock for users, from --seed for
// tests, so that every shuffle and random choice can be replayed.

#include <cstdint>

namespace base {

void seedRandom(uint64_t seed);
// A fresh seed from the clock (the scripts' RANDOMIZA). Once a seed has been given, the run
// must stay replayable, so this then does nothing.
void reseedRandomFromClock();
// A number in 0..n-1 (0 when n <= 0). The mapping is ours, not the standard library's
// distributions, so a seed gives the same sequence on every build.
int64_t randomBelow(int64_t n);

}  // namespace base
