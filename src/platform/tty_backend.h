#pragma once

// The console in an ANSI terminal: cells drawn with colours and the cursor, keys read from
// the terminal's byte stream. For terminals, ssh sessions and braille users whose screen
// reader follows the terminal. The terminal is restored on every way out, signals included.

#include <memory>

#include "platform/display.h"

namespace platform {

class TtyBackend final : public DisplayBackend {
public:
    // Null when standard input or output is not a terminal.
    static std::unique_ptr<TtyBackend> open();
    ~TtyBackend() override;

    void poll(const PollContext& context, std::vector<InputEvent>& out) override;
    void waitForEvents(const PollContext& context, int timeoutMs) override;
    void present(const ScreenView& view, uint32_t dirtyRows) override;
    void setTitle(std::string_view cp1252Title) override;
    std::string_view name() const override { return "tty"; }

private:
    TtyBackend() = default;
    void readInput();
    void decode(std::vector<InputEvent>& out);

    std::string m_input;  // bytes read and not yet decoded
    bool m_repaintAll = true;
};

// Turns terminal input bytes into input events; consumes what it decodes from the front of
// `bytes`. An escape byte with nothing after it stays unless `final` is set (then it is
// the Esc key). Exposed for tests.
void decodeTerminalInput(std::string& bytes, bool final, std::vector<InputEvent>& out);

}  // namespace platform
