#include "console/marked_list.h"

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "console/key_translation.h"
#include "console/magnifier.h"
#include "console/speech.h"
#include "console/wave_player.h"

namespace console {

namespace {

constexpr int kCurrentColor = 14;
constexpr int kMarkedColor = 2;
using keycode::kCtrlF9;

struct ListState {
    int x1 = 1, y1 = 1, x2 = 1, y2 = 1;
    std::vector<std::string> texts;
    std::vector<uint8_t> marks;
    int current = 0;       // 0-based; −1 before the first entry, count after the last
    int firstVisible = 0;
    uint8_t savedAttribute = 0x0F;
};

ListState& list() {
    static ListState state;
    return state;
}

int count(const ListState& l) { return static_cast<int>(l.texts.size()); }
int rows(const ListState& l) { return std::max(l.y2 - l.y1 + 1, 1); }
int width(const ListState& l) { return std::max(l.x2 - l.x1 + 1, 0); }
bool inList(const ListState& l, int index) { return index >= 0 && index < count(l); }

void setMark(ListState& l, int index, uint8_t mark) {
    if (inList(l, index)) l.marks[index] = mark;
}
// Marks or unmarks the entries from..to, in either order, as far as they exist.
void setMarks(ListState& l, int from, int to, uint8_t mark) {
    for (int n = std::min(from, to); n <= std::max(from, to); ++n) setMark(l, n, mark);
}

void draw(const ListState& l, bool announce) {
    const int normal = l.savedAttribute & 15;
    for (int r = 0; r < rows(l); ++r) {
        const int index = l.firstVisible + r;
        std::string text = inList(l, index) ? l.texts[index] : std::string();
        text.resize(static_cast<size_t>(width(l)), ' ');
        int color = normal;
        if (index == l.current) color = kCurrentColor;
        else if (inList(l, index) && l.marks[index]) color = kMarkedColor;
        setForeColor(color);
        moveCursor(l.x1, l.y1 + r);
        write(text);
    }
    setForeColor(normal);
    if (announce && inList(l, l.current)) {
        if (l.marks[l.current]) playBeep();
        showMagnifiedText(l.texts[l.current], 1);
        speakText(l.texts[l.current]);
    }
    const int row = std::clamp(l.y1 + l.current - l.firstVisible, l.y1, l.y1 + rows(l) - 1);
    moveCursor(l.x1, row);
}

// Keys that end the selection and are handed back: F1–F12, Left, Right, Ctrl+F1–Ctrl+F12,
// Ctrl+Left and Ctrl+Right.
bool endsSelection(uint8_t code) {
    return (code >= 59 && code <= 70) || code == keycode::kLeft || code == keycode::kRight ||
           (code >= 94 && code <= 105) || code == keycode::kCtrlLeft || code == keycode::kCtrlRight;
}

}  // namespace

void listBegin(int x1, int y1, int x2, int y2) {
    ListState& l = list();
    l = ListState{};
    l.x1 = x1, l.y1 = y1, l.x2 = x2, l.y2 = y2;
}

void listAdd(std::string_view text) {
    ListState& l = list();
    if (count(l) >= kMaxListEntries) return;
    l.texts.emplace_back(text);
    l.marks.push_back(0);
}

ListEntry listGet(int number) {
    const ListState& l = list();
    if (!inList(l, number - 1)) return {};
    return {l.texts[number - 1], l.marks[number - 1]};
}

ListChoice listSelect(int start, bool announceFirst) {
    ListState& l = list();
    l.savedAttribute = textAttribute();
    l.current = start - 1;
    const int last = count(l) - 1;
    ListChoice choice;
    bool announce = announceFirst;
    for (;;) {
        if (l.current < l.firstVisible) l.firstVisible = l.current;
        else if (l.current > l.firstVisible + rows(l) - 1) l.firstVisible = l.current - rows(l) + 1;
        l.firstVisible = std::max(l.firstVisible, 0);
        draw(l, announce);
        announce = true;

        const uint8_t key = readChar();
        if (key != 0) {
            switch (key) {
                case ' ':
                    if (inList(l, l.current)) l.marks[l.current] ^= 1;
                    continue;
                case '+': setMark(l, l.current, 1); continue;
                case '-': setMark(l, l.current, 0); continue;
                case '*': setMarks(l, 0, last, 1); continue;
                case '/': setMarks(l, 0, last, 0); continue;
                default: choice.character = key; break;
            }
            break;
        }
        const uint8_t code = readChar();
        stopSpeech();
        const bool shift = shiftHeld();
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
                if (shift && inList(l, l.current)) {
                    if (!l.marks[l.current]) playBeep();
                    l.marks[l.current] = 1;
                    setMark(l, l.current + 1, 1);
                }
                ++l.current;
                break;
            case keycode::kUp:
                if (shift) setMark(l, l.current, 0);
                --l.current;
                break;
            case keycode::kPageDown: l.current += 10; break;
            case keycode::kPageUp: l.current -= 10; break;
            case keycode::kHome:
            case keycode::kCtrlPageUp:
                if (shift) setMarks(l, l.current, 0, 0);
                playBeep();
                l.current = 0;
                break;
            case keycode::kEnd:
            case keycode::kCtrlPageDown:
                if (shift) setMarks(l, l.current, last, 1);
                playBeep();
                l.current = last;
                break;
            case keycode::kCtrlHome:
                if (!shift) break;
                setMarks(l, l.current, 0, 1);
                playBeep();
                l.current = 0;
                break;
            case keycode::kCtrlEnd:
                if (!shift) break;
                setMarks(l, l.current, last, 0);
                l.current = last;
                playBeep();
                break;
            default: break;  // every other extended key is ignored
        }
        if (l.current < 0) {
            l.current = -1;
            playBeep();
        } else if (l.current > last) {
            l.current = count(l);
            playBeep();
        }
    }
    choice.entry = l.current + 1;
    choice.valid = choice.entry >= 1 && choice.entry <= count(l);
    setForeColor(l.savedAttribute & 15);
    setBackColor(l.savedAttribute >> 4);
    removeMagnifiedText();
    return choice;
}

void listClearArea() {
    const ListState& l = list();
    const std::string blanks(static_cast<size_t>(width(l)), ' ');
    for (int r = l.y1; r <= l.y2; ++r) {
        moveCursor(l.x1, r);
        write(blanks);
    }
    moveCursor(l.x1, l.y1);
}

void listEnd() { list() = ListState{}; }

}  // namespace console
