#pragma once

// Platform-neutral input: what every display backend turns its keyboard, mouse and window
// events into. The console translates these into its byte-code key vocabulary, so that the
// key codes come out the same whichever backend is in use.
//
// A key press arrives as KeyDown, then a Char event when the key types a character (the
// code page 1252 byte, already combined with Ctrl: Ctrl+B gives 2, Ctrl+Enter 10, Esc 27),
// then KeyUp. Backends that cannot see key releases send KeyUp right after KeyDown.

#include <cstdint>

namespace platform {

enum class Key : uint8_t {
    None,
    Letter,  // `symbol` holds 'A'..'Z'
    Digit,   // `symbol` holds '0'..'9'
    Space,
    Enter,
    Escape,
    Tab,
    Backspace,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    Up,
    Down,
    Left,
    Right,
    Break,
    Other,  // a key the console has no use for (punctuation, accented letters, ...)
};

namespace mods {
inline constexpr uint8_t kShift = 1;
inline constexpr uint8_t kCtrl = 2;
inline constexpr uint8_t kAlt = 4;
}  // namespace mods

enum class MouseButton : uint8_t { Left, Right, Middle };

struct InputEvent {
    enum class Type : uint8_t {
        KeyDown,
        KeyUp,
        Char,         // `byte`
        MouseButton,  // `button`, pressed
        Wheel,        // `wheel`: +1 away from the user, -1 towards
        FocusGained,  // `buttonHeld`: a mouse button was down as the window became active
        FocusLost,
        Close,        // the user closed the window (refused while break handling is off)
        Quit,         // the program must end: the key script ran out
    };
    Type type = Type::KeyDown;
    Key key = Key::None;
    char symbol = 0;
    uint8_t byte = 0;
    uint8_t modifiers = 0;
    MouseButton button = MouseButton::Left;
    int8_t wheel = 0;
    bool buttonHeld = false;
    // A terminal sends Alt with a key as Esc then the key, and a quick Esc followed by a key
    // the same way. On such a key-down `escaped` is set and `byte` is what the key types by
    // itself (0: nothing); the console takes Alt with the key when that means something, and
    // otherwise the Esc and then the key, so that neither is lost.
    bool escaped = false;

    static InputEvent keyDown(Key k, uint8_t m = 0, char sym = 0) {
        InputEvent e;
        e.type = Type::KeyDown, e.key = k, e.modifiers = m, e.symbol = sym;
        return e;
    }
    static InputEvent keyUp(Key k, uint8_t m = 0, char sym = 0) {
        InputEvent e = keyDown(k, m, sym);
        e.type = Type::KeyUp;
        return e;
    }
    static InputEvent character(uint8_t b, uint8_t m = 0) {
        InputEvent e;
        e.type = Type::Char, e.byte = b, e.modifiers = m;
        return e;
    }
    static InputEvent of(Type t) {
        InputEvent e;
        e.type = t;
        return e;
    }
};

}  // namespace platform
