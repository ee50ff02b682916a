/*
 * Draws a scrolling window of text entries, each with a mark, and runs the keyboard loop that
 * moves a current position and changes marks. select saves the text attribute, then loops: it
 * scrolls, draws and reads a key. It leaves through SelectScope, which restores the attribute and
 * removes the magnified line. draw reads the position and scroll offset that select keeps. With
 * Area::PutBack, the first select copies the covered cells into m_under, which the object holds
 * from then on.
 */
#include "console/marked_list.h"

#include <algorithm>

#include "console/console.h"
#include "console/key_translation.h"
#include "console/magnifier.h"
#include "console/speech.h"
#include "console/wave_player.h"

namespace console {

namespace {

// The current entry always takes kCurrentColor, even when it is marked; other marked entries take
// kMarkedColor.
constexpr int kCurrentColor = 14;
constexpr int kMarkedColor = 2;
using keycode::kCtrlF9;

// Keys that end the selection and are handed back: F1–F12, Left, Right, Ctrl+F1–Ctrl+F12,
// Ctrl+Left and Ctrl+Right.
bool endsSelection(uint8_t code) {
    // The code is the second byte of an extended key, read after readChar gave 0.
    return (code >= 59 && code <= 70) || code == keycode::kLeft || code == keycode::kRight ||
           (code >= 94 && code <= 105) || code == keycode::kCtrlLeft || code == keycode::kCtrlRight;
}

// What select changes of the console's state for its own drawing comes back on every way
// out: the attribute and the magnified line.
struct SelectScope {
    // The low nibble is the foreground and the high nibble the background.
    uint8_t attribute;
    ~SelectScope() {
        setForeColor(attribute & 15);
        setBackColor(attribute >> 4);
        removeMagnifiedText();
    }
};

}  // namespace

MarkedList::MarkedList(int x1, int y1, int x2, int y2, Area area)
    : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2), m_putBack(area == Area::PutBack) {}

void MarkedList::add(std::string_view text) {
    // Texts and marks grow together, so both vectors keep the same length; past the limit the text
    // is dropped without notice.
    if (count() >= kMaxListEntries) return;
    m_texts.emplace_back(text);
    m_marks.push_back(0);
}

ListEntry MarkedList::get(int number) const {
    // `number` is 1-based, so entry 1 is index 0; 0 or count + 1 give the empty entry.
    if (!inList(number - 1)) return {};
    return {m_texts[number - 1], m_marks[number - 1]};
}

void MarkedList::setMark(int index, uint8_t mark) {
    if (inList(index)) m_marks[index] = mark;
}

// Marks or unmarks the entries from..to, in either order, as far as they exist.
void MarkedList::setMarks(int from, int to, uint8_t mark) {
    // setMark skips indices outside the list, so a range starting at −1 or count touches only real
    // entries.
    for (int n = std::min(from, to); n <= std::max(from, to); ++n) setMark(n, mark);
}

void MarkedList::draw(bool announce) const {
    const int normal = m_savedAttribute & 15;
    for (int r = 0; r < rows(); ++r) {
        const int index = m_firstVisible + r;
        std::string text = inList(index) ? m_texts[index] : std::string();
        // Pads short texts and cuts long ones to the rectangle's width, so each row overwrites
        // every cell it covers; rows past the list become blanks.
        text.resize(static_cast<size_t>(width()), ' ');
        int color = normal;
        if (index == m_current) color = kCurrentColor;
        else if (inList(index) && m_marks[index]) color = kMarkedColor;
        setForeColor(color);
        moveCursor(m_x1, m_y1 + r);
        write(text);
    }
    setForeColor(normal);
    if (announce && inList(m_current)) {
        if (m_marks[m_current]) playBeep();
        showMagnifiedText(m_texts[m_current], 1);
        speakText(m_texts[m_current]);
    }
    // Clamped so that a position of −1 or count still leaves the cursor inside the rectangle: with
    // m_y1 3, first visible 0 and current −1, the row would be 2 and becomes 3.
    const int row = std::clamp(m_y1 + m_current - m_firstVisible, m_y1, m_y1 + rows() - 1);
    moveCursor(m_x1, row);
}

ListChoice MarkedList::select(int start, bool announceFirst) {
    // The saved area is taken once; later selects on the same list reuse it.
    if (m_putBack && !m_under) {
        // The rectangle's coordinates are the text window's; the saved cells are the screen's.
        const auto& w = screen().textWindow();
        m_under.emplace(w.left + m_x1, w.top + m_y1, w.left + m_x2, w.top + m_y2);
    }
    m_savedAttribute = textAttribute();
    const SelectScope scope{m_savedAttribute};
    // Not clamped: start 0 begins before the first entry, as −1.
    m_current = start - 1;
    const int last = count() - 1;
    ListChoice choice;
    bool announce = announceFirst;
    for (;;) {
        // Scrolls just enough to keep the current entry on screen: with 5 rows, first visible 0
        // and current 7, first visible becomes 3. The max keeps it at 0 when current is −1.
        if (m_current < m_firstVisible) m_firstVisible = m_current;
        else if (m_current > m_firstVisible + rows() - 1) m_firstVisible = m_current - rows() + 1;
        m_firstVisible = std::max(m_firstVisible, 0);
        draw(announce);
        // Only the first draw can be silent; every later redraw, one after a mark change included,
        // speaks the current entry again.
        announce = true;

        const uint8_t key = readChar();
        if (key != 0) {
            switch (key) {
                case ' ':
                    if (inList(m_current)) m_marks[m_current] ^= 1;
                    continue;
                case '+': setMark(m_current, 1); continue;
                case '-': setMark(m_current, 0); continue;
                case '*': setMarks(0, last, 1); continue;
                case '/': setMarks(0, last, 0); continue;
                // Any other plain key, Enter included, ends the selection and is handed back.
                default: choice.character = key; break;
            }
            break;
        }
        const uint8_t code = readChar();
        stopSpeech();
        const bool shift = shiftHeld();
        // Tested before endsSelection, which would otherwise hand Ctrl+F9 back.
        if (code == kCtrlF9 && altHeld()) {
            toggleScreenMagnifier();
            continue;
        }
        if (endsSelection(code)) {
            choice.extended = code;
            break;
        }
        switch (code) {
            case keycode::kDown:
                // Shift+Down marks the current and the next entry, and beeps only when the current
                // one was unmarked.
                if (shift && inList(m_current)) {
                    if (!m_marks[m_current]) playBeep();
                    m_marks[m_current] = 1;
                    setMark(m_current + 1, 1);
                }
                ++m_current;
                break;
            case keycode::kUp:
                if (shift) setMark(m_current, 0);
                --m_current;
                break;
            case keycode::kPageDown: m_current += 10; break;
            case keycode::kPageUp: m_current -= 10; break;
            case keycode::kHome:
            case keycode::kCtrlPageUp:
                // Shift+Home unmarks from the current entry to the first, and Shift+End marks
                // through the last; Ctrl+Home and Ctrl+End do the reverse and act only with Shift.
                if (shift) setMarks(m_current, 0, 0);
                playBeep();
                m_current = 0;
                break;
            case keycode::kEnd:
            case keycode::kCtrlPageDown:
                if (shift) setMarks(m_current, last, 1);
                playBeep();
                m_current = last;
                break;
            case keycode::kCtrlHome:
                if (!shift) break;
                setMarks(m_current, 0, 1);
                playBeep();
                m_current = 0;
                break;
            case keycode::kCtrlEnd:
                if (!shift) break;
                setMarks(m_current, last, 0);
                m_current = last;
                playBeep();
                break;
            default: break;  // every other extended key is ignored
        }
        // A move past either end stops one step outside: with 3 entries at index 2, PageDown gives
        // 12, which becomes 3. An empty list has last −1, so End leaves −1.
        if (m_current < 0) {
            m_current = -1;
            playBeep();
        } else if (m_current > last) {
            m_current = count();
            playBeep();
        }
    }
    // Back to 1-based: −1 gives 0 and count gives count + 1, and both are invalid.
    choice.entry = m_current + 1;
    choice.valid = choice.entry >= 1 && choice.entry <= count();
    return choice;
}

void MarkedList::clearArea() const {
    const std::string blanks(static_cast<size_t>(width()), ' ');
    for (int r = m_y1; r <= m_y2; ++r) {
        moveCursor(m_x1, r);
        write(blanks);
    }
    moveCursor(m_x1, m_y1);
}

}  // namespace console
