#pragma once

// The program's one clock. For users it is the real clock; for tests it is virtual: a wait
// advances it at once, so no test ever sleeps. Every wait in the program asks this clock.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace base {

class Clock {
public:
    // Milliseconds since the clock started (monotonic).
    int64_t nowMs() const;
    // Lets `ms` pass: a real sleep, or an instant advance of the virtual clock.
    void sleepMs(int64_t ms);
    // Lets time run up to `ms` (no effect when that moment has passed).
    void sleepUntilMs(int64_t ms) { sleepMs(ms - nowMs()); }

    bool isVirtual() const { return m_virtual; }
    void setVirtual(bool on);
    // Seconds since the epoch: the start moment (--now, or the real time at start) plus the
    // time that has passed on this clock.
    std::time_t wallTime() const;
    std::tm localTime() const;
    void setWallStart(std::time_t start);

    // Back to a real clock starting now (tests use this between cases).
    void reset();

private:
    bool m_virtual = false;
    int64_t m_virtualMs = 0;
    int64_t m_realStartNs = 0;
    std::optional<std::time_t> m_wallStart;
    friend Clock& clock();
};

Clock& clock();

// Parses "2024-03-01T10:30:00" (local time) as --now gives it.
std::optional<std::time_t> parseLocalTimestamp(std::string_view text);

}  // namespace base
