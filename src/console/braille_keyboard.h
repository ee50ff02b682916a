#pragma once

// Six-key braille typing on an ordinary keyboard: F, D, S, J, K and L are dots 1 to 6 and the
// space bar adds a space bit. Keys pressed together make a chord; when the last one is let
// go, the chord becomes one character. Mode 2 adds the conventions of Brazilian braille
// typing: number mode, capital next and capital lock.

#include <cstdint>
#include <optional>

#include "platform/input_event.h"

namespace console {

class BrailleKeyboard {
public:
    static constexpr uint8_t kSpaceBit = 64;
    // The "nothing" marker: a chord that types no character.
    static constexpr uint8_t kNothing = 254;

    int mode() const { return m_mode; }
    // 0 switches off and forgets a half-made chord; 1 and 2 switch on.
    void setMode(int mode);

    // The dot bit of a key (1, 2, 4, 8, 16, 32, or the space bit), or 0 for other keys.
    static uint8_t dotOf(platform::Key key, char symbol);
    // The character of a chord of dots without space (index = dot1×1 + … + dot6×32).
    static uint8_t chordCharacter(int index);

    // A braille key went down: it joins the chord.
    void keyDown(uint8_t dot);
    // A braille key came up: when none is held any more, the chord's byte (if it makes one).
    std::optional<uint8_t> keyUp(uint8_t dot);
    // A braille key came up in a way that makes no chord (with Ctrl held): it is no longer
    // held, and a chord left with no key held is dropped.
    void cancelKey(uint8_t dot);
    // Number mode, capital next and capital lock end (a Ctrl key-up, or a key that is
    // neither a letter nor space).
    void resetConventions();

private:
    uint8_t applyConventions(uint8_t ch);

    int m_mode = 0;
    uint8_t m_chord = 0;
    uint8_t m_held = 0;
    bool m_numberMode = false;
    bool m_capitalNext = false;
    bool m_capitalLock = false;
};

}  // namespace console
