#pragma once

// The console in a real desktop window through SDL2: the renderer's framebuffer shown in a
// streaming texture, the keyboard, mouse and wheel turned into the console's input events, and
// the desktop clipboard.

#include <memory>
#include <string>

#include "base/result.h"
#include "platform/display.h"
#include "platform/renderer.h"

namespace platform {

struct WindowRequest {
    std::string title;
    std::string face = "Lucida Console";
    int cellWidth = 0;   // 0: from the work area (13 pixels for every 1024 of its width)
    int cellHeight = 0;  // 0: from the work area (28 pixels for every 734 of its height)
    int weight = 700;
    bool maximized = false;
};

class SdlBackend final : public DisplayBackend {
public:
    // Opens the window; an error (Portuguese) when no display or no font can be had.
    static base::Expected<std::unique_ptr<SdlBackend>, std::string> open(const WindowRequest& request);
    ~SdlBackend() override;

    void poll(const PollContext& context, std::vector<InputEvent>& out) override;
    void waitForEvents(const PollContext& context, int timeoutMs) override;
    void present(const ScreenView& view, uint32_t dirtyRows) override;
    void showFramebuffer() override;
    void setTitle(std::string_view cp1252Title) override;
    void toggleMagnifier() override;
    bool setClipboardText(std::string_view cp1252) override;
    std::optional<std::string> clipboardText() override;
    Renderer* renderer() override { return m_renderer.get(); }
    std::string_view name() const override { return "sdl"; }

    struct Impl;

private:
    SdlBackend();
    void redisplay();
    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<Renderer> m_renderer;
};

// Cell size from the settings, or from the work area as the console has always computed it.
CellMetrics cellSizeFor(int givenWidth, int givenHeight, int workAreaWidth, int workAreaHeight);

}  // namespace platform
