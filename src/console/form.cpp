#include "console/form.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/console.h"
#include "console/field.h"
#include "console/key_translation.h"
#include "console/menu.h"
#include "console/speech.h"
#include "console/wave_player.h"

namespace console {

namespace {

struct TCampo {
    std::string soundCode;
    std::string label;
    std::string value;
    std::string choices;
    int length = 0;
    uint8_t type = 0;  // 0: text, the only kind there is
    std::string* target = nullptr;
};

struct FormState {
    std::vector<TCampo> fields;
    int firstRow = 1;
    int scroll = 0;
};

FormState& form() {
    static FormState s;
    return s;
}

constexpr int kLastRow = 25;
constexpr int kEnter = 13, kEsc = 27, kTab = 9;

int displayWidth(const TCampo& f) { return std::clamp(f.length, 1, 79 - kFormLabelWidth); }

// The screen row of field n (1-based), as the form is scrolled now.
int rowOf(int n) { return form().firstRow + n - 1 - form().scroll; }

void restoreAttribute(uint8_t attribute) {
    setForeColor(attribute & 15);
    setBackColor(attribute >> 4);
}

void drawLabel(const TCampo& f, int row) {
    setBackColor(4);
    moveCursor(1, row);
    std::string label = f.label + " ";
    if (int(label.size()) < kFormLabelWidth) label.insert(0, size_t(kFormLabelWidth) - label.size(), ' ');
    write(label);
}

void drawValue(const TCampo& f, int row) {
    std::string value = f.value.substr(0, std::min(f.value.size(), size_t(displayWidth(f))));
    value.resize(size_t(displayWidth(f)), ' ');
    moveCursor(kFormLabelWidth + 1, row);
    write(value);
}

void drawForm() {
    const uint8_t attribute = textAttribute();
    FormState& s = form();
    for (int n = 1; n <= int(s.fields.size()); ++n) {
        const int row = rowOf(n);
        if (row < s.firstRow || row > kLastRow) continue;
        drawLabel(s.fields[size_t(n - 1)], row);
        setBackColor(0);
        drawValue(s.fields[size_t(n - 1)], row);
        clearToLineEnd();
        restoreAttribute(attribute);
    }
}

// A plain key as its byte, an extended one as its code (the way editField answers).
int readFormKey() {
    uint8_t key = readChar();
    return key != 0 ? key : readChar();
}

// F9: the field's choices in a menu at the cursor; the one chosen becomes the value.
void chooseValue(TCampo& f) {
    std::vector<std::string> choices;
    size_t start = 0;
    for (;;) {
        size_t bar = f.choices.find('|', start);
        choices.push_back(f.choices.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    size_t width = 1;
    for (const std::string& c : choices) width = std::max(width, c.size());
    const int height = int(choices.size());
    const int row = std::max(1, std::min(cursorRow(), kLastRow - height + 1));
    menuBegin(cursorColumn(), row, int(width), 5, height);
    for (const std::string& c : choices) menuAdd("", c);
    if (menuSelect() != 0) f.value = menuChoiceText();
}

void addField(const std::string& soundCode, const std::string& label, std::string& target,
              const std::string& choices, int length) {
    FormState& s = form();
    if (int(s.fields.size()) >= kMaxFormFields) return;
    TCampo f;
    f.soundCode = soundCode;
    f.label = label;
    f.value = target.substr(0, std::min(target.size(), size_t(255)));
    f.choices = choices;
    f.length = length;
    f.target = &target;
    s.fields.push_back(std::move(f));
}

}  // namespace

void formBegin() {
    FormState& s = form();
    s.fields.clear();
    s.firstRow = cursorRow();
    s.scroll = 0;
}

void formAddField(const std::string& soundCode, const std::string& label, std::string& target, int length) {
    addField(soundCode, label, target, {}, length);
}

void formAddChoiceField(const std::string& soundCode, const std::string& label, std::string& target,
                        const std::string& choices, int length) {
    addField(soundCode, label, target, choices, length);
}

int formRun(bool fieldCommands) {
    using namespace keycode;
    FormState& s = form();
    const int count = int(s.fields.size());
    // The most the form scrolls: its last field on the last row.
    const int maxScroll = std::max(0, s.firstRow + count - 1 - kLastRow);
    flushKeys();
    drawForm();
    int n = 1, key = 0;
    for (;;) {
        if (n >= 1 && n <= count) {
            TCampo& f = s.fields[size_t(n - 1)];
            const int row = rowOf(n);
            const uint8_t attribute = textAttribute();
            drawLabel(f, row);
            setBackColor(0);
            setForeColor(14);
            drawValue(f, row);
            if (soundFileExists(f.soundCode)) playSoundFile(f.soundCode);
            else speakText(f.label);
            waitWhileSpeaking();
            speakText(f.value);
            key = editField(f.value, kFormLabelWidth + 1, row, fieldCommands, displayWidth(f), f.length);
            if (key == kF9 && !f.choices.empty()) chooseValue(f);
            restoreAttribute(attribute);
            drawValue(f, row);
            if (key == kF9 && !f.choices.empty()) continue;
        } else {
            moveCursor(1, std::clamp(rowOf(n), 1, kLastRow));
            playBeep();
            key = readFormKey();
        }

        if (key == kEsc || key == kPageUp || key == kPageDown) break;
        if (key == kTab || key == kEnter || key == kDown) ++n;
        else if (key == kUp) --n;
        else if (key == kCtrlUp) n = 1;
        else if (key == kCtrlDown) n = count;
        else if (key == kCtrlF9 && altHeld()) toggleScreenMagnifier();
        n = std::clamp(n, 0, count + 1);

        while (rowOf(n) > kLastRow && s.scroll < maxScroll) {
            ++s.scroll;
            drawForm();
        }
        while (rowOf(n) < s.firstRow && s.scroll > 0) {
            --s.scroll;
            drawForm();
        }
    }

    for (TCampo& f : s.fields) *f.target = f.value;
    moveCursor(1, std::min(s.firstRow + count - s.scroll, kLastRow));
    s.fields.clear();
    s.scroll = 0;
    return key;
}

}  // namespace console
