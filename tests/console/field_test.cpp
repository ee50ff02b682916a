/*
 * Tests editField and the line and number readers built on it, on the fixture's scripted headless
 * console. Each edit starts a console from a key script, edits text at column 5 of row 3, and
 * checks three things: the text, the key that ended the field, and the transcript of what was
 * played or spoken. SetUp places silent recordings under letras, so named sounds show up in the
 * transcript. TearDown puts back the auto-clear and clipboard-key settings that tests change.
 * FIELD_CASES runs each case on a console that has been torn down and set up again.
 */
#include "console/field.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/clock.h"
#include "console/console.h"
#include "console/speech.h"
#include "console_fixture.h"

namespace {

// Fields on a headless console with the silent engine; the transcript tells what the user
// would hear.
class FieldTest : public widget_test::ScriptedConsoleTest {
protected:
    void SetUp() override {
        ScriptedConsoleTest::SetUp();
        // Without these files the named sounds would not appear as SOUND lines in the transcript.
        for (const char* name : {"_DEL", "_APFCPO", "_APICPO", "_CPOAPA", "_FALACI", "_FALDLG", "_VELOC", "_FON97"})
            widget_test::writeRecording(m_dir + "/letras/" + name + ".wav");
        // There is one recording for each digit and for # and X; "1*2" plays dtmf_1, dtmf_X and
        // dtmf_2, so '*' uses the X recording.
        for (char d : std::string("0123456789#X")) widget_test::writeRecording(m_dir + "/letras/dtmf_" + d + ".wav");
    }
    void TearDown() override {
        // These settings reach beyond one test, so the defaults are restored: auto-clear on and
        // clipboard keys mode off.
        console::setFieldAutoClear(true);
        console::setClipboardKeysMode(false);
        ScriptedConsoleTest::TearDown();
    }
    // The transcript without the KEY lines.
    std::string heard() {
        // KEY lines only record the script, so dropping them leaves just the sounds and speech.
        std::istringstream in(transcript());
        std::string line, out;
        while (std::getline(in, line))
            if (!line.starts_with("KEY ")) out += line + "\n";
        return out;
    }
    struct Edited {
        std::string text;
        int key;
    };
    // Returns the edited text together with the key that ended the field; commands switches field
    // commands on, width is the visible cells and max the longest text allowed.
    Edited edit(std::string_view keys, std::string text, bool commands = true, int width = 20, int max = 20) {
        start(keys);
        int key = console::editField(text, 5, 3, commands, width, max);
        return {text, key};
    }
};

// key defaults to 13, since most cases end with Enter.
struct Case {
    const char* keys;
    const char* before;
    const char* after;
    int key = 13;
};

}  // namespace

// Each case runs on a fresh console; a key script that runs out ends the case with a failure.
#define FIELD_CASES(name, commands, ...)                                                        \
    TEST_F(FieldTest, name) {                                                                  \
        for (const Case& c : std::initializer_list<Case>{__VA_ARGS__}) {                       \
            TearDown();                                                                        \
            SetUp();                                                                           \
            Edited r = edit(c.keys, c.before, commands);                                       \
            EXPECT_EQ(r.text, c.after) << c.keys << " on \"" << c.before << "\"";              \
            EXPECT_EQ(r.key, c.key) << c.keys << " on \"" << c.before << "\"";                 \
        }                                                                                      \
    }

// An ending key comes back as its code, and an extended key as its scan code, such as 72 for Up
// and 67 for F9. Ctrl+D cuts from the cursor to the end, turning "abc" into "a" from position 2.
// Ctrl+S cuts what lies before the cursor, Ctrl+Y empties the field and Ctrl+U brings back the
// text before the clear.
FIELD_CASES(EditingKeys, true,
    {"{Enter}", "abc", "abc"},
    {"{Esc}", "abc", "abc", 27},
    {"{Tab}", "abc", "abc", 9},
    {"{Ctrl+Enter}", "", "", 10},
    {"{Ctrl+B}", "", "", 2},
    {"{Up}", "abc", "abc", 72},
    {"{F9}", "abc", "abc", 67},
    {"{Ctrl+F9}", "abc", "abc", 102},
    {"{End}x{Enter}", "abc", "abcx"},
    {"{End}{Backspace}{Enter}", "abc", "ab"},
    {"{Backspace}{Enter}", "abc", "abc"},                       // at the start: a beep
    {"{Delete}{Enter}", "abc", "bc"},
    {"{End}{Delete}{Enter}", "abc", "abc"},                     // a blank goes, nothing shows
    {"{Right}{Right}{Left}{Delete}{Enter}", "abc", "ac"},
    {"{Home}{End}{Home}X{Enter}", "abc", "Xabc"},
    {"{Right}{Ctrl+D}{Enter}", "abc", "a"},
    {"{Right}{Ctrl+S}{Enter}", "abc", "bc"},
    {"{Ctrl+Y}{Enter}", "abc", ""},
    {"{Right}{Ctrl+Y}z{Ctrl+U}{Enter}", "abc", "abc"},
    {"{Right}{Ctrl+A}{Enter}", "abc", "abc"},                   // other control bytes: nothing
    {"{Alt+5}{Enter}", "abc", "abc"});

// Ctrl+Right goes to the start of the next word, where digits and a single sign each count as a
// word of their own. Ctrl+Backspace removes the word under the cursor together with the blank
// after it: from inside "dois", "um dois tres" becomes "um tres".
FIELD_CASES(WordMoves, true,
    {"{Ctrl+Right}X{Enter}", "um dois tres", "um Xdois tres"},
    {"{Ctrl+Right}{Ctrl+Right}X{Enter}", "um dois tres", "um dois Xtres"},
    {"{Ctrl+Right}{Ctrl+Right}{Ctrl+Right}X{Enter}", "um dois", "um doisX"},  // past the end
    {"{Ctrl+Right}X{Enter}", "123abc d", "123Xabc d"},          // digits are a word of their own
    {"{Ctrl+Right}X{Enter}", "a.b c", "aX.b c"},                // one sign, then letters
    {"{End}{Ctrl+Left}X{Enter}", "um dois tres", "um dois Xtres"},
    {"{End}{Ctrl+Left}{Ctrl+Left}X{Enter}", "um dois  tres", "um Xdois  tres"},
    {"{Ctrl+Left}X{Enter}", "  um", "X  um"},
    {"{Ctrl+Right}{Ctrl+Backspace}{Enter}", "um dois tres", "um tres"},
    {"{Ctrl+Right}{Right}{Right}{Ctrl+Backspace}{Enter}", "um dois tres", "um tres"},
    {"{Ctrl+Backspace}{Enter}", "um dois", "dois"});

// Shift with an arrow grows a selection. In the paste case, "ab" is copied, Right drops the
// selection, Shift+Right selects "d" and the paste puts "ab" in its place, giving "abcabef".
FIELD_CASES(SelectionAndClipboard, true,
    {"{Shift+Right}{Shift+Right}{Shift+Right}{Delete}{Enter}", "abcdef", "def"},
    {"{End}{Shift+Left}{Shift+Left}{Delete}{Enter}", "abcdef", "abcd"},
    {"{Shift+Right}{Shift+Right}{Ctrl+Insert}{End}{Shift+Insert}{Enter}", "abcdef", "abcdefab"},
    {"{Shift+Right}{Shift+Right}{Ctrl+C}{End}{Ctrl+V}{Enter}", "abcdef", "abcdefab"},
    // Pasting over a selection replaces it.
    {"{Shift+Right}{Shift+Right}{Ctrl+Insert}{Right}{Shift+Right}{Shift+Insert}{Enter}", "abcdef", "abcabef"},
    // A move without Shift drops the selection.
    {"{Shift+Right}{Shift+Right}{Right}{Delete}{Enter}", "abcdef", "abcef"},
    // Without a selection the whole line is copied, with its line end cut when pasted.
    {"{Ctrl+Insert}{End}{Shift+Insert}{Enter}", "ab", "abab"});

TEST_F(FieldTest, SelectingThreeCharactersCopiesThemAndDeleteRemovesThem) {
    Edited r = edit("{Shift+Right}{Shift+Right}{Shift+Right}{Ctrl+Insert}{Delete}{Enter}", "abcdef");
    EXPECT_EQ(r.text, "def");
    EXPECT_EQ(console::pasteFromClipboard(100).value_or(""), "abc");
}

// Trailing blanks are cut and a CR LF is added, so "ab  " copies as "ab\r\n".
TEST_F(FieldTest, CopyWithoutSelectionTakesTheLineWithItsEnd) {
    edit("{Ctrl+Insert}{Enter}", "ab  ");
    EXPECT_EQ(console::pasteFromClipboard(100).value_or(""), "ab\r\n");
}

// In this mode Ctrl+C and Ctrl+V end the field and return 3 and 22 instead of using the clipboard.
TEST_F(FieldTest, ClipboardKeysModeEndsTheField) {
    console::setClipboardKeysMode(true);
    EXPECT_EQ(edit("{Ctrl+C}", "abc").key, 3);
    TearDown();
    SetUp();
    console::setClipboardKeysMode(true);
    EXPECT_EQ(edit("{Ctrl+V}", "abc").key, 22);
}

// With field commands on, the first typed key replaces "abc"; with them off it is inserted. Both
// runs sound the same.
TEST_F(FieldTest, AutoClearReplacesTheFieldOnlyWithFieldCommands) {
    Edited r = edit("x{Enter}", "abc", true);
    EXPECT_EQ(r.text, "x");
    EXPECT_EQ(heard(), "CLICK\nCLICK\nSOUND _120\n");

    TearDown();
    SetUp();
    r = edit("x{Enter}", "abc", false);
    EXPECT_EQ(r.text, "xabc");
    EXPECT_EQ(heard(), "CLICK\nCLICK\nSOUND _120\n");

    // Only the first key, and only when something lies under the cursor or after it.
    TearDown();
    SetUp();
    // Nothing lies at or after the cursor at the end, so x is added and nothing is cleared.
    EXPECT_EQ(edit("{End}x{Enter}", "abc").text, "abcx");
    TearDown();
    SetUp();
    r = edit("xy{Enter}", "", true);
    EXPECT_EQ(r.text, "xy");
    EXPECT_EQ(heard(), "SOUND _120\nSOUND _121\n");

    TearDown();
    SetUp();
    // With auto-clear off, x is inserted and the two clicks heard before are gone.
    console::setFieldAutoClear(false);
    r = edit("x{Enter}", "abc", true);
    EXPECT_EQ(r.text, "xabc");
    EXPECT_EQ(heard(), "SOUND _120\n");
}

// At Home, typing X into the full field pushes the last character out, so "abcde" becomes "Xabcd".
TEST_F(FieldTest, AFullFieldRefusesTypingAtItsEnd) {
    // In a five-character field the end is position 6: nothing fits there.
    start("{End}x{Home}X{Enter}");
    std::string text = "abcde";
    EXPECT_EQ(console::editField(text, 1, 1, true, 5, 5), 13);
    EXPECT_EQ(text, "Xabcd");
    EXPECT_EQ(heard(), "BEEP\nSOUND _88\n");
}

TEST_F(FieldTest, DeletionsAreAnnounced) {
    edit("{End}{Backspace}{Home}{Backspace}{Delete}{Enter}", "abc");
    EXPECT_EQ(heard(), "SOUND _DEL\nSOUND _99\nBEEP\nSOUND _DEL\nSOUND _97\n");
}

TEST_F(FieldTest, FieldCommandsSpeakWhatTheyDid) {
    edit("{Right}{Ctrl+D}{Ctrl+S}{Ctrl+Y}{Ctrl+U}{Enter}", "abc");
    EXPECT_EQ(heard(), "SOUND _97\nSOUND _APFCPO\nSOUND _APICPO\nSOUND _CPOAPA\nBEEP\nBEEP\nBEEP\n");
}

TEST_F(FieldTest, WithoutFieldCommandsTheirKeysOnlyClick) {
    Edited r = edit("{Ctrl+Y}{Ctrl+D}{Enter}", "abc", false);
    EXPECT_EQ(r.text, "abc");
    EXPECT_EQ(heard(), "CLICK\nCLICK\n");
}

// Each arrow speaks a character, and Left at the start beeps instead.
TEST_F(FieldTest, ArrowsSpeakTheCharacterPassedOrReached) {
    edit("{Right}{Right}{Left}{Left}{Left}{Enter}", "ab");
    EXPECT_EQ(heard(), "SOUND _97\nSOUND _98\nSOUND _98\nSOUND _97\nBEEP\n");
}

TEST_F(FieldTest, WordMovesClickWithinTheTextAndBeepAtItsEnds) {
    edit("{Ctrl+Right}{Ctrl+Right}{Ctrl+Left}{Ctrl+Left}{Ctrl+Left}{Enter}", "um dois");
    EXPECT_EQ(heard(), "CLICK\nBEEP\nCLICK\nCLICK\nBEEP\n");
}

// F1 moves word by word: "casa" is said, "RJ" is played letter by letter, "-12" is said as two
// spoken parts and "?" plays its sound. The fifth F1 beeps at the end.
TEST_F(FieldTest, F1ReadsWordByWordAndSpellsWhatCannotBeSaid) {
    edit("{F1}{F1}{F1}{F1}{F1}{Enter}", "casa RJ -12 ?");
    EXPECT_EQ(heard(),
              "SAY casa\nSPEAK casa\n"
              "SOUND _82\nSOUND _74\n"
              "SAY -12\nSPEAK MENOS\nSPEAK doze\n"
              "SOUND _63\n"
              "BEEP\n");
}

// F4 switches the echo of typed keys: a goes silent and b is heard again.
TEST_F(FieldTest, TypingEchoFollowsF4) {
    edit("{F4}a{F4}b{Enter}", "");
    EXPECT_EQ(heard(), "SOUND _FALDLG\nSOUND _FALACI\nSOUND _98\n");
}

// After End on "abc" the position is 4, one past the last character and counted from 1.
TEST_F(FieldTest, CtrlKSaysThePosition) {
    edit("{End}{Ctrl+K}{Enter}", "abc");
    std::string h = heard();
    EXPECT_TRUE(h.starts_with("SAY 4\n")) << h;
}

// The ten characters end past the four visible cells, and lastFieldPosition is 11, one past the
// end counted from 1.
TEST_F(FieldTest, TheFieldShowsItsVisiblePartAndScrolls) {
    start("{End}{Enter}");
    std::string text = "abcdefghij";
    console::editField(text, 3, 2, true, 4, 20);
    // While editing the end was visible; at the end the field shows its start again.
    EXPECT_EQ(console::screen().rowText(1).substr(0, 10), "  abcd    ");
    EXPECT_EQ(console::lastFieldPosition(), 11);
    // Echoes ran without waiting while the field was open; afterwards sounds wait again.
    EXPECT_FALSE(console::waveAsynchronous());
}

// Esc gives an empty string and blanks what was typed after "Nome: ", then moves the cursor to
// column 1 of the next row.
TEST_F(FieldTest, ReadLineEditedEndedByEscGivesNothingAndBlanksTheLine) {
    start("abc{Esc}");
    console::moveCursor(1, 5);
    console::write("Nome: ");
    EXPECT_EQ(console::readLineEdited(), "");
    EXPECT_EQ(console::screen().rowText(4).substr(0, 12), "Nome:       ");
    EXPECT_EQ(console::cursorRow(), 6);
    EXPECT_EQ(console::cursorColumn(), 1);
}

TEST_F(FieldTest, ReadLineEditedGivesTheLineWithoutTrailingBlanks) {
    start("abc  {Enter}");
    console::moveCursor(1, 5);
    EXPECT_EQ(console::readLineEdited(), "abc");
    EXPECT_EQ(console::cursorRow(), 6);
}

// A blank or all-space line keeps the value it had; blanks around a number such as "  -5 " are
// accepted.
TEST_F(FieldTest, ReadNumberEditedKeepsTheValueOfABlankLine) {
    struct { const char* keys; int before; int after; } cases[] = {
        {"42{Enter}", 7, 42}, {"  -5 {Enter}", 7, -5}, {"{Enter}", 7, 7}, {"   {Enter}", 7, 7}};
    for (auto& c : cases) {
        TearDown();
        SetUp();
        start(c.keys);
        int value = c.before;
        console::readNumberEdited(value);
        EXPECT_EQ(value, c.after) << c.keys;
    }
}

TEST_F(FieldTest, FieldToEdgeReachesTheWindowsRightEdge) {
    start("{End}{Enter}");
    std::string text(100, 'x');
    console::editFieldToEdge(text, 71, 1, true, 200);
    // Visible width 79 - 71 = 8: the ninth cell stays blank.
    EXPECT_EQ(console::screen().rowText(0).substr(70), std::string(8, 'x') + "  ");
}

TEST_F(FieldTest, UtilityKeysSpeakWithoutTouchingTheText) {
    struct { const char* keys; const char* text; const char* heard; } cases[] = {
        {"{Ctrl+F1}{Enter}", "um dois  ", "SAY um dois\nSPEAK um dois\n"},
        {"{F12}{Enter}", "  (-.)", "BEEP\n"},                 // nothing left to open
        {"{Right}{Right}{Right}{F12}{Enter}", "  (-.{", "SOUND _32\nSOUND _32\nSOUND _40\nBEEP\n"},
        {"{Ctrl+\\}{Enter}", "", ""},
        {"{End}{Ctrl+\\}{Enter}", "1*2", "SOUND dtmf_1\nSOUND dtmf_X\nSOUND dtmf_2\n"},
    };
    for (auto& c : cases) {
        TearDown();
        SetUp();
        Edited r = edit(c.keys, c.text);
        EXPECT_EQ(heard(), c.heard) << c.keys;
        // The expected text is the input with its trailing blanks removed, so "um dois  " is
        // expected back as "um dois".
        EXPECT_EQ(r.text, std::string(c.text).substr(0, std::string(c.text).find_last_not_of(' ') + 1)) << c.keys;
    }
}

// Ctrl+F4 followed by a digit sets the speed level; Esc leaves the level read from the settings,
// which is 3 here.
TEST_F(FieldTest, CtrlF4ChangesTheSpeedLevel) {
    Edited r = edit("{Ctrl+F4}5{Enter}", "abc");
    EXPECT_EQ(r.text, "abc");
    EXPECT_EQ(console::speedLevel(), 5);
    EXPECT_TRUE(heard().starts_with("SOUND _VELOC\n"));
    TearDown();
    SetUp();
    edit("{Ctrl+F4}{Esc}{Enter}", "abc");
    EXPECT_EQ(console::speedLevel(), 3);  // the level of the settings, as before
}

// With break handling off, Alt+Right is not treated as a break: it plays a sound of its own and
// the field goes on, and Alt+F1 then ends the field with 104.
TEST_F(FieldTest, AltKeysWithBreakHandlingOff) {
    start("{Alt+Right}{Right}{Alt+F1}");
    console::setBreakHandling(false);
    std::string text = "ab";
    EXPECT_EQ(console::editField(text, 1, 1, true, 10, 10), 104);
    EXPECT_EQ(heard(), "SOUND _FON97\nSOUND _98\n");
}

// An 80-cell field on row 25 leaves the last cell blank and the row above untouched, yet all 80
// characters of the text are kept.
TEST_F(FieldTest, AFieldOnTheLastRowNeverScrollsTheScreen) {
    start("{End}{Enter}");
    console::moveCursor(1, 24);
    console::write("acima");
    std::string text(80, 'x');
    console::editField(text, 1, 25, true, 80, 80);
    EXPECT_EQ(console::screen().rowText(23).substr(0, 5), "acima");
    EXPECT_EQ(console::screen().rowText(24), std::string(79, 'x') + " ");
    EXPECT_EQ(text, std::string(80, 'x'));
}
