/*
 * Checks console::Screen, an 80 by 25 grid of characters and attributes, through writes, control
 * bytes, text windows, cursor clamping and clears; each test builds its own Screen, so nothing
 * carries over. Cursor positions are 1-based and, as the clamp test shows, relative to the text
 * window. charAt, attrAt and rowText take a 0-based screen column and row.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

using console::Screen;

namespace {
std::string row(const Screen& s, int r) { return s.rowText(r); }
// Drops trailing blanks; on an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0,
// so the result is empty.
std::string trimmed(const Screen& s, int r) {
    std::string t = s.rowText(r);
    return t.substr(0, t.find_last_not_of(' ') + 1);
}
}  // namespace

// The cursor waits at column 81 after a full row; only the next character wraps, landing at row 2,
// column 1, which is charAt(0, 1).
TEST(Screen, EightyCharactersLeaveTheCursorPastTheEdgeAndTheNextOneWraps) {
    Screen s;
    s.write(std::string(80, 'x'));
    EXPECT_EQ(s.cursorColumn(), 81);
    EXPECT_EQ(s.cursorRow(), 1);
    s.write("y");
    EXPECT_EQ(s.cursorColumn(), 2);
    EXPECT_EQ(s.cursorRow(), 2);
    EXPECT_EQ(s.charAt(0, 1), 'y');
}

TEST(Screen, ControlBytes) {
    Screen s;
    s.write("\b");  // Backspace at column 1 does nothing
    EXPECT_EQ(s.cursorColumn(), 1);
    s.write("ab\tc");  // a tab writes nothing
    EXPECT_EQ(trimmed(s, 0), "abc");
    s.write("\b");
    EXPECT_EQ(trimmed(s, 0), "ab");
    EXPECT_EQ(s.cursorColumn(), 3);
    s.write("\rZ");
    EXPECT_EQ(trimmed(s, 0), "Zb");
    s.write("\nq");  // line feed: next row, column 1
    EXPECT_EQ(s.cursorRow(), 2);
    EXPECT_EQ(trimmed(s, 1), "q");
    int bells = 0;
    s.setBell([&] { ++bells; });
    // Only \a rings the bell; the other two control bytes write nothing and leave the cursor just
    // after q.
    s.write("\a\x01\x1b");
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(s.cursorColumn(), 2);
}

TEST(Screen, BackspacePastTheEdgeBlanksTheLastColumn) {
    Screen s;
    s.write(std::string(80, 'x') + "\b");
    EXPECT_EQ(s.cursorColumn(), 80);
    EXPECT_EQ(s.charAt(79, 0), ' ');
    EXPECT_EQ(s.cursorRow(), 1);
}

// Fills every row with its own letter, then sets a window of columns 11 to 30, rows 6 to 10.
// Window row 5 is screen row 10, the bottom, so the line feed scrolls: inside the window rows 6 to
// 9 take the next row's letters and row 10 turns blank.
TEST(Screen, ScrollingMovesOnlyTheTextWindow) {
    Screen s;
    for (int r = 1; r <= 25; ++r) {
        s.moveCursor(1, r);
        s.write(std::string(80, static_cast<char>('A' + r - 1)));
    }
    s.setTextWindow(11, 6, 30, 10);  // columns 11..30, rows 6..10
    s.moveCursor(1, 5);
    s.setTextAttribute(0x1E);
    s.write("\n");
    for (int r = 0; r < 25; ++r) {
        std::string expected(80, static_cast<char>('A' + r));
        if (r >= 5 && r <= 8) expected.replace(10, 20, std::string(20, static_cast<char>('A' + r + 1)));
        if (r == 9) expected.replace(10, 20, std::string(20, ' '));
        EXPECT_EQ(row(s, r), expected) << "row " << r + 1;
    }
    EXPECT_EQ(s.attrAt(10, 9), 0x1E);   // the new bottom line takes the current attribute
    EXPECT_EQ(s.attrAt(9, 9), 0x0F);    // outside the window nothing changed
    EXPECT_EQ(s.cursorRow(), 5);
    EXPECT_EQ(s.cursorColumn(), 1);
}

// Ten characters into a 4 by 2 window: abcd fills row 3 and efgh row 4, then ij wraps past the
// bottom and scrolls abcd away.
TEST(Screen, WrapInsideAWindowStaysInItsColumns) {
    Screen s;
    s.setTextWindow(5, 3, 8, 4);  // 4 columns, 2 rows
    s.write("abcdefghij");
    EXPECT_EQ(row(s, 2).substr(4, 4), "efgh");
    EXPECT_EQ(row(s, 3).substr(4, 4), "ij  ");
    EXPECT_EQ(row(s, 2).substr(0, 4), "    ");
}

// The window is 38 columns by 19 rows, so positions clamp to 1..38 and 1..19 in window terms.
TEST(Screen, MoveCursorClampsIntoTheWindow) {
    Screen s;
    s.setTextWindow(3, 2, 40, 20);
    struct { int col, row, wantCol, wantRow; } cases[] = {
        {0, 0, 1, 1}, {200, 200, 38, 19}, {-5, 7, 1, 7}, {38, 19, 38, 19},
    };
    for (auto c : cases) {
        s.moveCursor(c.col, c.row);
        EXPECT_EQ(s.cursorColumn(), c.wantCol) << c.col;
        EXPECT_EQ(s.cursorRow(), c.wantRow) << c.row;
    }
}

// 2000 x's fill the screen. clearToLineEnd from column 70 leaves 69 of them, and
// clearLinesFrom(20) blanks rows 20 to 25 and puts the cursor at row 20, column 1. A negative row
// clears from the cursor's row and leaves the cursor there, and clearWindow blanks only the
// window's 10 columns.
TEST(Screen, ClearsUseTheCurrentAttribute) {
    Screen s;
    s.write(std::string(80 * 25, 'x'));
    s.setTextAttribute(0x4F);
    s.moveCursor(70, 3);
    s.clearToLineEnd();
    EXPECT_EQ(trimmed(s, 2), std::string(69, 'x'));
    EXPECT_EQ(s.attrAt(75, 2), 0x4F);
    s.clearLinesFrom(20);
    EXPECT_EQ(trimmed(s, 18), std::string(80, 'x'));
    for (int r = 19; r < 25; ++r) EXPECT_EQ(trimmed(s, r), "") << r;
    EXPECT_EQ(s.cursorRow(), 20);
    EXPECT_EQ(s.cursorColumn(), 1);
    s.moveCursor(1, 10);
    s.clearLinesFrom(-1);
    EXPECT_EQ(trimmed(s, 9), "");
    EXPECT_EQ(s.cursorRow(), 10);
    s.setTextWindow(1, 1, 10, 2);
    s.clearWindow();
    EXPECT_EQ(row(s, 0).substr(0, 12), "          xx");
}

TEST(Screen, SetTextWindowKeepsBoundsOnTheScreen) {
    Screen s;
    // Bounds are clamped to the screen and read back 0-based.
    s.setTextWindow(-3, 0, 500, 99);
    auto w = s.textWindow();
    EXPECT_EQ(w.left, 0);
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.right, 79);
    EXPECT_EQ(w.bottom, 24);
    s.setTextWindow(50, 10, 20, 5);  // reversed: the window shrinks to one cell
    s.write("abc");                   // each character scrolls the one before away
    EXPECT_EQ(s.charAt(49, 9), 'c');
    EXPECT_EQ(s.charAt(50, 9), ' ');
    EXPECT_EQ(s.charAt(49, 10), ' ');
}
