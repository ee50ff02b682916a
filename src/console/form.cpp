/*
 * Shows labelled one-line fields one per row and lets the user walk and edit them with editField,
 * scrolling when a field would pass the last row. The add calls copy each target's text, at most
 * 255 characters, into the form and keep a pointer to the target. run draws the form, speaks each
 * field's sound or label and then its value, edits it, and only when it ends writes every value
 * back to its target and empties the form. Targets must outlive run, and the fields must be added
 * again before the next run. A field may carry a chooser that F9 applies to its value.
 */
#include "console/form.h"

#include <algorithm>
#include <utility>

#include "console/console.h"
#include "console/field.h"
#include "console/key_translation.h"
#include "console/menu.h"
#include "console/speech.h"
#include "console/wave_player.h"

namespace console {

namespace {

constexpr int kLastRow = 25;
constexpr int kEnter = 13, kEsc = 27, kTab = 9;

// Length 0 still shows one cell, and a long field is cut to what fits after the label.
int displayWidth(int length) { return std::clamp(length, 1, 79 - kFormLabelWidth); }

// Low four bits are the foreground, the rest the background.
void restoreAttribute(uint8_t attribute) {
    setForeColor(attribute & 15);
    setBackColor(attribute >> 4);
}

void drawLabel(const std::string& text, int row) {
    setBackColor(4);
    moveCursor(1, row);
    std::string label = text + " ";
    // The label is right-aligned in kFormLabelWidth columns; a longer label is not cut.
    if (int(label.size()) < kFormLabelWidth) label.insert(0, size_t(kFormLabelWidth) - label.size(), ' ');
    write(label);
}

void drawValue(const std::string& text, int length, int row) {
    // Cut and then padded to the display width, so a shorter value covers what was drawn before.
    std::string value = text.substr(0, std::min(text.size(), size_t(displayWidth(length))));
    value.resize(size_t(displayWidth(length)), ' ');
    moveCursor(kFormLabelWidth + 1, row);
    write(value);
}

// A plain key as its byte, an extended one as its code (the way editField answers).
int readFormKey() {
    uint8_t key = readChar();
    return key != 0 ? key : readChar();
}

// F9 on a field with a list of values: the values in a menu at the cursor; the one chosen
// becomes the value.
FieldChooser menuOfValues(const std::string& values) {
    std::vector<std::string> choices;
    size_t start = 0;
    for (;;) {
        size_t bar = values.find('|', start);
        // "a|b|" gives three choices, the last one empty.
        choices.push_back(values.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return [choices = std::move(choices)](std::string& value) {
        size_t width = 1;
        for (const std::string& c : choices) width = std::max(width, c.size());
        const int height = int(choices.size());
        // The menu is moved up so that every choice fits above row 25: at row 23 with 5 choices it
        // opens at row 21.
        const int row = std::max(1, std::min(cursorRow(), kLastRow - height + 1));
        Menu menu(cursorColumn(), row, int(width), 5, height);
        for (const std::string& c : choices) menu.add("", c);
        // The value changes only when select returns nonzero.
        if (menu.select() != 0) value = menu.choiceText();
    };
}

}  // namespace

Form::Form() : m_firstRow(cursorRow()) {}

Form::Form(int firstRow) : m_firstRow(firstRow) {}

void Form::add(const std::string& soundCode, const std::string& label, std::string& target, int length,
               FieldChooser choose) {
    // Fields past kMaxFormFields are dropped without notice.
    if (int(m_fields.size()) >= kMaxFormFields) return;
    TCampo f;
    f.soundCode = soundCode;
    f.label = label;
    f.value = target.substr(0, std::min(target.size(), size_t(255)));
    f.choose = std::move(choose);
    f.length = length;
    f.target = &target;
    m_fields.push_back(std::move(f));
}

void Form::addField(const std::string& soundCode, const std::string& label, std::string& target, int length) {
    add(soundCode, label, target, length, nullptr);
}

void Form::addChoiceField(const std::string& soundCode, const std::string& label, std::string& target,
                          const std::string& choices, int length) {
    add(soundCode, label, target, length, choices.empty() ? nullptr : menuOfValues(choices));
}

void Form::addChooserField(const std::string& soundCode, const std::string& label, std::string& target,
                           int length, FieldChooser choose) {
    add(soundCode, label, target, length, std::move(choose));
}

void Form::draw() const {
    const uint8_t attribute = textAttribute();
    for (int n = 1; n <= int(m_fields.size()); ++n) {
        const int row = rowOf(n);
        // Only rows from m_firstRow to row 25 are drawn; the others are scrolled out.
        if (row < m_firstRow || row > kLastRow) continue;
        const TCampo& f = m_fields[size_t(n - 1)];
        drawLabel(f.label, row);
        setBackColor(0);
        drawValue(f.value, f.length, row);
        clearToLineEnd();
        restoreAttribute(attribute);
    }
}

int Form::run(bool fieldCommands) {
    using namespace keycode;
    const int count = int(m_fields.size());
    // The most the form scrolls: its last field on the last row.
    const int maxScroll = std::max(0, m_firstRow + count - 1 - kLastRow);
    // Keys typed ahead are dropped, so they cannot edit the first field.
    flushKeys();
    draw();
    int n = 1, key = 0;
    for (;;) {
        // n may be 0 or count+1, one place past either end; there the form beeps and waits for a
        // key instead of editing.
        if (n >= 1 && n <= count) {
            TCampo& f = m_fields[size_t(n - 1)];
            const int row = rowOf(n);
            const uint8_t attribute = textAttribute();
            drawLabel(f.label, row);
            setBackColor(0);
            setForeColor(14);
            drawValue(f.value, f.length, row);
            if (soundFileExists(f.soundCode)) playSoundFile(f.soundCode);
            else speakText(f.label);
            waitWhileSpeaking();
            speakText(f.value);
            key = editField(f.value, kFormLabelWidth + 1, row, fieldCommands, displayWidth(f.length), f.length);
            const bool choosing = key == kF9 && f.choose;
            if (choosing) f.choose(f.value);
            restoreAttribute(attribute);
            drawValue(f.value, f.length, row);
            // After F9 on a field with a chooser, the same field is edited again instead of moving
            // on.
            if (choosing) continue;
        } else {
            moveCursor(1, std::clamp(rowOf(n), 1, kLastRow));
            playBeep();
            key = readFormKey();
        }

        // Esc ends the form like PageUp and PageDown, and the edited values are still written
        // back.
        if (key == kEsc || key == kPageUp || key == kPageDown) break;
        if (key == kTab || key == kEnter || key == kDown) ++n;
        else if (key == kUp) --n;
        else if (key == kCtrlUp) n = 1;
        else if (key == kCtrlDown) n = count;
        else if (key == kCtrlF9 && altHeld()) toggleScreenMagnifier();
        n = std::clamp(n, 0, count + 1);

        // The form scrolls one row at a time, redrawn after each, until the field is visible or
        // the scroll limit is reached.
        while (rowOf(n) > kLastRow && m_scroll < maxScroll) {
            ++m_scroll;
            draw();
        }
        while (rowOf(n) < m_firstRow && m_scroll > 0) {
            --m_scroll;
            draw();
        }
    }

    for (TCampo& f : m_fields) *f.target = f.value;
    // The cursor goes to the row below the last field, no lower than row 25.
    moveCursor(1, std::min(m_firstRow + count - m_scroll, kLastRow));
    // The fields are emptied, so the targets are written only once.
    m_fields.clear();
    m_scroll = 0;
    return key;
}

}  // namespace console
