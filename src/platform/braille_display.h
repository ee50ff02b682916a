#pragma once

// A refreshable braille display, through the BRLTTY daemon when one answers. The console
// shows the cursor's row on it whenever the cursor moves, and reads the display's keys as
// one or two key bytes. Without a daemon there is simply no display.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace platform {

class BrailleDisplay {
public:
    virtual ~BrailleDisplay() = default;
    // Shows one 80-character row (code page 1252) with the cursor at `cursorColumn`
    // (0-based; outside the row: no cursor).
    virtual void showRow(std::string_view cp1252Row, int cursorColumn) = 0;
    // Appends the key bytes of the keys pressed on the display since the last call.
    virtual void readKeys(std::vector<uint8_t>& bytes) = 0;

    // The display of the BRLTTY daemon, or null when none answers (that takes well under a
    // millisecond, so it is asked at every start).
    static std::unique_ptr<BrailleDisplay> open();
};

// The key bytes of a BrlAPI key code: a character, or 0 and an extended code; empty for
// keys the console has no use for. Exposed for tests.
std::vector<uint8_t> brailleKeyBytes(uint64_t keyCode);

}  // namespace platform
