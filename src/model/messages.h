#pragma once

// Every sentence the program says is named by a message code ("ZUFIMJOG", "ZUDESIST") and
// looked up in one catalogue; callers pass codes, never texts. These operations write the
// text, speak it (or play its recording) and wait until it has been heard.
//
// Texts are code page 1252. A code that is not in the catalogue stands for itself, so any
// text can be passed through these operations.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "console/form.h"
#include "console/menu.h"

namespace model {

// The catalogue text of `code` (compared exactly, case and blanks included), or the code
// itself when the catalogue has no such entry.
std::string messageText(std::string_view code);
bool isMessageCode(std::string_view code);
// All codes, in catalogue order.
std::vector<std::string> messageCodes();

// Writes the text at the cursor, then `newlines` line ends; a negative `newlines` writes
// nothing at all.
void writeMessage(std::string_view code, int newlines);
// writeMessage, then plays "<code>.wav" when the recording exists (codes beginning with "_"
// from the letters folder, the others from the program's sound folder) or speaks the text,
// and returns once it has been heard; a key pressed meanwhile cuts it short and stays queued.
void speakMessage(std::string_view code, int newlines);
// Speaks the message on background colour `color` and reads one key. Returns its character
// upper-cased, then ends the line and writes `newlines` more line ends; an extended key
// (arrows, function keys) returns 0 and leaves the cursor on the message line.
uint8_t askMessage(std::string_view code, int newlines, int color);

// Adds to `menu` an item keyed by `code`, showing and speaking its text.
void menuAddMessage(console::Menu& menu, std::string_view code);

// Adds to `form` a field labelled and announced by `code`, editing `buffer` (at most
// `capacity` characters). With `options` ("a|b|c") the field offers them on F9. The form lays
// its fields out to the window's right edge, so no width is asked for here.
void fieldAddMessage(console::Form& form, std::string_view code, std::string& buffer, int capacity,
                     std::string_view options = {});

// "SIM" or "NÃO", as files and forms hold yes/no values.
std::string yesNoText(bool flag);

// Clears the panel on the right (columns 40..80, rows 7..19) on background 0, keeping the
// cursor and leaving the full window in place.
void clearRightPanel();

// The key normaliser for file keys.
using base::foldUpper;

}  // namespace model
