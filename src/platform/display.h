#pragma once

// A display backend shows the console's cells and delivers its input. One renderer and thin
// backends: a real SDL window, an ANSI terminal, or memory only (tests).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_event.h"

namespace platform {

struct Picture;
class Renderer;

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// The low-vision magnified line: a stretch of text drawn `factor` times the cell size in a
// band across the whole width of the window, from text row `top` down `factor` rows, over
// everything else. Colours are logical (through the colour map, as the cells' are).
struct MagnifiedLine {
    std::string text;  // code page 1252, already cut to what fits (80 / factor characters)
    int cursor = -1;   // index in `text` of the character drawn in `cursorColor`; -1: none
    int factor = 3;    // 1..10
    int top = 0;       // text row of the band's top, 0-based
    int textColor = 14;
    int backColor = 6;
    int cursorColor = 3;
    bool operator==(const MagnifiedLine&) const = default;
};

// What a backend needs to show the console: the cells, the cursor, the colours.
struct ScreenView {
    const uint8_t* chars = nullptr;  // kScreenRows × kScreenColumns, code page 1252
    const uint8_t* attrs = nullptr;  // background in the high nibble, foreground in the low
    int cursorColumn = 0;            // absolute, 0-based (may be kScreenColumns: past the edge)
    int cursorRow = 0;
    bool caretVisible = false;
    const int* colorMap = nullptr;  // 16 entries: palette entry of each logical colour
    // The picture overlay, drawn over the cells at its natural size (x, y in pixels).
    const Picture* picture = nullptr;
    int pictureX = 0;
    int pictureY = 0;
    // The magnified line over everything, when one is shown.
    const MagnifiedLine* magnified = nullptr;
};

// How the console is waiting when it asks for events. The headless backend's key script
// needs it: a scripted key without a wait becomes pending only when the program blocks
// for a key with an empty queue.
struct PollContext {
    bool blockingForKey = false;
    bool keyQueueEmpty = true;
};

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // Appends the events that are ready, without blocking.
    virtual void poll(const PollContext& context, std::vector<InputEvent>& out) = 0;
    // Blocks until an event may be ready or `timeoutMs` has passed on the program's clock.
    virtual void waitForEvents(const PollContext& context, int timeoutMs) = 0;
    // The console read one key byte (the headless backend times its scripted waits by it).
    virtual void keyRead() {}

    // Shows the cells; `dirtyRows` has bit r set for each row that changed.
    virtual void present(const ScreenView& view, uint32_t dirtyRows) {}
    // The renderer's framebuffer was drawn on directly, without the cells (transition effects,
    // video frames): show it as it stands.
    virtual void showFramebuffer() {}
    virtual void setTitle(std::string_view cp1252Title) {}
    virtual std::string_view name() const = 0;

    // The clipboard's plain text. Backends without a desktop keep one inside the program.
    virtual bool setClipboardText(std::string_view cp1252) {
        m_clipboard = std::string(cp1252);
        return true;
    }
    virtual std::optional<std::string> clipboardText() { return m_clipboard; }

    // Switches the screen magnifier (the area around the cursor shown enlarged) on or off.
    // Only a desktop window can do it; elsewhere nothing happens.
    virtual void toggleMagnifier() {}

    // The renderer whose framebuffer this backend shows (none for the terminal).
    virtual Renderer* renderer() { return nullptr; }
    // Whether the picture overlay is seen. A terminal shows cells only, so whatever a picture
    // would say (a slide's text) must be written as cells there.
    virtual bool showsPictures() const { return true; }

    // Since the last call, whether the view changed so that every cell must be shown again
    // (a terminal resized).
    virtual bool takeRepaintRequest() { return false; }
    // A notice for the user since the last call (code page 1252; empty: none), which the
    // console speaks: the backend has drawn it already (a terminal too small for the screen).
    virtual std::string takeNotice() { return {}; }

private:
    std::string m_clipboard;
};

}  // namespace platform
