/*
 * Replays a key script as input events. poll hands out the front entry's events once its wait has
 * run out, or, for an entry with no wait, only when the caller blocks on an empty key queue.
 * keyRead restarts the wait clock, and waitForEvents never sleeps past the front entry's moment.
 */
#include "platform/headless_backend.h"

#include <utility>

#include "base/clock.h"

namespace platform {

HeadlessBackend::HeadlessBackend(std::vector<ScriptedKey> script)
    : m_script(script.begin(), script.end()), m_lastReadMs(base::clock().nowMs()) {}

// The caller must have checked that the script is not empty. With {Wait 300} and the last key read
// at 1000 ms, the entry is due from 1300 ms on.
bool HeadlessBackend::due() const {
    const ScriptedKey& next = m_script.front();
    return next.waitMs && base::clock().nowMs() >= m_lastReadMs + *next.waitMs;
}

void HeadlessBackend::poll(const PollContext& context, std::vector<InputEvent>& out) {
    bool blocked = context.blockingForKey && context.keyQueueEmpty;
    if (m_script.empty()) {
        if (blocked) out.push_back(InputEvent::of(InputEvent::Type::Quit));
        return;
    }
    if (due() || (blocked && !m_script.front().waitMs)) {
        auto& events = m_script.front().events;
        out.insert(out.end(), events.begin(), events.end());
        m_script.pop_front();
    }
}

void HeadlessBackend::waitForEvents(const PollContext& context, int timeoutMs) {
    auto& clock = base::clock();
    int64_t until = clock.nowMs() + timeoutMs;
    // A reader blocked on an empty queue waits for the next scripted key's moment.
    if (!m_script.empty() && m_script.front().waitMs)
        until = std::min(until, m_lastReadMs + *m_script.front().waitMs);
    clock.sleepUntilMs(until);
}

void HeadlessBackend::keyRead() { m_lastReadMs = base::clock().nowMs(); }

}  // namespace platform

namespace platform {

void HeadlessBackend::present(const ScreenView& view, uint32_t dirtyRows) {
    if (!m_renderer) return;
    // exchange hands true to the first render only and leaves false for every later one.
    m_renderer->render(view, dirtyRows, std::exchange(m_firstPaint, false));
}

}  // namespace platform
