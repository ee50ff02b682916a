#pragma once

// Timing for the benchmarks: the best of several rounds, which is the least disturbed by
// whatever else the shared machine is doing.

#include <algorithm>
#include <chrono>

template <class F>
double bestSeconds(int rounds, F&& run) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        best = std::min(best, d.count());
    }
    return best;
}
