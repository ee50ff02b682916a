#pragma once

// The backend of tests and batch runs: no window, input from a key script. When keys arrive
// is fixed so that a run is the same every time:
// - a key with no {Wait} before it becomes pending only when the program blocks waiting
//   for a key with an empty queue (a flush or a poll never swallows it early);
// - a key after {Wait N} becomes pending N ms after the previous key was read, and from
//   then on every poll sees it; a program that blocks for a key before then lets the clock
//   run to that moment;
// - a program that blocks for a key when the script has none left gets a Quit event: the
//   run ends cleanly, as if the window had been closed.

#include <deque>

#include "platform/display.h"
#include "platform/key_script.h"
#include "platform/renderer.h"

namespace platform {

class HeadlessBackend final : public DisplayBackend {
public:
    explicit HeadlessBackend(std::vector<ScriptedKey> script = {});

    void poll(const PollContext& context, std::vector<InputEvent>& out) override;
    void waitForEvents(const PollContext& context, int timeoutMs) override;
    void keyRead() override;
    void setTitle(std::string_view cp1252Title) override { m_title = cp1252Title; }
    std::string_view name() const override { return "headless"; }
    // With a renderer the framebuffer is kept, for screenshots; without one, cells only.
    void setRenderer(std::unique_ptr<Renderer> renderer) { m_renderer = std::move(renderer); }
    Renderer* renderer() override { return m_renderer.get(); }
    void present(const ScreenView& view, uint32_t dirtyRows) override;

    const std::string& title() const { return m_title; }
    bool scriptFinished() const { return m_script.empty(); }
    // Tests add keys as they go.
    void append(ScriptedKey key) { m_script.push_back(std::move(key)); }

private:
    bool due() const;

    std::deque<ScriptedKey> m_script;
    int64_t m_lastReadMs = 0;
    std::string m_title;
    std::unique_ptr<Renderer> m_renderer;
    bool m_firstPaint = true;
};

// The work area the headless backend pretends to have, so that its cells are those of a
// common laptop screen (13 × 28 pixels).
inline constexpr int kHeadlessWorkAreaWidth = 1024;
inline constexpr int kHeadlessWorkAreaHeight = 734;

}  // namespace platform
