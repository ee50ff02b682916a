#pragma once

// The option menu: a box of items drawn over the screen, chosen with the arrow keys or by
// first letter, each item announced as the cursor reaches it. One menu at a time:
// menuBegin, menuAdd for every item, then menuSelect, which runs it, puts the screen back
// and forgets the items.

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// One menu item.
struct TOpcoes {
    int numero = 0;       // 1-based position in the menu
    std::string som;      // empty, a sound name, or a character, "|" and a sound name
    std::string texto;    // shown and spoken
};

// Opens a box at column, row (text window coordinates, 1-based) of `width` columns and
// `height` rows with the background colour `backColor`, moved left and up so that it fits on
// the screen. Saves the cursor, the attribute and the screen under the box.
void menuBegin(int column, int row, int width, int backColor, int height);
void menuAdd(std::string_view soundCode, std::string_view text);
// Runs the menu from item 1; the chosen item's number, or 0 after Esc or for an empty menu.
// The screen under the box, the attribute and the cursor are put back.
int menuSelect();
// The text of the item the last menuSelect chose; empty after Esc.
const std::string& menuChoiceText();

// Reads one option key among `allowed`: a plain key comes back upper-cased after a new line;
// an arrow (any extended key) opens a menu of the allowed keys instead, and Esc there gives 27.
uint8_t readOptionKey(std::string_view allowed);

}  // namespace console
