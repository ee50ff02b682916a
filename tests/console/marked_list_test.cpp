/*
 * Tests MarkedList, a list whose entries can be marked, on a scripted console: the keys that move,
 * mark and end a selection, the ListChoice it returns, the spoken and beeped events, and what it
 * draws. fill rebuilds the list in the rectangle at 5, 3, 20, 5, and marks reads the marks of
 * entries counted from 1. A list kept between two select calls keeps its marks.
 */
#include "console/marked_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console_fixture.h"

namespace {

class MarkedListTest : public widget_test::ScriptedConsoleTest {
protected:
    void fill(int entries) {
        static const char* names[] = {"um", "dois", "tres", "quatro", "cinco", "seis", "sete"};
        // Assigning a new list drops any marks from the case before; entries may not exceed the
        // seven names.
        m_list = console::MarkedList(5, 3, 20, 5);
        for (int n = 0; n < entries; ++n) m_list.add(names[n]);
    }
    // The marks of entries 1..count as a string of 0 and 1.
    std::string marks(int count) const {
        std::string out;
        for (int n = 1; n <= count; ++n) out += static_cast<char>('0' + m_list.get(n).mark);
        return out;
    }

    console::MarkedList m_list;
};

TEST_F(MarkedListTest, KeysMoveMarkAndEndTheSelection) {
    // entry and valid are the returned position and whether it lies in the list; an ending key's
    // byte goes in character, and an extended key gives character 0 with its second byte in
    // extended; beeps counts BEEP events.
    struct Case {
        int entries, start;
        const char* keys;
        int entry;
        bool valid;
        int character, extended;
        const char* marks;
        int beeps;
    } cases[] = {
        {3, 1, "{Down}{Down}{Down}{Enter}", 4, false, 13, 0, "000", 1},  // past the last entry
        {3, 1, "{Up}{Up}{Enter}", 0, false, 13, 0, "000", 2},            // before the first
        {3, 1, "{Down} {Enter}", 2, true, 13, 0, "010", 1},              // a marked entry beeps as it is spoken
        {3, 2, "  {Enter}", 2, true, 13, 0, "000", 1},                   // space toggles
        {5, 2, "{Shift+End}{Enter}", 5, true, 13, 0, "01111", 2},
        {5, 2, "x", 2, true, 'x', 0, "00000", 0},                        // a letter ends it where it is
        {5, 2, "{Esc}", 2, true, 27, 0, "00000", 0},
        {3, 1, "+{Down}+-{Enter}", 2, true, 13, 0, "100", 2},
        {3, 2, "*{Enter}", 2, true, 13, 0, "111", 1},
        {3, 2, "*/{Enter}", 2, true, 13, 0, "000", 1},
        {3, 1, "{Shift+Down}{Enter}", 2, true, 13, 0, "110", 2},         // marks both, beeps, then the marked entry
        {3, 1, "+{Shift+Down}{Enter}", 2, true, 13, 0, "110", 2},        // no beep for one marked already
        {3, 2, "*{Shift+Up}{Enter}", 1, true, 13, 0, "101", 2},
        {5, 3, "*{Shift+Home}{Enter}", 1, true, 13, 0, "00011", 2},
        {5, 3, "{Ctrl+Shift+Home}{Enter}", 1, true, 13, 0, "11100", 2},
        {5, 3, "{Ctrl+Home}{Enter}", 3, true, 13, 0, "00000", 0},        // without Shift nothing
        {5, 3, "*{Ctrl+Shift+End}{Enter}", 5, true, 13, 0, "11000", 2},
        {5, 3, "{Ctrl+End}{Enter}", 3, true, 13, 0, "00000", 0},
        {5, 3, "{Home}{End}{Enter}", 5, true, 13, 0, "00000", 2},
        {5, 1, "{PgDn}{Enter}", 6, false, 13, 0, "00000", 1},
        {7, 7, "{PgUp}{Enter}", 0, false, 13, 0, "0000000", 1},
        {5, 1, "{Ctrl+PgDn}{Ctrl+PgUp}{Enter}", 1, true, 13, 0, "00000", 2},
        {5, 2, "{F2}", 2, true, 0, 60, "00000", 0},
        {5, 2, "{Left}", 2, true, 0, 75, "00000", 0},
        {5, 2, "{Ctrl+Right}", 2, true, 0, 116, "00000", 0},
        {5, 2, "{Ctrl+F1}", 2, true, 0, 94, "00000", 0},
        {5, 2, "{Insert}{Delete}{Enter}", 2, true, 13, 0, "00000", 0},   // ignored
        {5, 2, "{Ctrl+F9}", 2, true, 0, 102, "00000", 0},
        {5, 2, "{Ctrl+Alt+F9}{Enter}", 2, true, 13, 0, "00000", 0},     // the magnifier's key, not an end
    };
    // Each case restarts the console with its own keys and refills the list, so marks and the beep
    // count start from nothing.
    for (const auto& c : cases) {
        start(c.keys);
        fill(c.entries);
        // Moving past either end ends the selection with that position and valid false: Down three
        // times from 1 of 3 gives 4, PgDn from 1 of 5 gives 6.
        const console::ListChoice got = m_list.select(c.start, false);
        EXPECT_EQ(got.entry, c.entry) << c.keys;
        EXPECT_EQ(got.valid, c.valid) << c.keys;
        EXPECT_EQ(got.character, c.character) << c.keys;
        EXPECT_EQ(got.extended, c.extended) << c.keys;
        EXPECT_EQ(marks(c.entries), c.marks) << c.keys;
        EXPECT_EQ(count(events(), "BEEP"), c.beeps) << c.keys;
    }
}

TEST_F(MarkedListTest, MarksStayBetweenSelections) {
    start("{Down} {Enter}{Down}{Down}+{Enter}");
    fill(4);
    // The second selection starts again at entry 1 but keeps the mark set in the first, giving
    // 0110.
    EXPECT_EQ(m_list.select(1, true).entry, 2);
    EXPECT_EQ(m_list.select(1, true).entry, 3);
    EXPECT_EQ(marks(4), "0110");
    EXPECT_EQ(m_list.get(2).text, "dois");
    // Positions outside the list, 0 or 5 here, read as an entry with empty text and no mark.
    EXPECT_EQ(m_list.get(0).text, "");
    EXPECT_EQ(m_list.get(5).mark, 0);
}

TEST_F(MarkedListTest, EntriesAreSpokenAsTheyAreReached) {
    start("{Down}+{Down}{Up}{Enter}");
    fill(3);
    // With false the starting entry is not spoken; each entry reached is spoken, and a marked one
    // beeps after it.
    m_list.select(1, false);  // the first entry is not announced
    EXPECT_EQ(events(), "SAY dois\nBEEP\nSAY dois\nSAY tres\nBEEP\nSAY dois\n");
    start("{Enter}");
    fill(3);
    // With true the starting entry is spoken at once.
    m_list.select(3, true);
    EXPECT_EQ(events(), "SAY tres\n");
}

TEST_F(MarkedListTest, RectangleScrollsAndShowsMarksInColour) {
    start("{Down}{Down}+{Down}{Enter}");
    console::setForeColor(7);
    console::setBackColor(0);
    fill(5);  // columns 5..20, rows 3..5: three visible entries
    const console::ListChoice got = m_list.select(1, false);
    EXPECT_EQ(got.entry, 4);
    const console::Screen& s = console::screen();
    EXPECT_EQ(cells(s, 5, 3, 16), "dois            ");
    EXPECT_EQ(cells(s, 5, 4, 16), "tres            ");
    EXPECT_EQ(cells(s, 5, 5, 16), "quatro          ");
    // attrAt counts from 0, one less than the column and row given to cells: dois is plain 0x07,
    // tres is marked 0x02, quatro is current 0x0E.
    EXPECT_EQ(s.attrAt(4, 2), 0x07);  // plain
    EXPECT_EQ(s.attrAt(4, 3), 0x02);  // marked
    EXPECT_EQ(s.attrAt(4, 4), 0x0E);  // current
    // The cursor stays on the current entry, and the colours set before the list are restored
    // afterwards.
    EXPECT_EQ(console::cursorColumn(), 5);
    EXPECT_EQ(console::cursorRow(), 5);
    EXPECT_EQ(console::textAttribute(), 0x07);

    m_list.clearArea();
    for (int r = 3; r <= 5; ++r) EXPECT_EQ(cells(console::screen(), 5, r, 16), std::string(16, ' '));
    // clearArea blanks all three rows and leaves the cursor on the rectangle's first row.
    EXPECT_EQ(console::cursorRow(), 3);
}

}  // namespace
