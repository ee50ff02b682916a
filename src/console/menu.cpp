#include "console/menu.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"
#include "console/console.h"
#include "console/key_translation.h"
#include "console/magnifier.h"
#include "console/saved_area.h"
#include "console/speech.h"
#include "console/wave_player.h"

namespace console {

namespace {

constexpr int kNormalColor = 15;
constexpr int kCurrentColor = 14;
using keycode::kCtrlF9;  // with Alt: the screen magnifier

// Screen rows and columns of the text window's cells (the box is placed in window terms).
int absoluteColumn(int column) { return screen().textWindow().left + column; }
int absoluteRow(int row) { return screen().textWindow().top + row; }

// The bytes that never start a search: blanks, punctuation other than * + - /, and
// everything above Z once upper-cased (accented letters included).
bool searchable(uint8_t upper) {
    if (upper == 0 || upper == 44 || upper == 46) return false;
    if (upper >= 27 && upper <= 41) return false;
    if (upper >= 58 && upper <= 64) return false;
    return upper < 91;
}

void announce(const TOpcoes& item, bool spell) {
    const std::string& code = item.som;
    const std::string& said = item.fala.empty() ? item.texto : item.fala;
    if (spell) {
        spellText(item.texto);
    } else if (soundFileExists(code)) {
        playSoundFile(code);
    } else if (code.size() < 2) {
        speakText(said);
    } else if (code[1] == '|' && soundFileExists(code.substr(2))) {
        spellText(code.substr(0, 1));
        playSoundFile(code.substr(2));
    } else {
        speakText(said);
    }
}

// Puts back what the menu found, on every way out of select: the screen under the box,
// then the attribute and the cursor. The items go too.
struct MenuScope {
    std::optional<SavedArea> box;
    std::optional<SavedArea> below;
    uint8_t attribute;
    int column, row;
    std::vector<TOpcoes>& items;
    ~MenuScope() {
        below.reset();
        box.reset();
        setForeColor(attribute & 15);
        setBackColor(attribute >> 4);
        moveCursor(column, row);
        removeMagnifiedText();
        items.clear();
    }
};

}  // namespace

Menu::Menu(int column, int row, int width, int backColor, int height)
    : m_savedColumn(cursorColumn()), m_savedRow(cursorRow()), m_savedAttribute(textAttribute()) {
    if (column + width > kColumns) column = kColumns - width;
    if (row + height > kRows) row = kRows - height + 1;
    m_column = std::max(column, 1);
    m_row = std::max(row, 1);
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    setBackColor(backColor);
    m_items.reserve(100);
    m_saved.emplace(absoluteColumn(m_column), absoluteRow(m_row), absoluteColumn(m_column + m_width - 1),
                    absoluteRow(std::min(m_row + m_height - 1, kRows)));
}

void Menu::add(std::string_view soundCode, std::string_view text) { add(soundCode, text, {}); }

void Menu::add(std::string_view soundCode, std::string_view text, std::string_view spoken) {
    if (m_items.size() == m_items.capacity()) m_items.reserve(m_items.size() + 100);
    m_items.push_back(
        {static_cast<int>(m_items.size()) + 1, std::string(soundCode), std::string(text), std::string(spoken)});
}

void Menu::drawItem(int item, int color) const {
    std::string text = m_items[item - 1].texto;
    text.resize(static_cast<size_t>(m_width), ' ');  // padded to the box, never past it
    moveCursor(m_column, itemRow(item));
    setForeColor(color);
    write(text);
}

void Menu::drawVisibleItems() const {
    const int count = static_cast<int>(m_items.size());
    for (int n = m_firstVisible; n <= count && itemRow(n) <= kRows; ++n) drawItem(n, kNormalColor);
}

// The first item after `current` whose text (leading blanks aside) starts with `upper`;
// the search does not wrap, so nothing found runs past the end.
int Menu::searchFrom(int current, uint8_t upper) const {
    const int count = static_cast<int>(m_items.size());
    for (int n = current + 1; n <= count; ++n) {
        const std::string& text = m_items[n - 1].texto;
        const size_t start = text.find_first_not_of(' ');
        if (start != std::string::npos && base::upperCaseByte(static_cast<uint8_t>(text[start])) == upper)
            return n;
    }
    return count + 1;
}

int Menu::select() {
    MenuScope scope{std::move(m_saved), std::nullopt, m_savedAttribute, m_savedColumn, m_savedRow, m_items};
    m_saved.reset();
    const int count = static_cast<int>(m_items.size());
    // Items beyond the box's height are drawn below it, down to the last row: keep those
    // cells too, so that they come back as well.
    if (count > m_height && m_row + m_height <= kRows)
        scope.below.emplace(absoluteColumn(m_column), absoluteRow(m_row + m_height),
                            absoluteColumn(m_column + m_width - 1),
                            absoluteRow(std::min(m_row + count - 1, kRows)));
    m_choiceText.clear();
    m_firstVisible = 1;

    int i = 1;
    uint8_t key = ' ';
    uint8_t extended = 0;
    bool firstPass = true;
    for (;;) {
        if (count > 0) drawItem(i, kNormalColor);
        if (key == 13 || key == 27) break;
        if (!firstPass) {
            if (key == 0) {
                switch (extended) {
                    case keycode::kDown: ++i; break;
                    case keycode::kUp: --i; break;
                    case keycode::kPageDown: i += 10; break;
                    case keycode::kPageUp: i -= 10; break;
                    case keycode::kHome:
                    case keycode::kCtrlPageUp: i = 1; break;
                    case keycode::kEnd:
                    case keycode::kCtrlPageDown: i = count; break;
                    case kCtrlF9:
                        if (altHeld()) toggleScreenMagnifier();
                        break;
                    default: break;
                }
            } else if (key == 17) {  // Ctrl+Q: where am I
                speakText(std::to_string(i) + " de " + std::to_string(count));
            } else if (const uint8_t upper = base::upperCaseByte(key); searchable(upper)) {
                i = searchFrom(i, upper);
            }
        }
        if (count == 0 || i < 1) {
            i = 1;
            playBeep();
        } else if (i > count) {
            i = count;
            playBeep();
        }
        if (count > 0) {
            // The whole box is drawn when the menu opens, and again whenever it scrolls.
            bool redraw = firstPass;
            if (itemRow(i) > kRows) {
                m_firstVisible = i - (kRows - m_row);
                redraw = true;
            } else if (i < m_firstVisible) {
                // Coming back above a scrolled-off top: the list scrolls back down.
                m_firstVisible = i;
                redraw = true;
            }
            if (redraw) drawVisibleItems();
            drawItem(i, kCurrentColor);
            // The console's cursor stands on the item's first character.
            showMagnifiedText(m_items[i - 1].texto, 1);
            announce(m_items[i - 1], key == 0 && extended == keycode::kRight);
        }
        firstPass = false;
        key = readChar();
        stopSpeech();
        extended = key == 0 ? readChar() : 0;
    }

    int result = 0;
    if (key != 27 && count > 0 && i >= 1 && i <= count) {
        drawItem(i, kCurrentColor);
        setForeColor(kNormalColor);
        result = i;
        m_choiceText = m_items[i - 1].texto;
    }
    moveCursor(1, std::min(itemRow(std::max(count, 1)) + 1, kRows));
    return result;
}

uint8_t readOptionKey(std::string_view allowed) {
    const KeyRead k = readKey();
    if (k.character != 0) {
        write("\r\n");
        return base::upperCaseByte(k.character);
    }
    // An arrow: the allowed keys become a menu under the cursor. The new lines make room for
    // it at the bottom of the screen before the cursor goes back up.
    const int n = static_cast<int>(allowed.size());
    const int column = cursorColumn();
    for (int r = 0; r < n; ++r) write("\r\n");
    moveCursor(column, cursorRow() - n);
    const bool hasControl =
        std::any_of(allowed.begin(), allowed.end(), [](char c) { return static_cast<uint8_t>(c) < 32; });
    Menu menu(cursorColumn(), cursorRow(), hasControl ? 6 : 1, 4, n);
    for (char c : allowed) {
        const auto b = static_cast<uint8_t>(c);
        std::string text = b < 32 ? "Ctrl-" + std::string(1, static_cast<char>(b + 64)) : std::string(1, c);
        menu.add("_" + std::to_string(b), text);
    }
    const int chosen = menu.select();
    if (chosen == 0) {
        write("\r\n");
        return 27;
    }
    const char c = allowed[static_cast<size_t>(chosen - 1)];
    write(std::string(1, c) + "\r\n");
    return static_cast<uint8_t>(c);
}

}  // namespace console
