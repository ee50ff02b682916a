/*
 * Turns each platform input event into key bytes in a KeyQueue, and reports through KeyAction the
 * events that need more than bytes. handle sends key-down events to keyDown and typed characters
 * to character. Key-up events go to keyUp, and mouse and wheel events go to mouse. Terminal Esc
 * sequences go to escapedKey, which sends them back through keyDown. These methods share the
 * braille keyboard and the break-handling flag. In braille mode, letter and space keys become dots
 * that are gathered until key-up. Break handling decides whether Alt combinations and closing the
 * window belong to the window system.
 */
#include "console/key_translation.h"

#include <array>

namespace console {

using platform::InputEvent;
using platform::Key;
namespace mods = platform::mods;

namespace {

struct TableEntry {
    Key key;
    uint8_t code;
    uint8_t ctrlCode;
};

constexpr std::array kKeyTable = {
    TableEntry{Key::F1, 59, 94},    TableEntry{Key::F2, 60, 95},    TableEntry{Key::F3, 61, 96},
    TableEntry{Key::F4, 62, 97},    TableEntry{Key::F5, 63, 98},    TableEntry{Key::F6, 64, 99},
    TableEntry{Key::F7, 65, 100},   TableEntry{Key::F8, 66, 101},   TableEntry{Key::F9, 67, 102},
    TableEntry{Key::F10, 68, 103},  TableEntry{Key::F11, 69, 104},  TableEntry{Key::F12, 70, 105},
    TableEntry{Key::Insert, 82, 255}, TableEntry{Key::Delete, 83, 83},
    TableEntry{Key::Home, 71, 119}, TableEntry{Key::End, 79, 117},  TableEntry{Key::PageUp, 73, 132},
    TableEntry{Key::PageDown, 81, 118}, TableEntry{Key::Up, 72, 113}, TableEntry{Key::Down, 80, 114},
    TableEntry{Key::Left, 75, 115}, TableEntry{Key::Right, 77, 116},
};

// Alt+A .. Alt+Z: the keyboard's scan codes, as programs of the family expect them.
constexpr std::array<uint8_t, 26> kAltLetterCodes = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                     36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                     31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace

// Shift+Insert has its own code only when Ctrl is not held; Ctrl+Insert takes the table's 255.
// Keys missing from the table, letters and digits among them, give 0 and queue nothing at
// key-down, because their text arrives as character events.
uint8_t KeyTranslator::tableCode(Key key, bool ctrl, bool shift) {
    if (key == Key::Insert && !ctrl && shift) return keycode::kShiftInsert;
    for (const TableEntry& e : kKeyTable)
        if (e.key == key) return ctrl ? e.ctrlCode : e.code;
    return 0;
}

uint8_t KeyTranslator::altCode(char symbol) {
    if (symbol >= 'A' && symbol <= 'Z') return kAltLetterCodes[symbol - 'A'];
    // Digits run from 120 for '1' to 128 for '9', with '0' after them at 129; any other symbol
    // gives 0.
    if (symbol >= '1' && symbol <= '9') return static_cast<uint8_t>(120 + (symbol - '1'));
    if (symbol == '0') return 129;
    return 0;
}

KeyAction KeyTranslator::handle(const InputEvent& e, KeyQueue& queue) {
    switch (e.type) {
        case InputEvent::Type::KeyDown: return keyDown(e, queue);
        case InputEvent::Type::KeyUp: return keyUp(e, queue);
        case InputEvent::Type::Char: character(e, queue); break;
        case InputEvent::Type::MouseButton:
        case InputEvent::Type::Wheel: mouse(e, queue); break;
        // Records whether the click that gave focus is still held, so that mouse can drop that one
        // event.
        case InputEvent::Type::FocusGained: m_ignoreNextMouse = e.buttonHeld; break;
        case InputEvent::Type::FocusLost: break;
        case InputEvent::Type::Close:
            return m_breakHandling ? KeyAction::Shutdown : KeyAction::None;
        case InputEvent::Type::Quit: return KeyAction::Shutdown;
    }
    return KeyAction::None;
}

void KeyTranslator::character(const InputEvent& e, KeyQueue& queue) {
    uint8_t b = e.byte;
    if (m_braille.mode() != 0) {
        // In braille typing, letters and space are chords, handled at key-down and key-up.
        if (b == ' ' || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) return;
    }
    const bool ctrl = e.modifiers & mods::kCtrl;
    // Ctrl+Backspace and Ctrl+Enter get bytes of their own, 127 and 10, so they differ from plain
    // Backspace (8) and Enter (13).
    if (b == 8 && ctrl) b = 127;
    if (b == 13 && ctrl) b = 10;
    queue.push(b, e.modifiers);
}

KeyAction KeyTranslator::keyDown(const InputEvent& e, KeyQueue& queue) {
    if (e.escaped) return escapedKey(e, queue);
    const bool ctrl = e.modifiers & mods::kCtrl;
    const bool alt = e.modifiers & mods::kAlt;
    const bool shift = e.modifiers & mods::kShift;

    // A key that is a braille dot is only recorded here; its character is produced in keyUp when
    // the chord is released.
    if (m_braille.mode() != 0 && !ctrl && !alt) {
        if (uint8_t dot = BrailleKeyboard::dotOf(e.key, e.symbol)) {
            m_braille.keyDown(dot);
            return KeyAction::None;
        }
    }
    if (e.key == Key::Break && ctrl) return m_breakHandling ? KeyAction::Shutdown : KeyAction::None;

    if (alt) {
        if (ctrl) {
            // Ctrl+Alt (AltGr on Windows keyboards) switches the braille keyboard.
            if (e.key == Key::F12) {
                bool wasOn = m_braille.mode() != 0;
                m_braille.setMode(0);
                // Turning braille off reports a change only when it was on. F11 sets mode 1 from
                // off or from mode 2, and sets mode 2 from mode 1.
                return wasOn ? KeyAction::BrailleModeChanged : KeyAction::None;
            }
            if (e.key == Key::F11) {
                m_braille.setMode(m_braille.mode() == 1 ? 2 : 1);
                return KeyAction::BrailleModeChanged;
            }
        }
        // With Ctrl held, or with break handling off, Alt with a letter or digit is queued as its
        // Alt code; other keys fall through to the table.
        if (ctrl || !m_breakHandling) {
            if (e.key == Key::Letter || e.key == Key::Digit) {
                if (uint8_t code = altCode(e.symbol)) queue.pushExtended(code, e.modifiers);
                return KeyAction::None;
            }
        } else if (e.key != Key::Left && e.key != Key::Right) {
            // Left to the window system; Alt+F4 is its way of closing the window.
            return e.key == Key::F4 ? KeyAction::Shutdown : KeyAction::None;
        }
    }
    // Returns before the table lookup when fewer than two slots remain, the same limit
    // pushExtended keeps.
    if (queue.size() > KeyQueue::kCapacity - 2) return KeyAction::None;
    if (uint8_t code = tableCode(e.key, ctrl, shift)) queue.pushExtended(code, e.modifiers);
    return KeyAction::None;
}

// Esc then a key from a terminal: Alt with the key when that gives something now (the editor's
// Alt letters, Ctrl+Alt), otherwise both keys as they were typed.
KeyAction KeyTranslator::escapedKey(const InputEvent& e, KeyQueue& queue) {
    InputEvent alt = e;
    alt.escaped = false;
    const int before = queue.size();
    const KeyAction action = keyDown(alt, queue);
    // The Alt reading is kept when it queued bytes or returned an action. For example, Esc then
    // '3' with break handling off queues 0 and 122 (Alt+3).
    if (action != KeyAction::None || queue.size() != before) return action;
    // Otherwise Esc is queued first, then the key without Alt, then its character byte if it has
    // one. For example, Esc then 'x' with break handling on queues 27 and 'x'.
    queue.push(27, 0);
    InputEvent plain = alt;
    plain.modifiers &= static_cast<uint8_t>(~mods::kAlt);
    const KeyAction plainAction = keyDown(plain, queue);
    if (e.byte != 0) character(InputEvent::character(e.byte, plain.modifiers), queue);
    return plainAction;
}

KeyAction KeyTranslator::keyUp(const InputEvent& e, KeyQueue& queue) {
    if (m_braille.mode() == 0) return KeyAction::None;
    const bool ctrl = e.modifiers & mods::kCtrl;
    uint8_t dot = BrailleKeyboard::dotOf(e.key, e.symbol);
    // With Ctrl held, or on a key that is neither a letter nor space, the chord is dropped instead
    // of being turned into a character.
    if (ctrl || (e.key != Key::Letter && e.key != Key::Space)) {
        m_braille.resetConventions();
        // A dot let go with Ctrl held must not stay "held" and block every later chord.
        if (dot) m_braille.cancelKey(dot);
        return KeyAction::None;
    }
    if (dot == 0) return KeyAction::None;
    // A character is queued, with no modifiers, only when the braille keyboard's keyUp returns
    // one.
    if (auto ch = m_braille.keyUp(dot)) queue.push(*ch, 0);
    return KeyAction::None;
}

void KeyTranslator::mouse(const InputEvent& e, KeyQueue& queue) {
    // The flag drops exactly one mouse event, wheel events included, and then clears.
    if (m_ignoreNextMouse) {
        // The click that brought the window forward is not a key.
        m_ignoreNextMouse = false;
        return;
    }
    if (e.type == InputEvent::Type::Wheel) {
        // Wheel forward queues the Up arrow and wheel back the Down arrow, one key per event
        // whatever the amount; a zero amount queues nothing.
        if (e.wheel > 0) queue.pushExtended(keycode::kUp);
        else if (e.wheel < 0) queue.pushExtended(keycode::kDown);
        return;
    }
    switch (e.button) {
        // Each click stands for a key: left is Enter, right is Esc, and middle is F9.
        case platform::MouseButton::Left: queue.push(13); break;
        case platform::MouseButton::Right: queue.push(27); break;
        case platform::MouseButton::Middle: queue.pushExtended(keycode::kF9); break;
    }
}

}  // namespace console
