#include "base/random.h"

#include <chrono>
#include <random>

#include "base/clock.h"

namespace base {

namespace {
std::mt19937_64& engine() {
    static std::mt19937_64 instance(static_cast<uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    return instance;
}

bool g_seedGiven = false;
}  // namespace

void seedRandom(uint64_t seed) {
    engine().seed(seed);
    g_seedGiven = true;
}

void reseedRandomFromClock() {
    if (g_seedGiven) return;
    // The program's clock: a run on virtual time from a given moment draws the same numbers.
    const Clock& c = clock();
    engine().seed(static_cast<uint64_t>(c.wallTime()) * 1000u + static_cast<uint64_t>(c.nowMs()));
}

int64_t randomBelow(int64_t n) {
    if (n <= 0) return 0;
    // Rejection keeps every value equally likely.
    const uint64_t range = static_cast<uint64_t>(n);
    const uint64_t limit = UINT64_MAX - UINT64_MAX % range;
    uint64_t x;
    do x = engine()(); while (x >= limit);
    return static_cast<int64_t>(x % range);
}

}  // namespace base
