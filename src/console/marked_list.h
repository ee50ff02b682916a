#pragma once

// The marked list: text entries shown in a rectangle of the screen, walked with the arrow
// keys, each spoken as it is reached, and marked one by one or many at once. The caller
// fills it, lets the user choose (as often as it likes: the marks stay), then reads the
// chosen entry and the marks. Each MarkedList is its own: a list opened while another waits
// leaves the other's entries, marks and place as they were.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/saved_area.h"

namespace console {

inline constexpr int kMaxListEntries = 60001;

struct ListEntry {
    std::string text;
    uint8_t mark = 0;  // 1 when marked
};

struct ListChoice {
    int entry = 0;           // 1-based; 0 before the first entry, count + 1 after the last
    uint8_t character = 0;   // the plain key that ended the selection, or 0
    uint8_t extended = 0;    // the extended key that ended it (character 0), or 0
    bool valid = false;      // entry lies within 1..count
};

class MarkedList {
public:
    // What becomes of the rectangle's cells when the list goes away.
    enum class Area {
        Stays,     // the list stays drawn (a list the screen is built around)
        PutBack,   // the cells it covered come back (a list opened over something else)
    };

    // An empty list in the one-cell rectangle 1,1.
    MarkedList() = default;
    // An empty list drawn in columns x1..x2 and rows y1..y2 (text window coordinates, 1-based).
    // With Area::PutBack the cells under the rectangle are kept as the list is first drawn
    // and put back when the list goes away, whichever way (the program ending included).
    MarkedList(int x1, int y1, int x2, int y2, Area area = Area::Stays);

    // Appends an unmarked entry (nothing past the last one a list can hold).
    void add(std::string_view text);
    int count() const { return static_cast<int>(m_texts.size()); }
    // Entry `number` (1-based); an empty text and no mark outside the list.
    ListEntry get(int number) const;

    // Lets the user move from entry `start` (1-based) and mark entries until a key that is
    // not the list's own ends it. With `announceFirst` the starting entry is spoken at once.
    ListChoice select(int start, bool announceFirst);
    // Blanks every row of the rectangle; the cursor goes to its top-left cell.
    void clearArea() const;

private:
    int rows() const { return std::max(m_y2 - m_y1 + 1, 1); }
    int width() const { return std::max(m_x2 - m_x1 + 1, 0); }
    bool inList(int index) const { return index >= 0 && index < count(); }
    void setMark(int index, uint8_t mark);
    void setMarks(int from, int to, uint8_t mark);
    void draw(bool announce) const;

    int m_x1 = 1, m_y1 = 1, m_x2 = 1, m_y2 = 1;
    std::vector<std::string> m_texts;
    std::vector<uint8_t> m_marks;
    int m_current = 0;  // 0-based; −1 before the first entry, count after the last
    int m_firstVisible = 0;
    uint8_t m_savedAttribute = 0x0F;
    bool m_putBack = false;
    std::optional<SavedArea> m_under;  // with Area::PutBack, once drawn
};

}  // namespace console
