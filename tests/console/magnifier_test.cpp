/*
 * Tests how the magnifier's settings are parsed and which magnified line the console publishes
 * while a field or a menu runs. The fixture restarts the console with a Recorder backend that
 * wraps the headless backend and, at each key read, stores a copy of console::magnifiedLine()
 * whenever it differs from the last one stored. Settings go into the ini file before the console
 * starts, and TearDown clears the global settings afterwards.
 */
#include "console/magnifier.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "console/field.h"
#include "console/menu.h"
#include "console_fixture.h"

namespace {

// Empty, blank and 0 give 0, off; 1 to 10 are taken even with spaces around them; 11, negatives,
// trailing letters and a number too large for an int all give 3.
TEST(MagnificationFactor, EmptyIsOffAndAnythingUnreadableOrOutOfRangeIsThree) {
    struct {
        const char* value;
        int factor;
    } cases[] = {{"", 0}, {"  ", 0}, {"0", 0}, {"5", 5}, {" 10 ", 10}, {"1", 1},
                 {"x", 3}, {"11", 3}, {"-1", 3}, {"5x", 3}, {"99999999999", 3}};
    for (auto c : cases) EXPECT_EQ(console::parseMagnificationFactor(c.value), c.factor) << '"' << c.value << '"';
}

// The second argument is returned for empty, unreadable or outside 0 to 15; a leading space is
// still read.
TEST(MagnifiedColor, DefaultReplacesEmptyUnreadableAndOutOfRange) {
    struct {
        const char* value;
        int color;
    } cases[] = {{"", 6}, {"x", 6}, {"16", 6}, {"-1", 6}, {"0", 0}, {"15", 15}, {" 9", 9}};
    for (auto c : cases) EXPECT_EQ(console::parseMagnifiedColor(c.value, 6), c.color) << '"' << c.value << '"';
}

// The widgets on a scripted console, with each different magnified line seen at key reads.
class MagnifiedLineTest : public widget_test::ScriptedConsoleTest {
protected:
    void TearDown() override {
        // The settings are global to the console, so they are reset here before the next test
        // reads its own file.
        console::setMagnifierSettings({});
        ScriptedConsoleTest::TearDown();
    }
    // Appends, so several calls add up; every test calls it before startRecording, which is when
    // the file is read.
    void withSettings(const char* lines) { std::ofstream(m_dir + "/Ouvira.ini", std::ios::app) << lines; }
    // Starts the console as the fixture does, but records the magnified line at key reads.
    void startRecording(std::string_view keys) {
        // The fixture's console is shut down first so that this one, with the recorder, replaces
        // it.
        shutDown();
        m_lines.clear();
        auto script = platform::parseKeyScript(keys);
        ASSERT_TRUE(script.has_value()) << keys;
        // The backend sits in a shared_ptr so that the copyable lambda can move the unique_ptr out
        // on its first call; a second call would hand back an empty pointer.
        auto backend = std::make_shared<std::unique_ptr<platform::DisplayBackend>>(
            std::make_unique<Recorder>(std::make_unique<platform::HeadlessBackend>(*script), &m_lines));
        console::ConsoleSetup setup;
        setup.audio = m_audio.get();
        setup.makeBackend = [backend](const console::VideoSettings&) { return std::move(*backend); };
        // Throwing lets a test end the console's loop by unwinding out of it.
        setup.onShutdown = [] { throw widget_test::ConsoleClosed{}; };
        console::configureConsole(std::move(setup));
        console::speechStartup();
        console::speechInit(0, m_dir + "/sons");
    }

    class Recorder final : public platform::DisplayBackend {
    public:
        Recorder(std::unique_ptr<platform::HeadlessBackend> inner,
                 std::vector<std::optional<platform::MagnifiedLine>>* lines)
            : m_inner(std::move(inner)), m_lines(lines) {}
        void poll(const platform::PollContext& c, std::vector<platform::InputEvent>& out) override {
            m_inner->poll(c, out);
        }
        void waitForEvents(const platform::PollContext& c, int ms) override { m_inner->waitForEvents(c, ms); }
        void keyRead() override {
            // An extended key is read as two bytes with nothing drawn between them: one entry.
            const platform::MagnifiedLine* line = console::magnifiedLine();
            auto now = line ? std::optional(*line) : std::nullopt;
            // Only a change is stored, so a line that stays the same over several key reads gives
            // one entry.
            if (m_lines->empty() || m_lines->back() != now) m_lines->push_back(now);
            m_inner->keyRead();
        }
        void present(const platform::ScreenView& v, uint32_t dirty) override { m_inner->present(v, dirty); }
        // toggles is static and counts across recorders; a test reads it only after resetting it.
        void toggleMagnifier() override { ++toggles; }
        std::string_view name() const override { return "headless"; }
        static inline int toggles = 0;

    private:
        std::unique_ptr<platform::HeadlessBackend> m_inner;
        std::vector<std::optional<platform::MagnifiedLine>>* m_lines;
    };

    std::vector<std::optional<platform::MagnifiedLine>> m_lines;
};

TEST_F(MagnifiedLineTest, SettingsAreReadWhenSpeechStarts) {
    withSettings("[BAIXAVISAO]\nAMPLIACAO=4\nCORLETRA=15\nCORFUNDO=x\nCORCURSOR=12\n");
    startRecording("");
    const console::MagnifierSettings& s = console::magnifierSettings();
    EXPECT_EQ(s.factor, 4);
    EXPECT_EQ(s.textColor, 15);
    EXPECT_EQ(s.backColor, 6);  // unreadable: the default
    EXPECT_EQ(s.cursorColor, 12);
}

TEST_F(MagnifiedLineTest, AFieldShowsItsTextWhileEditedAndTakesItAwayAtTheEnd) {
    withSettings("[BAIXAVISAO]\nAMPLIACAO=4\n");
    startRecording("{Right}{Right}{Enter}");
    std::string text = "abc";
    console::editField(text, 5, 3, true, 30, 30);
    ASSERT_EQ(m_lines.size(), 3u);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        ASSERT_TRUE(m_lines[i].has_value()) << i;
        EXPECT_EQ(m_lines[i]->factor, 4);
        // 14, 6 and 3 come with only the factor set, so they are the colours used when the file
        // does not give them; the cursor moves 0, 1, 2 with the two Right presses.
        EXPECT_EQ(m_lines[i]->textColor, 14);
        EXPECT_EQ(m_lines[i]->backColor, 6);
        EXPECT_EQ(m_lines[i]->cursorColor, 3);
        // 80 / 4 characters of the padded field from the first.
        EXPECT_EQ(m_lines[i]->text, "abc" + std::string(17, ' '));
        EXPECT_EQ(m_lines[i]->cursor, static_cast<int>(i));
    }
    // Once the field returns, the console publishes no magnified line.
    EXPECT_EQ(console::magnifiedLine(), nullptr);
}

TEST_F(MagnifiedLineTest, TheLineFollowsTheCursorThroughALongField) {
    // Factor 8 leaves 80 / 8 = 10 characters on the line.
    withSettings("[BAIXAVISAO]\nAMPLIACAO=8\n");  // 10 characters at a time
    startRecording("{End}{Home}{Enter}");
    std::string text = "0123456789abcdefghij";
    console::editField(text, 1, 3, true, 40, 40);
    ASSERT_EQ(m_lines.size(), 3u);
    EXPECT_EQ(m_lines[0]->text, "0123456789");
    EXPECT_EQ(m_lines[0]->cursor, 0);
    // End puts the cursor at 21, just after the text: the line starts at 21 − 10.
    EXPECT_EQ(m_lines[1]->text, "abcdefghij");
    EXPECT_EQ(m_lines[1]->cursor, -1);
    // Home: back to the start.
    EXPECT_EQ(m_lines[2]->text, "0123456789");
    EXPECT_EQ(m_lines[2]->cursor, 0);
}

TEST_F(MagnifiedLineTest, OffShowsNothing) {
    startRecording("x{Enter}");
    std::string text;
    console::editField(text, 5, 3, true, 10, 10);
    // Without the setting the factor is 0, and the single key read records no line at all.
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_FALSE(m_lines[0].has_value());
}

TEST_F(MagnifiedLineTest, AMenuShowsTheCurrentItemUntilItCloses) {
    withSettings("[BAIXAVISAO]\nAMPLIACAO=2\n");
    startRecording("{Down}{Enter}");
    console::Menu menu(10, 5, 12, 1, 2);
    menu.add("", "Abrir");
    menu.add("", "Sair");
    // select returns the chosen item counted from 1; the line shows the current item's text, and
    // after Down the cursor is at its start.
    EXPECT_EQ(menu.select(), 2);
    ASSERT_EQ(m_lines.size(), 2u);
    EXPECT_EQ(m_lines[0]->text, "Abrir");
    EXPECT_EQ(m_lines[1]->text, "Sair");
    EXPECT_EQ(m_lines[1]->cursor, 0);
    EXPECT_EQ(console::magnifiedLine(), nullptr);
}

TEST_F(MagnifiedLineTest, AltCtrlF9AsksTheBackendForItsMagnifierInMenusAndFields) {
    Recorder::toggles = 0;
    startRecording("{Ctrl+Alt+F9}{Enter}{Ctrl+Alt+F9}{Enter}");
    console::Menu menu(10, 5, 12, 1, 1);
    menu.add("", "Abrir");
    EXPECT_EQ(menu.select(), 1);
    std::string text = "abc";
    EXPECT_EQ(console::editField(text, 5, 3, true, 10, 10), 13);  // the field goes on
    // Ctrl+Alt+F9 only calls the backend's toggleMagnifier: the menu still ends with Enter on item
    // 1, and the field returns Enter's 13.
    EXPECT_EQ(Recorder::toggles, 2);
}

}  // namespace
