#include "console/braille_keyboard.h"

#include <array>
#include <utility>

namespace console {

namespace {
// Code page 1252 character of each chord; index = dot1×1 + dot2×2 + … + dot6×32.
constexpr std::array<uint8_t, 64> kChordTable = {
    32,  97,  44,  98,  39,  107, 59,  108,  // space a , b ' k ; l
    94,  99,  105, 102, 237, 109, 115, 112,  // ^ c i f í m s p
    126, 101, 58,  104, 42,  111, 33,  114,  // ~ e : h * o ! r
    172, 100, 106, 103, 227, 110, 116, 113,  // ¬ d j g ã n t q
    253, 226, 63,  234, 45,  117, 34,  118,  // ý â ? ê - u " v
    123, 238, 245, 224, 243, 120, 232, 231,  // { î õ à ó x è ç
    36,  251, 255, 252, 125, 122, 61,  225,  // $ û ÿ ü } z = á
    95,  244, 119, 239, 35,  121, 250, 233,  // _ ô w ï # y ú é
};
}  // namespace

uint8_t BrailleKeyboard::chordCharacter(int index) { return kChordTable[index & 63]; }

uint8_t BrailleKeyboard::dotOf(platform::Key key, char symbol) {
    if (key == platform::Key::Space) return kSpaceBit;
    if (key != platform::Key::Letter) return 0;
    switch (symbol) {
        case 'F': return 1;
        case 'D': return 2;
        case 'S': return 4;
        case 'J': return 8;
        case 'K': return 16;
        case 'L': return 32;
        default: return 0;
    }
}

void BrailleKeyboard::setMode(int mode) {
    m_mode = mode;
    if (mode == 0) m_chord = m_held = 0;
}

void BrailleKeyboard::keyDown(uint8_t dot) {
    m_chord |= dot;
    m_held |= dot;
}

void BrailleKeyboard::cancelKey(uint8_t dot) {
    m_held &= ~dot;
    if (m_held == 0) m_chord = 0;
}

void BrailleKeyboard::resetConventions() { m_numberMode = m_capitalNext = m_capitalLock = false; }

std::optional<uint8_t> BrailleKeyboard::keyUp(uint8_t dot) {
    m_held &= ~dot;
    if (m_held != 0 || m_chord == 0) return std::nullopt;
    const uint8_t chord = std::exchange(m_chord, 0);
    uint8_t ch;
    if (chord & kSpaceBit) {
        resetConventions();
        const int dots = chord & 63;
        ch = dots == 0 ? 32 : chordCharacter(dots) & 31;
    } else {
        ch = chordCharacter(chord);
        if (m_mode == 2) ch = applyConventions(ch);
    }
    if (ch == kNothing) return std::nullopt;
    return ch;
}

uint8_t BrailleKeyboard::applyConventions(uint8_t ch) {
    if (ch == '\'') ch = '.';
    if (ch == 251) ch = '@';  // û
    if (m_numberMode) {
        if (ch >= 'a' && ch <= 'i') ch = static_cast<uint8_t>('1' + (ch - 'a'));
        else if (ch == 'j') ch = '0';
        else if (ch == '~') m_numberMode = false;
    }
    if ((m_capitalNext || m_capitalLock) && ch >= 'a' && ch <= 'z') ch -= 32;
    if (ch == '#') {
        m_numberMode = true;
        return kNothing;
    }
    if (ch == '{') {
        if (m_capitalNext) m_capitalLock = true;
        m_capitalNext = true;
        return kNothing;
    }
    m_capitalNext = false;
    return ch;
}

}  // namespace console
