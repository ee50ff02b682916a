#pragma once
// The input field: a one-line editor with spoken echo, word moves and reading, a selection
// with the clipboard, and the spoken utility keys (time, date, dial tones, speed, ...).
// Every line the user types in the program goes through editField.

#include <string>

namespace console {

inline constexpr int kMaxFieldLength = 2048;

// Edits `text` in place in a field at column, row (1-based, in the text window), showing
// `visibleWidth` characters of at most `maxLength`. With `fieldCommands`, Ctrl+D, Ctrl+S,
// Ctrl+U and Ctrl+Y edit the field and auto-clear blanks it. Returns the key that ended
// editing: Enter, Esc, Tab, Ctrl+Enter, Ctrl+B, or an extended code (Up, Down, F2, ...).
// The text comes back without trailing blanks.
int editField(std::string& text, int column, int row, bool fieldCommands, int visibleWidth, int maxLength);

// editField as wide as the text window allows from `column`.
int editFieldToEdge(std::string& text, int column, int row, bool fieldCommands, int maxLength);

// A line typed at the cursor (at most 255 characters); Esc blanks what was typed and gives an
// empty text. Ends with a new line.
std::string readLineEdited();

// A number typed at the cursor; `value` keeps what it held when the line is left blank.
// Ends with a new line.
void readNumberEdited(int& value);

// Auto-clear (on by default): the first character typed into a non-empty field replaces it.
// The text editor switches it off while it runs.
void setFieldAutoClear(bool on);
bool fieldAutoClear();

// Clipboard-keys mode (off by default): Ctrl+C and Ctrl+V end the field (returning 3 or 22)
// instead of copying and pasting. The text editor switches it on while it runs.
void setClipboardKeysMode(bool on);
bool clipboardKeysMode();

// The cursor position (1-based) when the last field ended.
int lastFieldPosition();

}  // namespace console
