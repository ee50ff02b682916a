/*
 * Keeps the program's single clock. Real time is measured from a steady-clock origin taken on the
 * first call to clock(), while virtual time is a counter that sleeps advance at once. setVirtual
 * carries the current reading across a switch in either direction, so nowMs never jumps. Wall time
 * is a start moment plus the seconds elapsed on this clock, and parseLocalTimestamp turns the
 * --now text into such a moment.
 */
#include "base/clock.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace base {

namespace {
int64_t steadyNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Clock& clock() {
    // The lambda sets the real origin once, on first use, so nowMs starts near zero.
    static Clock instance = [] {
        Clock c;
        c.m_realStartNs = steadyNs();
        return c;
    }();
    return instance;
}

int64_t Clock::nowMs() const {
    if (m_virtual) return m_virtualMs;
    return (steadyNs() - m_realStartNs) / 1'000'000;
}

void Clock::sleepMs(int64_t ms) {
    if (ms <= 0) return;
    if (m_virtual)
        m_virtualMs += ms;
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Clock::setVirtual(bool on) {
    if (on == m_virtual) return;
    // Switching on freezes the current reading as the virtual count. Switching off moves the real
    // origin back by that count, so a clock reading 5000 ms keeps reading 5000 ms afterwards.
    if (on)
        m_virtualMs = nowMs();
    else
        m_realStartNs = steadyNs() - m_virtualMs * 1'000'000;
    m_virtual = on;
}

std::time_t Clock::wallTime() const {
    if (!m_wallStart) {
        if (!m_virtual) return std::time(nullptr);
        // A virtual clock without --now starts at the real moment the program started.
        const_cast<Clock*>(this)->m_wallStart = std::time(nullptr) - nowMs() / 1000;
    }
    // Example: with a start of 1000 and nowMs at 2500, the result is 1002.
    return *m_wallStart + static_cast<std::time_t>(nowMs() / 1000);
}

std::tm Clock::localTime() const {
    std::time_t t = wallTime();
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Subtracts the seconds already elapsed so wallTime equals `start` right now: start 1000 at nowMs
// 3500 stores 997, and 997 + 3 gives 1000.
void Clock::setWallStart(std::time_t start) { m_wallStart = start - nowMs() / 1000; }

void Clock::reset() {
    m_virtual = false;
    m_virtualMs = 0;
    m_realStartNs = steadyNs();
    m_wallStart.reset();
}

std::optional<std::time_t> parseLocalTimestamp(std::string_view text) {
    std::tm tm{};
    int consumed = 0;
    std::string s(text);
    // %n records how many characters were matched, so any trailing text fails the length check.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &consumed) != 6 ||
        consumed != static_cast<int>(s.size()))
        return std::nullopt;
    if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60)
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // -1 lets mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return t;
}

}  // namespace base
