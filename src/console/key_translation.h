#pragma once

// Turns the backends' input events into the console's key bytes: character events as their
// byte, other keys as 0 and an extended code, mouse buttons and the wheel as keys, and the
// braille keyboard's chords as characters.

#include <cstdint>

#include "console/braille_keyboard.h"
#include "console/key_queue.h"
#include "platform/input_event.h"

namespace console {

// Extended codes of the keys the console knows.
namespace keycode {
inline constexpr uint8_t kF1 = 59, kF4 = 62, kF5 = 63, kF8 = 66, kF9 = 67, kF10 = 68, kF11 = 69, kF12 = 70;
inline constexpr uint8_t kCtrlF1 = 94, kCtrlF4 = 97, kCtrlF5 = 98, kCtrlF8 = 101, kCtrlF9 = 102;
inline constexpr uint8_t kCtrlF11 = 104;
inline constexpr uint8_t kAltDigitFirst = 120, kAltDigitLast = 129;  // Alt+1 .. Alt+0
inline constexpr uint8_t kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77;
inline constexpr uint8_t kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83;
inline constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117;
inline constexpr uint8_t kCtrlPageDown = 118, kCtrlHome = 119, kCtrlPageUp = 132;
inline constexpr uint8_t kCtrlUp = 113, kCtrlDown = 114;
inline constexpr uint8_t kShiftInsert = 254, kCtrlInsert = 255;
}  // namespace keycode

// What the console must do after an event, beyond queueing bytes.
enum class KeyAction {
    None,
    Shutdown,           // Ctrl+Break, the window closed, or the run must end
    BrailleModeChanged  // the tones of the new mode are due
};

class KeyTranslator {
public:
    KeyAction handle(const platform::InputEvent& event, KeyQueue& queue);

    BrailleKeyboard& braille() { return m_braille; }
    const BrailleKeyboard& braille() const { return m_braille; }
    // Break handling on (the start): Ctrl+Break and closing the window end the program, and
    // Alt combinations other than Alt+Left and Alt+Right belong to the window system (Alt+F4
    // closes). Off (while a game is edited): none of that, and Alt combinations are keys.
    void setBreakHandling(bool on) { m_breakHandling = on; }
    bool breakHandling() const { return m_breakHandling; }

    // The extended code of a key in the console's table (0 when the key is not in it).
    static uint8_t tableCode(platform::Key key, bool ctrl, bool shift);
    // Extended code of Alt with a letter 'A'..'Z' or a digit '0'..'9'.
    static uint8_t altCode(char symbol);

private:
    KeyAction keyDown(const platform::InputEvent& e, KeyQueue& queue);
    KeyAction escapedKey(const platform::InputEvent& e, KeyQueue& queue);
    KeyAction keyUp(const platform::InputEvent& e, KeyQueue& queue);
    void character(const platform::InputEvent& e, KeyQueue& queue);
    void mouse(const platform::InputEvent& e, KeyQueue& queue);

    BrailleKeyboard m_braille;
    bool m_breakHandling = true;
    bool m_ignoreNextMouse = false;
};

}  // namespace console
