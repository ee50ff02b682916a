#pragma once

// A headless console with a real framebuffer (the 1040 × 700 window of the default cell),
// for slides and transition effects. Every direct copy into the window is recorded with the
// virtual time it happened at and the rectangle of pixels it changed, so a test sees an
// effect step by step without sleeping.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../console/console_fixture.h"
#include "base/clock.h"
#include "console/console.h"
#include "platform/headless_backend.h"
#include "platform/renderer.h"

namespace window_test {

struct Copy {
    int64_t ms = 0;  // the virtual clock when it happened
    int left = 0, top = 0, right = 0, bottom = 0;  // the changed pixels, right and bottom excluded
};

class RecordingBackend final : public platform::DisplayBackend {
public:
    RecordingBackend(std::unique_ptr<platform::HeadlessBackend> inner, std::vector<Copy>* copies, int watchWidth,
                     int watchHeight)
        : m_inner(std::move(inner)), m_copies(copies), m_watchWidth(watchWidth), m_watchHeight(watchHeight) {}

    void poll(const platform::PollContext& context, std::vector<platform::InputEvent>& out) override {
        m_inner->poll(context, out);
    }
    void waitForEvents(const platform::PollContext& context, int timeoutMs) override {
        m_inner->waitForEvents(context, timeoutMs);
    }
    void keyRead() override { m_inner->keyRead(); }
    void present(const platform::ScreenView& view, uint32_t dirtyRows) override {
        m_inner->present(view, dirtyRows);
        m_last = m_inner->renderer()->pixels();
    }
    void showFramebuffer() override {
        const auto& now = m_inner->renderer()->pixels();
        const int width = m_inner->renderer()->width();
        Copy c{base::clock().nowMs(), INT_MAX, INT_MAX, -1, -1};
        const int watchW = std::min(m_watchWidth, width), watchH = std::min(m_watchHeight, m_inner->renderer()->height());
        for (int y = 0; y < watchH; ++y)
            for (int x = 0; x < watchW; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                if (now[i] == m_last[i]) continue;
                c.left = std::min(c.left, x), c.top = std::min(c.top, y);
                c.right = std::max(c.right, x + 1), c.bottom = std::max(c.bottom, y + 1);
            }
        if (c.right >= 0) m_copies->push_back(c);
        m_last = now;
    }
    platform::Renderer* renderer() override { return m_inner->renderer(); }
    std::string_view name() const override { return "headless"; }

private:
    std::unique_ptr<platform::HeadlessBackend> m_inner;
    std::vector<Copy>* m_copies;
    int m_watchWidth, m_watchHeight;
    std::vector<uint32_t> m_last;
};

class WindowTest : public widget_test::ScriptedConsoleTest {
protected:
    void SetUp() override {
        ScriptedConsoleTest::SetUp();
        m_before = std::filesystem::current_path();
        std::filesystem::create_directories(m_dir + "/jogo");
        std::filesystem::current_path(m_dir + "/jogo");
    }
    void TearDown() override {
        std::filesystem::current_path(m_before);
        ScriptedConsoleTest::TearDown();
    }
    // A fresh window whose copies are watched inside the watchWidth × watchHeight corner (the
    // picture of an effect: the smaller, the quicker).
    void openWindow(int watchWidth = 1040, int watchHeight = 700) {
        shutDown();
        m_copies.clear();
        auto renderer = platform::Renderer::create({});
        ASSERT_TRUE(renderer.has_value());
        auto headless = std::make_unique<platform::HeadlessBackend>();
        headless->setRenderer(std::move(*renderer));
        auto backend = std::make_shared<std::unique_ptr<platform::DisplayBackend>>(
            std::make_unique<RecordingBackend>(std::move(headless), &m_copies, watchWidth, watchHeight));
        console::ConsoleSetup setup;
        setup.audio = m_audio.get();
        setup.makeBackend = [backend](const console::VideoSettings&) { return std::move(*backend); };
        setup.onShutdown = [] { throw widget_test::ConsoleClosed{}; };
        console::configureConsole(std::move(setup));
        ASSERT_EQ(console::windowPixelWidth(), 1040);  // makes the window
        ASSERT_EQ(console::windowPixelHeight(), 700);
    }
    const std::vector<uint32_t>& framebuffer() { return console::displayBackend().renderer()->pixels(); }
    uint32_t windowPixel(int x, int y) { return framebuffer()[static_cast<size_t>(y) * 1040 + x]; }

    std::filesystem::path m_before;
    std::vector<Copy> m_copies;
};

}  // namespace window_test
