#pragma once
// The form: a column of labelled fields edited one after the other, the labels on a red
// band at the left and the values beside them. Tab, Enter and Down go to the next field, Up
// to the previous one; Esc, Page Up and Page Down end the form. F9 on a field that offers a
// choice opens it (a menu of values, or whatever chooser the field was given: a list, the
// file chooser), and the form goes on where it was afterwards.
//
// Each Form is its own: a form opened from inside another widget, or one that opens widgets
// from its fields, leaves the others as they were.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace console {

inline constexpr int kFormLabelWidth = 28;
inline constexpr int kMaxFormFields = 200;

// F9's work on a field: given the value being edited, leaves the chosen one there (or the
// value as it was, when nothing is chosen).
using FieldChooser = std::function<void(std::string& value)>;

class Form {
public:
    // An empty form whose first field goes on the cursor's row.
    Form();
    // An empty form whose first field goes on `firstRow` (the console is not touched).
    explicit Form(int firstRow);

    // A text field whose value starts as `target` holds and goes back into it when the form
    // ends; `target` must outlive the run. `soundCode` names a recording that announces the
    // field (the label is spoken when it does not exist); `length` is the most the value may
    // hold. Nothing past kMaxFormFields fields.
    void addField(const std::string& soundCode, const std::string& label, std::string& target, int length);
    // The same, with the values F9 offers in a menu at the cursor, separated by "|".
    void addChoiceField(const std::string& soundCode, const std::string& label, std::string& target,
                        const std::string& choices, int length);
    // The same, with F9 handing the value to `choose`.
    void addChooserField(const std::string& soundCode, const std::string& label, std::string& target,
                         int length, FieldChooser choose);
    // Runs the form; writes every value back to its target and returns the key that ended it
    // (Esc, Page Up 73 or Page Down 81). The fields are forgotten afterwards. When the program
    // ends inside, nothing is written back.
    int run(bool fieldCommands);

private:
    struct TCampo {
        std::string soundCode;
        std::string label;
        std::string value;
        FieldChooser choose;  // empty: F9 does nothing
        int length = 0;
        std::string* target = nullptr;
    };

    int rowOf(int n) const { return m_firstRow + n - 1 - m_scroll; }
    void draw() const;
    void add(const std::string& soundCode, const std::string& label, std::string& target, int length,
             FieldChooser choose);

    std::vector<TCampo> m_fields;
    int m_firstRow = 1;
    int m_scroll = 0;
};

}  // namespace console
