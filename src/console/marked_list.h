#pragma once

// The marked list: text entries shown in a rectangle of the screen, walked with the arrow
// keys, each spoken as it is reached, and marked one by one or many at once. The caller
// fills it, lets the user choose (as often as it likes: the marks stay), then reads the
// chosen entry and the marks. One list at a time.

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

inline constexpr int kMaxListEntries = 60001;

// An empty list drawn in columns x1..x2 and rows y1..y2 (text window coordinates, 1-based).
void listBegin(int x1, int y1, int x2, int y2);
// Appends an unmarked entry (nothing past the last one a list can hold).
void listAdd(std::string_view text);

struct ListEntry {
    std::string text;
    uint8_t mark = 0;  // 1 when marked
};
// Entry `number` (1-based); an empty text and no mark outside the list.
ListEntry listGet(int number);

struct ListChoice {
    int entry = 0;           // 1-based; 0 before the first entry, count + 1 after the last
    uint8_t character = 0;   // the plain key that ended the selection, or 0
    uint8_t extended = 0;    // the extended key that ended it (character 0), or 0
    bool valid = false;      // entry lies within 1..count
};
// Lets the user move from entry `start` (1-based) and mark entries until a key that is not
// the list's own ends it. With `announceFirst` the starting entry is spoken at once.
ListChoice listSelect(int start, bool announceFirst);
// Blanks every row of the rectangle; the cursor goes to its top-left cell.
void listClearArea();
void listEnd();

}  // namespace console
