/*
 * Edits one line of text on the console in place. editField clamps the sizes and runs a
 * FieldEditor, whose loop draws the visible part, reads a key and hands it to typed (plain bytes)
 * or extended (extended codes) until one of them returns a key that ends editing; that key goes
 * back to the caller. The editor keeps the text padded to the maximum length, scrolls a window of
 * visibleWidth cells over it, tracks a selection and gives a spoken or sounded cue for most moves.
 * The module-wide settings below shape every field, and the cursor position at the last field's
 * end stays readable afterwards. readLineEdited and readNumberEdited are prompts built on the
 * editor at the cursor.
 */
#include "console/field.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "console/console.h"
#include "console/key_translation.h"
#include "console/magnifier.h"
#include "console/speech.h"
#include "console/wave_player.h"

namespace console {

namespace {

// When true, the first key typed into a field that holds something sounds two clicks and,
// depending on the key, also blanks the field (see autoClear).
bool g_autoClear = true;
// When set, Ctrl+C and Ctrl+V end the field and return their byte instead of copying and pasting.
bool g_clipboardKeys = false;
// The 1-based cursor position at which the most recent field ended; lastFieldPosition reads it.
int g_lastFieldPosition = 1;

// Control bytes that the field knows.
constexpr uint8_t kCtrlB = 2, kCtrlC = 3, kCtrlD = 4, kBackspace = 8, kTab = 9, kCtrlEnter = 10;
constexpr uint8_t kCtrlK = 11, kEnter = 13, kCtrlS = 19, kCtrlU = 21, kCtrlV = 22, kCtrlY = 25;
constexpr uint8_t kEsc = 27, kCtrlBackslash = 28, kCtrlBackspace = 127;

// Extended codes handled inside the field (the others end it).
using keycode::kAltDigitFirst, keycode::kAltDigitLast, keycode::kCtrlF1, keycode::kCtrlF4;
using keycode::kCtrlF8, keycode::kCtrlF9, keycode::kCtrlF11, keycode::kF4, keycode::kF8;

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// Letters for word moves: ASCII and everything above 127 (the accented letters of cp1252).
bool isWordLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128; }

using base::trimRight;

// One call of editField: the text is always padded to exactly `max` characters and
// positions are 1-based, as the user counts them (max + 1 is just after the last cell).
class FieldEditor {
public:
    // The text is cut to max and padded with blanks: with max 5, "abcdefg" becomes "abcde" and
    // "ab" becomes "ab   ". m_original keeps this padded copy for Ctrl+U.
    FieldEditor(std::string& text, int column, int row, bool commands, int width, int max)
        : m_out(text), m_column(column), m_row(row), m_commands(commands), m_width(width), m_max(max) {
        m_text = text.substr(0, std::min<size_t>(text.size(), size_t(m_max)));
        m_text.resize(size_t(m_max), ' ');
        m_original = m_text;
    }

    int run();

private:
    // Positions outside 1..max read as a blank, so the word scans may look one cell past either
    // end.
    uint8_t at(int pos) const { return pos >= 1 && pos <= m_max ? uint8_t(m_text[size_t(pos - 1)]) : ' '; }
    // 0 when the text is all blank, so lastNonBlank() + 1 is where End goes: "ab   " gives 2 and
    // End moves to 3.
    int lastNonBlank() const {
        size_t p = m_text.find_last_not_of(' ');
        return p == std::string::npos ? 0 : int(p) + 1;
    }
    // The selection is the half-open range [low, high); m_selStart 0 means none, and start and end
    // may lie in either order.
    bool hasSelection() const { return m_selStart != 0 && m_selStart != m_selEnd; }
    int selLow() const { return std::min(m_selStart, m_selEnd); }
    int selHigh() const { return std::max(m_selStart, m_selEnd); }
    void clearSelection() { m_selStart = m_selEnd = 0; }
    // Pads or cuts to max, so the text keeps its fixed length.
    void setText(std::string s) {
        s.resize(size_t(m_max), ' ');
        m_text = std::move(s);
    }

    void draw();
    // Reads the next key: a plain byte, or 0 with the extended code in m_extended.
    uint8_t readKey();
    // Returns the key that ends editing, or -1 to go on.
    int typed(uint8_t key);
    int extended(uint8_t code);
    // The first key into a field that holds something replaces it (two clicks say so).
    void autoClear(bool blank);
    void insertChar(uint8_t c);
    void deleteAt(int pos, bool announce);
    void nextWord();
    void previousWord();
    void readNextWord();
    void openWord();
    void paste();
    void copy();
    void changeSpeed();

    std::string& m_out;
    std::string m_text, m_original;
    int m_column, m_row;
    bool m_commands;
    int m_width, m_max;
    int m_pos = 1, m_firstVisible = 1;
    int m_selStart = 0, m_selEnd = 0;
    bool m_firstKey = true;
    uint8_t m_extended = 0;
};

// Scrolls first so the cursor stays within firstVisible..firstVisible + width: with width 10,
// firstVisible 1 and m_pos 12, firstVisible becomes 2 and the cursor lands on column + 10, just
// after the last visible cell.
void FieldEditor::draw() {
    if (m_pos < m_firstVisible) m_firstVisible = m_pos;
    else if (m_pos > m_firstVisible + m_width) m_firstVisible = m_pos - m_width;
    showMagnifiedText(m_text, m_pos);
    const uint8_t attribute = textAttribute();
    moveCursor(m_column, m_row);
    for (int i = 0; i < m_width; ++i) {
        int p = m_firstVisible + i;
        if (p > m_max) break;
        bool selected = hasSelection() && p >= selLow() && p < selHigh();
        // Selected cells get background 8; afterwards the background goes back to the high nibble
        // of the attribute read before the loop.
        if (selected) setBackColor(8);
        write(std::string_view(&m_text[size_t(p - 1)], 1));
        if (selected) setBackColor(attribute >> 4);
    }
    // Wipes what lies after the field when the loop stops early at max.
    clearToLineEnd();
    moveCursor(m_column + m_pos - m_firstVisible, m_row);
}

// Any key cuts current speech short. A 0 byte introduces an extended code; codes 16, 17 and 18 are
// dropped and the byte after them is taken as the code.
uint8_t FieldEditor::readKey() {
    uint8_t key = readChar();
    stopSpeech();
    m_extended = 0;
    if (key == 0) {
        m_extended = readChar();
        if (m_extended == 16 || m_extended == 17 || m_extended == 18) m_extended = readChar();
    }
    return key;
}

// Acts only on the field's first key and only with the setting on; blank decides whether the text
// is emptied or only the clicks sound.
void FieldEditor::autoClear(bool blank) {
    if (!m_firstKey || !g_autoClear) return;
    playClick();
    playClick();
    if (blank) setText({});
}

// Inserting and then resizing to max drops the last cell, so typing pushes the text right and
// loses what falls off the end. Only this character is written here; draw repaints the rest on the
// next turn of the loop.
void FieldEditor::insertChar(uint8_t c) {
    if (m_pos > m_max) {
        playBeep();
        return;
    }
    m_text.insert(size_t(m_pos - 1), 1, char(c));
    m_text.resize(size_t(m_max));
    write(std::string_view(reinterpret_cast<const char*>(&c), 1));
    if (typingEcho()) speakChar(c);
    ++m_pos;
}

// Erasing and appending a blank keeps the length at max. announce lets a run of deletions play the
// sound once, while each deleted character is still spoken.
void FieldEditor::deleteAt(int pos, bool announce) {
    uint8_t c = at(pos);
    m_text.erase(size_t(pos - 1), 1);
    m_text.push_back(' ');
    if (announce) playSoundFile("_DEL");
    speakChar(c);
}

// Skips the run under the cursor (digits, or one character and the letters after it), then the
// blanks. In "ab 12" from 1 it stops at 4 with a click; past the end it goes after the last
// non-blank and beeps.
void FieldEditor::nextWord() {
    int p = m_pos;
    if (p <= m_max && at(p) != ' ') {
        if (isDigit(at(p))) {
            while (p <= m_max && isDigit(at(p))) ++p;
        } else {
            ++p;
            while (p <= m_max && isWordLetter(at(p))) ++p;
        }
    }
    while (p <= m_max && at(p) == ' ') ++p;
    if (p <= m_max) {
        m_pos = p;
        playClick();
    } else {
        m_pos = lastNonBlank() + 1;
        playBeep();
    }
}

// Skips blanks backwards, then a run of digits or of letters, or a single other character;
// reaching the start beeps and leaves the cursor at 1.
void FieldEditor::previousWord() {
    int p = m_pos;
    while (p > 1 && at(p - 1) == ' ') --p;
    if (p <= 1) {
        m_pos = 1;
        playBeep();
        return;
    }
    if (isDigit(at(p - 1))) {
        while (p > 1 && isDigit(at(p - 1))) --p;
    } else if (isWordLetter(at(p - 1))) {
        while (p > 1 && isWordLetter(at(p - 1))) --p;
    } else {
        --p;
    }
    m_pos = p;
    playClick();
}

// Speaks the next token from the cursor and moves past it: a number (a leading '-' allowed), a
// letter word, or one other character, which is spelled. A word is spoken when any of its letters
// lies outside kConsonants (accented letters count), else spelled: "Hello" is spoken, "NBC"
// spelled.
void FieldEditor::readNextWord() {
    int p = m_pos;
    while (p <= m_max && at(p) == ' ') ++p;
    if (p > m_max) {
        playBeep();
        return;
    }
    const int start = p;
    uint8_t c = at(p);
    auto isLetter = [](uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 128; };
    if (isDigit(c) || c == '-') {
        ++p;
        while (p <= m_max && isDigit(at(p))) ++p;
        speakText(m_text.substr(size_t(start - 1), size_t(p - start)));
    } else if (isLetter(c)) {
        while (p <= m_max && isLetter(at(p))) ++p;
        std::string word = m_text.substr(size_t(start - 1), size_t(p - start));
        // A cluster of consonants cannot be pronounced as a word (an abbreviation, say).
        constexpr std::string_view kConsonants = "BCDFGHJKLMNPQRSTVXZ";
        bool pronounceable = std::any_of(word.begin(), word.end(), [&](char ch) {
            uint8_t u = uint8_t(ch);
            if (u >= 'a' && u <= 'z') u = uint8_t(u - 32);
            return kConsonants.find(char(u)) == std::string_view::npos;
        });
        if (pronounceable) speakText(word);
        else spellText(word);
    } else {
        spellText(std::string(1, char(c)));
        ++p;
    }
    m_pos = p;
}

// Takes the blank-delimited word around the cursor and strips characters of kStrip from both ends
// before opening it: "*note.txt." opens "note.txt". A word made only of those characters beeps.
void FieldEditor::openWord() {
    int start = std::min(m_pos, m_max + 1), end = start;
    while (start > 1 && at(start - 1) != ' ') --start;
    while (end <= m_max && at(end) != ' ') ++end;
    std::string word = m_text.substr(size_t(start - 1), size_t(end - start));
    constexpr std::string_view kStrip = " (*-.<=>[_{";
    size_t first = word.find_first_not_of(kStrip);
    if (first == std::string::npos) {
        playBeep();
        return;
    }
    word = word.substr(first, word.find_last_not_of(kStrip) - first + 1);
    openDocument(word);
}

// A capacity of max + 2 lets up to max + 1 bytes through; only the first line is kept. The text
// replaces the selection or goes in at the cursor, the result is cut to max, and the pasted part
// becomes the selection. With max 10, "abcdefghij", the cursor at 3 and "XY", the text becomes
// "abXYcdefgh" with 3..5 selected.
void FieldEditor::paste() {
    auto clip = pasteFromClipboard(size_t(m_max) + 2);
    if (!clip) return;
    std::string s = *clip;
    if (size_t cut = s.find_first_of("\r\n"); cut != std::string::npos) s.resize(cut);
    autoClear(true);
    if (!hasSelection()) m_selStart = m_selEnd = m_pos;
    const int low = selLow(), high = selHigh();
    std::string merged = m_text.substr(0, size_t(low - 1)) + s;
    if (high <= m_max) merged += m_text.substr(size_t(high - 1));
    merged.resize(std::max(merged.size(), size_t(m_max)), ' ');
    setText(merged.substr(0, size_t(m_max)));
    m_pos = low;
    m_selStart = low;
    m_selEnd = std::min(low + int(s.size()), m_max + 1);
}

// A selection is copied exactly; without one the whole trimmed field is copied with a line end.
void FieldEditor::copy() {
    if (hasSelection()) copyToClipboard(m_text.substr(size_t(selLow() - 1), size_t(selHigh() - selLow())));
    else copyToClipboard(trimRight(m_text) + "\r\n");
}

// Reads spoken keys until none wait, so only the last key decides.
void FieldEditor::changeSpeed() {
    playSoundFile("_VELOC");
    uint8_t key = 0;
    do key = readCharSpoken();
    while (keyPressed());
    // Only a digit names a speed level; Esc and Enter leave the speed as it was.
    if (key != kEsc && key != kEnter && isDigit(key)) changeSpeedLevel(key - '0');
}

// Every key but the clipboard ones drops the selection. Enter, Esc, Tab, Ctrl+Enter and Ctrl+B end
// the field and are returned.
int FieldEditor::typed(uint8_t key) {
    if (key != kCtrlC && key != kCtrlV) clearSelection();
    switch (key) {
        case kEnter:
        case kEsc:
        case kTab:
        case kCtrlEnter:
        case kCtrlB: return key;
        case kBackspace:
            if (m_pos <= 1) {
                playBeep();
            } else {
                --m_pos;
                deleteAt(m_pos, true);
            }
            return -1;
        // Deletes from the start of the word at or before the cursor to the start of the next one:
        // in "foo bar" with the cursor at 3, it goes back to 1, nextWord finds 5, and the four
        // cells "foo " go, leaving "bar".
        case kCtrlBackspace: {
            if (m_pos > 1 && at(m_pos - 1) != ' ') previousWord();
            const int a = m_pos;
            nextWord();
            const int b = m_pos;
            previousWord();
            m_pos = a;  // the moves above come back here; make sure of it at the text's end
            for (int i = 0; i < b - a; ++i) deleteAt(m_pos, i == 0);
            return -1;
        }
        case kCtrlK: speakText(std::to_string(m_pos)); return -1;
        // Sounds the trimmed text as dial tones.
        case kCtrlBackslash: dialTones(trimRight(m_text)); return -1;
        case kCtrlC:
            if (g_clipboardKeys) return key;
            copy();
            return -1;
        case kCtrlV:
            if (g_clipboardKeys) return key;
            paste();
            return -1;
        default: break;
    }
    // Editing commands, only when the caller asked for them: Ctrl+D keeps what lies before the
    // cursor, Ctrl+S keeps what lies from it on and goes to 1, Ctrl+U restores the text the field
    // began with, Ctrl+Y empties it.
    if (m_commands) {
        switch (key) {
            case kCtrlD:
                setText(m_text.substr(0, size_t(std::min(m_pos, m_max + 1) - 1)));
                playSoundFile("_APFCPO");
                return -1;
            case kCtrlS:
                setText(m_text.substr(size_t(std::min(m_pos, m_max + 1) - 1)));
                m_pos = 1;
                playSoundFile("_APICPO");
                return -1;
            case kCtrlU:
                m_text = m_original;
                m_pos = 1;
                for (int i = 0; i < 3; ++i) playBeep();
                return -1;
            case kCtrlY:
                setText({});
                playSoundFile("_CPOAPA");
                m_pos = 1;
                return -1;
            default: break;
        }
    }
    // Anything else typed first replaces a field that holds something from the cursor on.
    if (m_text.find_first_not_of(' ', size_t(std::min(m_pos, m_max + 1) - 1)) != std::string::npos)
        autoClear(m_commands);
    // Control bytes that reach here are ignored.
    if (key >= 32) insertChar(key);
    return -1;
}

int FieldEditor::extended(uint8_t code) {
    using namespace keycode;
    // Shift with a move extends the selection; any unshifted key other than the clipboard keys and
    // Delete drops it.
    const bool shift = shiftHeld();
    // Delete works on the selection, so it keeps it as the clipboard keys do.
    if (!shift && code != kShiftInsert && code != kCtrlInsert && code != kDelete) clearSelection();
    const int before = m_pos;
    int result = -1;
    switch (code) {
        case kLeft:
            if (m_pos > 1) {
                --m_pos;
                speakChar(at(m_pos));
            } else {
                playBeep();
            }
            break;
        case kRight:
            if (m_pos > m_max) {
                playBeep();
            } else {
                uint8_t c = at(m_pos);
                // Alt+Right on a letter plays a sound named after its byte value: 'a' plays
                // "_FON97".
                if (altHeld() && isWordLetter(c)) playSoundFile("_FON" + std::to_string(c));
                else speakChar(c);
                ++m_pos;
            }
            break;
        case kHome: m_pos = 1; break;
        case kEnd: m_pos = lastNonBlank() + 1; break;
        case kCtrlLeft: previousWord(); break;
        case kCtrlRight: nextWord(); break;
        case kDelete:
            if (hasSelection()) {
                const int low = selLow(), count = selHigh() - selLow();
                m_pos = low;
                for (int i = 0; i < count; ++i) deleteAt(m_pos, i == 0);
                clearSelection();
            } else if (m_pos > m_max) {
                playBeep();  // nothing lies beyond the last cell
            } else {
                deleteAt(m_pos, true);
            }
            break;
        case kF1:
            if (altHeld()) result = kCtrlF11;  // Alt+F1 ends the field as 104
            else readNextWord();
            break;
        case kCtrlF1: speakText(trimRight(m_text)); break;
        case kF4:
            setTypingEcho(!typingEcho());
            playSoundFile(typingEcho() ? "_FALACI" : "_FALDLG");
            break;
        case kCtrlF4: changeSpeed(); break;
        case kF8: sayTime(); break;
        case kCtrlF8: sayDate(); break;
        case kCtrlF11: sayPowerStatus(); break;
        case kF12: openWord(); break;
        case kCtrlF9:
            if (altHeld()) toggleScreenMagnifier();
            else result = code;
            break;
        case kShiftInsert: paste(); break;
        case kCtrlInsert: copy(); break;
        default:
            // Alt+digit codes are swallowed; every other code ends the field and is returned.
            if (code < kAltDigitFirst || code > kAltDigitLast) result = code;
            break;
    }
    // The anchor is the position before the first shifted move, and the end follows the cursor,
    // only when the key moved it and did not end the field.
    if (result < 0 && shift && code != kShiftInsert && m_pos != before) {
        if (m_selStart == 0) m_selStart = before;
        m_selEnd = m_pos;
    }
    return result;
}

// Wave playback runs asynchronously while editing and returns to its earlier mode afterwards. The
// first key, whatever it does, ends the auto-clear window.
int FieldEditor::run() {
    const bool wasAsynchronous = waveAsynchronous();
    setWaveAsynchronous(true);
    int result = -1;
    while (result < 0) {
        draw();
        uint8_t key = readKey();
        result = key != 0 ? typed(key) : extended(m_extended);
        m_firstKey = false;
    }
    setWaveAsynchronous(wasAsynchronous);
    g_lastFieldPosition = m_pos;
    removeMagnifiedText();
    moveCursor(m_column, m_row);
    // The field is repainted unscrolled, from position 1, with the cursor back at its start; the
    // caller gets the text without trailing blanks.
    write(std::string_view(m_text).substr(0, size_t(m_width)));
    moveCursor(m_column, m_row);
    m_out = trimRight(m_text);
    stopSpeech();
    return result;
}

}  // namespace

// maxLength is clamped to 1..kMaxFieldLength and the width to 1..maxLength.
int editField(std::string& text, int column, int row, bool fieldCommands, int visibleWidth, int maxLength) {
    maxLength = std::clamp(maxLength, 1, kMaxFieldLength);
    visibleWidth = std::clamp(visibleWidth, 1, maxLength);
    // On the window's last row, writing into its last cell would scroll the whole window.
    const auto& window = screen().textWindow();
    const int windowWidth = window.right - window.left + 1, windowHeight = window.bottom - window.top + 1;
    // In an 80×25 window, a field on row 25 at column 71 and 10 cells wide would reach cell 80, so
    // it shrinks to 9.
    if (row >= windowHeight && column + visibleWidth - 1 >= windowWidth && visibleWidth > 1) --visibleWidth;
    FieldEditor editor(text, column, row, fieldCommands, visibleWidth, maxLength);
    return editor.run();
}

// The width is window.right − column − window.left: in a window spanning 1..80, column 10 gives
// 69.
int editFieldToEdge(std::string& text, int column, int row, bool fieldCommands, int maxLength) {
    const auto& window = screen().textWindow();
    return editField(text, column, row, fieldCommands, window.right - column - window.left, maxLength);
}

// Esc blanks the typed text on screen and returns empty; a line break always follows.
std::string readLineEdited() {
    std::string text;
    const int column = cursorColumn(), row = cursorRow();
    int key = editFieldToEdge(text, column, row, true, 255);
    if (key == kEsc) {
        // What was typed must not stay on the screen as if it had been accepted.
        const auto& window = screen().textWindow();
        const size_t shown = size_t(std::max(0, window.right - column - window.left));
        moveCursor(column, row);
        write(std::string(std::min(text.size(), shown), ' '));
        text.clear();
    }
    write("\r\n");
    return text;
}

// A blank entry leaves value unchanged. std::stoi takes an optional sign and the leading digits,
// so "12abc" gives 12; text with no leading number, or one out of int range, makes it throw and
// gives 0.
void readNumberEdited(int& value) {
    std::string text;
    editFieldToEdge(text, cursorColumn(), cursorRow(), true, 255);
    size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos) {
        text = trimRight(text.substr(first));
        // Like the integer reading of the program's other number prompts: the leading digits.
        try {
            value = std::stoi(text);
        } catch (...) {
            value = 0;
        }
    }
    write("\r\n");
}

void setFieldAutoClear(bool on) { g_autoClear = on; }
bool fieldAutoClear() { return g_autoClear; }
void setClipboardKeysMode(bool on) { g_clipboardKeys = on; }
bool clipboardKeysMode() { return g_clipboardKeys; }
int lastFieldPosition() { return g_lastFieldPosition; }

}  // namespace console
