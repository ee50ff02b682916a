#pragma once

// The option menu: a box of items drawn over the screen, chosen with the arrow keys or by
// first letter, each item announced as the cursor reaches it. Each Menu is its own: a menu
// opened while another waits (from a form field, from a list) leaves the other as it was.
// Made, filled with add, then chosen from once with select, which puts the screen back on
// every way out (a choice, Esc, or the program ending inside) and forgets the items.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/saved_area.h"

namespace console {

// One menu item.
struct TOpcoes {
    int numero = 0;       // 1-based position in the menu
    std::string som;      // empty, a sound name, or a character, "|" and a sound name
    std::string texto;    // shown, and spoken unless `fala` says otherwise
    std::string fala;     // spoken instead of `texto` when not empty
};

class Menu {
public:
    // An empty menu that shows nothing (the console is not touched).
    Menu() = default;
    // Opens a box at column, row (text window coordinates, 1-based) of `width` columns and
    // `height` rows with the background colour `backColor`, moved left and up so that it fits
    // on the screen. Keeps the cursor, the attribute and the screen under the box.
    Menu(int column, int row, int width, int backColor, int height);

    void add(std::string_view soundCode, std::string_view text);
    // An item read aloud as `spoken` (a name with "_" between its words, say) and shown as
    // `text`; spelling it (right arrow) still spells what is shown.
    void add(std::string_view soundCode, std::string_view text, std::string_view spoken);
    // Runs the menu from item 1; the chosen item's number, or 0 after Esc or for an empty
    // menu. The screen under the box, the attribute and the cursor are put back, and the
    // items are forgotten.
    int select();
    // The text of the item the last select chose; empty after Esc.
    const std::string& choiceText() const { return m_choiceText; }

private:
    int itemRow(int item) const { return m_row + item - m_firstVisible; }
    void drawItem(int item, int color) const;
    void drawVisibleItems() const;
    int searchFrom(int current, uint8_t upper) const;

    int m_column = 1, m_row = 1, m_width = 1, m_height = 1;
    int m_firstVisible = 1;
    std::vector<TOpcoes> m_items;
    int m_savedColumn = 1, m_savedRow = 1;
    uint8_t m_savedAttribute = 0x0F;
    std::optional<SavedArea> m_saved;
    std::string m_choiceText;
};

// Reads one option key among `allowed`: a plain key comes back upper-cased after a new line;
// an arrow (any extended key) opens a menu of the allowed keys instead, and Esc there gives 27.
uint8_t readOptionKey(std::string_view allowed);

}  // namespace console
