#pragma once
// The form: a column of labelled fields edited one after the other, the labels on a red
// band at the left and the values beside them. Tab, Enter and Down go to the next field, Up
// to the previous one; Esc, Page Up and Page Down end the form.

#include <string>

namespace console {

inline constexpr int kFormLabelWidth = 28;
inline constexpr int kMaxFormFields = 200;

// Empties the form; its first field goes on the cursor's row.
void formBegin();
// A text field whose value starts as `target` holds and goes back into it when the form
// ends. `soundCode` names a recording that announces the field (the label is spoken when it
// does not exist); `length` is the most the value may hold.
void formAddField(const std::string& soundCode, const std::string& label, std::string& target, int length);
// The same, with the values F9 offers separated by "|".
void formAddChoiceField(const std::string& soundCode, const std::string& label, std::string& target,
                        const std::string& choices, int length);
// Runs the form; writes every value back to its target and returns the key that ended it
// (Esc, Page Up 73 or Page Down 81).
int formRun(bool fieldCommands);

}  // namespace console
