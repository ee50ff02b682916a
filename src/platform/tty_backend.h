#pragma once

// The console in an ANSI terminal: cells drawn with colours and the cursor, keys read from
// the terminal's byte stream. For terminals, ssh sessions and braille users whose screen
// reader follows the terminal. The terminal is restored on every way out, signals included.
// While the screen is drawn, whatever the process writes on standard error (the libraries
// under us included) is kept aside and shown once the terminal is given back, so that it
// never lands in the middle of the screen. A terminal smaller than the screen shows what fits
// (the rows around the cursor) and a notice saying so, which the console also speaks.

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
    bool showsPictures() const override { return false; }
    bool takeRepaintRequest() override;
    std::string takeNotice() override;

private:
    TtyBackend() = default;
    void readInput();
    void decode(std::vector<InputEvent>& out);
    void checkSize();
    bool tooSmall() const;

    std::string m_input;  // bytes read and not yet decoded
    bool m_repaintAll = true;
    int m_columns = 0;  // the terminal's size; 0 while unknown (taken as big enough)
    int m_rows = 0;
    int m_viewTop = 0;  // the screen row shown on the terminal's first row
    bool m_repaintRequest = false;
    std::string m_notice;
};

// What a terminal of `columns` × `rows` cells that cannot show the whole screen says (code page
// 1252).
std::string terminalSizeNotice(int columns, int rows);

// Turns terminal input bytes into input events; consumes what it decodes from the front of
// `bytes`. An escape byte with nothing after it stays unless `final` is set (then it is
// the Esc key). Exposed for tests.
void decodeTerminalInput(std::string& bytes, bool final, std::vector<InputEvent>& out);

}  // namespace platform
