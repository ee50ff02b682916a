/*
 * Checks console::Menu and console::readOptionKey by loading a key script with start, building a
 * widget, and comparing what select returns, the chosen text, the BEEP, SAY and SOUND events, and
 * the screens captured in m_seen. Case tables run several scripts in one test, and each script
 * begins with its own start call before any menu is built. Besides the choices, the tests check
 * that the box is shifted onto the 80 by 25 screen and that long lists scroll. They also check
 * that every character, attribute and the cursor come back as they were, even when the script runs
 * out and select throws ConsoleClosed.
 */
#include "console/menu.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"
#include "console_fixture.h"

namespace {

using widget_test::ConsoleClosed;

class MenuTest : public widget_test::ScriptedConsoleTest {
protected:
    // Loads the keys and builds a menu 12 columns wide at the given column and row, with the item
    // count as its last argument. Each item gets an empty sound name, so its text is what gets
    // spoken, and run returns the number select gives back.
    int run(std::string_view keys, std::initializer_list<const char*> items, int column = 10, int row = 5) {
        start(keys);
        console::Menu menu(column, row, 12, 1, static_cast<int>(items.size()));
        for (const char* item : items) menu.add("", item);
        const int chosen = menu.select();
        // Read here because the menu is destroyed when run returns; an Esc case leaves it empty.
        m_choiceText = menu.choiceText();
        return chosen;
    }
    std::string m_choiceText;
};

TEST_F(MenuTest, ArrowKeysMoveWithinTheItemsAndBeepAtTheEdges) {
    // Each case holds the keys, the number select returns (1-based, 0 on Esc), the text of the
    // choice and the BEEPs heard. Moving past an end beeps and stays put: three Downs from Um
    // reach Tres after two, so the third beeps once. With three items PgDn and PgUp also land on
    // the ends but beep, while Home, End and the Ctrl+Pg keys reach them silently.
    struct { const char* keys; int choice; const char* text; int beeps; } cases[] = {
        {"{Enter}", 1, "Um", 0},
        {"{Up}{Enter}", 1, "Um", 1},
        {"{End}{Enter}", 3, "Tres", 0},
        {"{Esc}", 0, "", 0},
        {"{End}{Esc}", 0, "", 0},
        {"{Down}{Down}{Down}{Enter}", 3, "Tres", 1},
        {"{PgDn}{Enter}", 3, "Tres", 1},
        {"{End}{PgUp}{Enter}", 1, "Um", 1},
        {"{End}{Home}{Enter}", 1, "Um", 0},
        {"{Ctrl+PgDn}{Enter}", 3, "Tres", 0},
        {"{End}{Ctrl+PgUp}{Enter}", 1, "Um", 0},
        {"{Down}{Right}{Left}{F2}{Enter}", 2, "Dois", 0},  // other extended keys do nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.keys, {"Um", "Dois", "Tres"}), c.choice) << c.keys;
        EXPECT_EQ(m_choiceText, c.text) << c.keys;
        EXPECT_EQ(count(events(), "BEEP"), c.beeps) << c.keys;
    }
}

TEST_F(MenuTest, FirstLetterSearchesForwardWithoutWrapping) {
    // Each case holds the keys, the number chosen and the BEEPs. A letter moves to the next item
    // after the current one whose first non-blank character matches it in upper case; with no
    // match the cursor goes to the last item and beeps.
    struct { const char* keys; int choice; int beeps; } cases[] = {
        {"A{Enter}", 2, 0},        // from item 1 to the next A
        {"a{Enter}", 2, 0},        // upper-case comparison
        {"AA{Enter}", 3, 1},       // from item 2 nothing further: past the end, last item, beep
        {"{End}A{Enter}", 3, 1},   // no wrap-around to the top
        {"s{Enter}", 3, 0},
        {"X{Enter}", 3, 1},        // nothing found runs past the end too
        {"!{Enter}", 1, 0},        // punctuation and blanks do not search
        {" {Enter}", 1, 0},
        {"{Ctrl+A}{Enter}", 3, 1}, // control codes search (and find nothing here)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.keys, {"Abrir", "Apagar", "Sair"}), c.choice) << c.keys;
        EXPECT_EQ(count(events(), "BEEP"), c.beeps) << c.keys;
    }
    EXPECT_EQ(run("S{Enter}", {"  Abrir", "   Sair"}), 2);  // leading blanks are skipped
    // Digits search like letters, unlike the punctuation and blank cases above.
    EXPECT_EQ(run("2{Enter}", {"1 um", "2 dois"}), 2);
}

TEST_F(MenuTest, EachItemIsAnnouncedAsTheCursorReachesIt) {
    // The keys walk the four items in order; SOUND names are recordings and SAY lines are spoken
    // text. An item with a letter before the bar plays _ plus that character's decimal code, _120
    // for x, and then its recording. Ctrl+Q says the position as 2 de 4, and Right spells the
    // item's text one character at a time, _76 for L.
    start("{Down}{Ctrl+Q}{Down}{Right}{Down}{Enter}");
    console::Menu menu(1, 1, 10, 1, 4);
    menu.add("", "Abrir");        // no sound: the text is spoken
    menu.add("abrir", "Outro");   // a recording of its own
    menu.add("x|abrir", "Letra"); // a letter and a recording
    menu.add("x|nada", "Falar");  // no such recording: the text again
    EXPECT_EQ(menu.select(), 4);
    EXPECT_EQ(events(),
              "SAY Abrir\n"
              "SOUND abrir\n"
              "SAY 2 de 4\n"
              "SOUND abrir\n"  // Ctrl+Q moves nothing; the item is announced again
              "SOUND _120\nSOUND abrir\n"
              "SOUND _76\nSOUND _101\nSOUND _116\nSOUND _114\nSOUND _97\n"  // Right spells
              "SAY Falar\n");
}

// A menu with no items: Down and Enter give two beeps in all, and select returns 0 with empty
// text, as Esc would.
TEST_F(MenuTest, EmptyMenuBeepsAndGivesNothing) {
    start("{Down}{Enter}");
    console::Menu menu(1, 1, 10, 1, 1);
    EXPECT_EQ(menu.select(), 0);
    EXPECT_EQ(menu.choiceText(), "");
    EXPECT_EQ(count(events(), "BEEP"), 2);
}

TEST_F(MenuTest, BoxIsMovedToFitOnTheScreen) {
    // Each case holds the requested column, row, width and height, then where the box's first row
    // must appear. A box running past column 80 or row 25 is shifted back: column 75 with width 10
    // becomes 70, spanning 70 to 79, and row 24 with height 3 becomes 23, ending at row 25.
    struct { int column, row, width, height; int atColumn, atRow; } cases[] = {
        {75, 5, 10, 2, 70, 5},   // column + width past 80
        {1, 24, 5, 3, 1, 23},    // row + height past 25
        {1, 3, 5, 30, 1, 1},     // taller than the screen: from the top
        {71, 25, 10, 1, 70, 25},
    };
    for (const auto& c : cases) {
        start("{Enter}");
        console::Menu menu(c.column, c.row, c.width, 1, c.height);
        menu.add("", "Item");
        menu.add("", "Outro");
        menu.select();
        ASSERT_FALSE(m_seen.empty());
        // The first captured screen shows item 1 as current, so its row starts with Item padded
        // with blanks to the box width.
        const console::Screen& s = m_seen.front();
        EXPECT_EQ(widget_test::ScriptedConsoleTest::cells(s, c.atColumn, c.atRow, c.width),
                  std::string("Item") + std::string(c.width - 4, ' '))
            << c.column << "," << c.row;
        EXPECT_EQ(s.attrAt(c.atColumn - 1, c.atRow - 1), 0x1E) << c.column << "," << c.row;  // current: 14 on 1
    }
}

// Runs once ending with Enter and once with Esc. The screen is filled with letters in colour 7 on
// 2, with one word in 12. Afterwards every character and attribute, the cursor at 5,9 and the text
// attribute must match what was there before the menu.
TEST_F(MenuTest, ScreenUnderTheBoxComesBackWithItsColours) {
    for (const char* keys : {"{End}{Enter}", "{Esc}"}) {
        start(keys);
        console::setBackColor(2);
        console::setForeColor(7);
        for (int r = 1; r <= 25; ++r) {
            console::moveCursor(1, r);
            console::write(std::string(80, static_cast<char>('a' + r % 26)));
        }
        console::setForeColor(12);
        console::moveCursor(30, 7);
        console::write("colorido");
        console::moveCursor(5, 9);
        const console::Screen before = console::screen();

        console::Menu menu(28, 6, 8, 4, 3);
        menu.add("", "Um");
        menu.add("", "Dois");
        menu.add("", "Tres");
        menu.add("", "Quatro");  // one more than the box's height
        menu.select();

        const console::Screen& during = m_seen.front();
        EXPECT_EQ(widget_test::ScriptedConsoleTest::cells(during, 28, 9, 8), "Quatro  ") << keys;
        const console::Screen& after = console::screen();
        for (int r = 0; r < 25; ++r) {
            EXPECT_EQ(after.rowText(r), before.rowText(r)) << keys << " row " << r + 1;
            for (int col = 0; col < 80; ++col)
                ASSERT_EQ(after.attrAt(col, r), before.attrAt(col, r)) << keys << " " << col + 1 << "," << r + 1;
        }
        EXPECT_EQ(console::cursorColumn(), 5);
        EXPECT_EQ(console::cursorRow(), 9);
        // 0x2C is background 2 in the high nibble and foreground 12 in the low one, the colours
        // set before the menu.
        EXPECT_EQ(console::textAttribute(), 0x2C) << keys;
    }
}

// Thirty items in a box 6 rows tall from row 20: after End the last screen shows items 25 to 30 on
// rows 20 to 25, with the chosen one on the bottom row.
TEST_F(MenuTest, LongMenuScrollsAtTheBottomRow) {
    start("{End}{Enter}");
    console::Menu menu(1, 20, 10, 1, 6);
    for (int n = 1; n <= 30; ++n) menu.add("", "Item " + std::to_string(n));
    EXPECT_EQ(menu.select(), 30);
    const console::Screen& s = m_seen.back();
    EXPECT_EQ(widget_test::ScriptedConsoleTest::cells(s, 1, 25, 10), "Item 30   ");
    EXPECT_EQ(widget_test::ScriptedConsoleTest::cells(s, 1, 20, 10), "Item 25   ");
}

TEST_F(MenuTest, ScreenComesBackWhenTheWindowClosesDuringTheMenu) {
    // An empty script makes select throw ConsoleClosed; the text written before the menu must
    // still be on row 1.
    start("");
    console::moveCursor(1, 1);
    console::write("abcdefghij");
    console::Menu menu(1, 1, 10, 1, 1);
    menu.add("", "Item");
    EXPECT_THROW(menu.select(), ConsoleClosed);
    EXPECT_EQ(console::screen().rowText(0).substr(0, 10), "abcdefghij");
}

TEST_F(MenuTest, ReadOptionKeyTakesAPlainKeyOrOffersAMenu) {
    // Each case holds the keys, the allowed keys and the result. A plain key returns its
    // upper-case code even when it is not allowed. Down opens a menu of the allowed keys with the
    // first one current, so Down Down Enter picks N, Esc gives 27 and the control key 2 returns 2.
    struct { const char* keys; const char* allowed; int result; } cases[] = {
        {"s", "SN", 'S'},
        {"x", "SN", 'X'},                   // any plain key, upper-cased
        {"{Down}{Down}{Enter}", "SN", 'N'},
        {"{Down}{Enter}", "SN", 'S'},
        {"{Down}{Esc}", "SN", 27},
        {"{Down}{End}{Enter}", "SN\x02", 2},
    };
    for (const auto& c : cases) {
        start(c.keys);
        EXPECT_EQ(console::readOptionKey(c.allowed), c.result) << c.keys;
    }
}

TEST_F(MenuTest, ReadOptionKeyMenuShowsTheKeysUnderTheCursor) {
    // The prompt sits on row 24, so the three-line menu needs rows 22 to 24 at column 11, just
    // after the 10-character prompt. The prompt is scrolled up to row 22, where the answer N is
    // then written.
    start("{Down}{Down}{Enter}");
    console::moveCursor(1, 24);
    console::write("Resposta: ");
    EXPECT_EQ(console::readOptionKey("SN\x02"), 'N');
    // Made room at the bottom first; the control key shows by name.
    const console::Screen& s = m_seen.back();
    EXPECT_EQ(widget_test::ScriptedConsoleTest::cells(s, 11, 22, 6), "S     ");
    EXPECT_EQ(widget_test::ScriptedConsoleTest::cells(s, 11, 24, 6), "Ctrl-B");
    EXPECT_EQ(console::screen().rowText(21).substr(0, 12), "Resposta: N ");
}

}  // namespace
