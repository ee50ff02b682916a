/*
 * Tests the console module on a headless backend with a virtual clock, checking its results
 * through the console's own queries. Each test writes its own configuration into a fresh temporary
 * directory, and every configuration location points inside that directory. start gives the
 * console its backend and braille display through factory lambdas and then creates the window,
 * which is when the configuration is read. Shutdown throws ConsoleClosed, so a key script that
 * runs out ends a read instead of the process. TearDown resets the console and clears its setup
 * before it removes the directory.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "console/config.h"
#include "console/video_settings.h"
#include "platform/headless_backend.h"
#include "platform/picture.h"

namespace fs = std::filesystem;

namespace {

// The console ends the program when its key script runs out; in a unit test that is a
// failure of the test, not a hang.
struct ConsoleClosed {};

// A console on the headless backend with a configuration file of the test's own.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp creates the directory and replaces the six X characters in place, so the
        // template must be a writable array and not a string literal.
        char tmpl[] = "/tmp/ludomar-console-XXXXXX";
        m_dir = mkdtemp(tmpl);
        console::setConfigLocations({m_dir + "/Ouvira.ini", m_dir + "/system/Ouvira.ini", m_dir});
        // The clock is reset and made virtual, so delays and scripted waits advance time without
        // sleeping, and elapsed milliseconds can be compared exactly.
        base::clock().reset();
        base::clock().setVirtual(true);
    }
    void TearDown() override {
        // SetUp is undone step by step: the console is reset, its setup is emptied, the clock is
        // reset, and then the directory goes.
        console::resetConsole();
        console::configureConsole({});
        base::clock().reset();
        fs::remove_all(m_dir);
    }
    // The temporary stream truncates and closes at the end of the statement, so the next start
    // reads exactly this text.
    void writeConfig(const std::string& text) { std::ofstream(m_dir + "/Ouvira.ini") << text; }
    // Starts the console with these keys.
    platform::HeadlessBackend& start(std::string_view keys = {},
                                     std::unique_ptr<platform::BrailleDisplay> braille = nullptr) {
        // A script that does not parse fails the test through EXPECT_TRUE, and an empty script
        // takes its place so the test can still run.
        auto script = platform::parseKeyScript(keys);
        EXPECT_TRUE(script.has_value());
        console::ConsoleSetup setup;
        auto backend = std::make_unique<platform::HeadlessBackend>(script.value_or(std::vector<platform::ScriptedKey>{}));
        // A raw pointer is kept before ownership moves into the console, so the test can inspect
        // the backend, for example its title, afterwards.
        m_backend = backend.get();
        // std::function needs a copyable callable and a unique_ptr cannot be copied, so the
        // pointer rides in a shared holder; a second call to makeBackend would get an empty
        // pointer.
        auto holder = std::make_shared<std::unique_ptr<platform::HeadlessBackend>>(std::move(backend));
        setup.makeBackend = [holder](const console::VideoSettings&) -> std::unique_ptr<platform::DisplayBackend> {
            return std::move(*holder);
        };
        // Throwing here unwinds out of whichever console call was waiting for a key.
        setup.onShutdown = [] { throw ConsoleClosed{}; };
        auto brailleHolder = std::make_shared<std::unique_ptr<platform::BrailleDisplay>>(std::move(braille));
        setup.openBraille = [brailleHolder] { return std::move(*brailleHolder); };
        console::configureConsole(std::move(setup));
        console::moveCursor(1, 1);  // creates the window
        return *m_backend;
    }
    // Reads keys until the script runs out and returns every code in order; ConsoleClosed is the
    // normal end, not an error.
    std::vector<int> readAll() {
        std::vector<int> keys;
        try {
            for (;;) keys.push_back(console::readChar());
        } catch (const ConsoleClosed&) {
        }
        return keys;
    }

    std::string m_dir;
    platform::HeadlessBackend* m_backend = nullptr;
};

}  // namespace

// The attribute keeps the background in the high nibble and the foreground in the low one:
// background 1 and foreground 14 give 0x1E, and 4 and 7 give 0x47.
TEST_F(ConsoleTest, ColoursFollowTheSettingsUnlessFixed) {
    writeConfig("[VIDEO]\nCORFUNDO=1\nCORLETRA=14\n");
    start();
    EXPECT_EQ(console::textAttribute(), 0x1E);
    console::setBackColor(4);
    console::setForeColor(7);
    EXPECT_EQ(console::textAttribute(), 0x47);
    // Resetting lets the next start create a new window that reads the rewritten configuration.
    console::resetConsole();

    // This section and key are written in lower case and are still honoured; fixed colours pin the
    // attribute at 0x0F even after the colour setters run.
    writeConfig("[video]\ncoresfixas=sim\n");
    start();
    EXPECT_EQ(console::textAttribute(), 0x0F);
    console::setBackColor(4);
    console::setForeColor(2);
    EXPECT_EQ(console::textAttribute(), 0x0F);
}

// parseColorMap reads up to 16 entries and stops at the first entry that is not a number; the
// places left keep their own index. In "3, 2 ,1,x,9" the x ends the list, so the 9 is dropped and
// entry 3 stays 3. Entries after the sixteenth are ignored, and values out of range are kept as
// given.
TEST_F(ConsoleTest, ABrokenColourTableKeepsItsFirstEntries) {
    struct { const char* value; console::ColorMap expected; } cases[] = {
        {"3, 2 ,1,x,9", {3, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"15,14,13,12,11,10,9,8,7,6,5,4,3,2,1,0,99", {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"-1,20", {-1, 20, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},  // painted black
    };
    for (auto& c : cases) EXPECT_EQ(console::parseColorMap(c.value), c.expected) << c.value;
    // The same rule applies when the table comes from the configuration: "quatro" ends the list,
    // so entry 3 keeps 3.
    writeConfig("[VIDEO]\nTABCORES=3,2,1,quatro\n[BRAILLE]\nMODO=2\n");
    start();
    EXPECT_EQ(console::videoSettings().colorMap[2], 1);
    EXPECT_EQ(console::videoSettings().colorMap[3], 3);
    EXPECT_EQ(console::brailleKeyboardMode(), 2);
}

// Outer blanks are trimmed first; a title still longer than 140 is cut to 140 characters and "..."
// is added, and a title of exactly 140 is left alone.
TEST_F(ConsoleTest, LongTitlesAreCut) {
    start();
    console::setWindowTitle("  " + std::string(150, 't') + "  ");
    EXPECT_EQ(console::windowTitle(), std::string(140, 't') + "...");
    EXPECT_EQ(m_backend->title(), console::windowTitle());
    console::setWindowTitle(std::string(140, 'u'));
    EXPECT_EQ(console::windowTitle(), std::string(140, 'u'));
}

TEST_F(ConsoleTest, AKeyIsNotSwallowedByAFlush) {
    start("ab");
    console::flushKeys();  // nothing is pending yet: the program has not asked for a key
    EXPECT_FALSE(console::keyPressed());
    EXPECT_EQ(console::readChar(), 'a');
    EXPECT_EQ(console::readChar(), 'b');
    EXPECT_THROW(console::readChar(), ConsoleClosed);  // the script ran out
}

// The wait is timed from reading x: 100 ms is not enough, and the key is there once 350 ms have
// passed in all, the sum of the two delays.
TEST_F(ConsoleTest, WaitedKeysArriveDuringADelayAndCutIt) {
    start("x{Wait 300}y");
    EXPECT_EQ(console::readChar(), 'x');
    int64_t read = base::clock().nowMs();
    console::delayMs(100);
    EXPECT_FALSE(console::keyPressed());
    console::delayMs(250);  // the key turns up 300 ms after x was read
    EXPECT_TRUE(console::keyPressed());
    EXPECT_EQ(base::clock().nowMs() - read, 350);
    EXPECT_EQ(console::readChar(), 'y');
}

// An extended key reads as a 0 followed by its code, here 59 for F1, and the reader sleeps the
// full 1500 virtual milliseconds for it.
TEST_F(ConsoleTest, AReaderWaitsForTheScriptedMoment) {
    start("{Wait 1500}{F1}");
    int64_t before = base::clock().nowMs();
    EXPECT_EQ(console::readChar(), 0);
    EXPECT_EQ(console::readChar(), 59);
    EXPECT_EQ(base::clock().nowMs() - before, 1500);
}

// The modifier state belongs to the pending or just-read key: Shift stays reported after Down has
// been read, until Ctrl+F12 becomes pending.
TEST_F(ConsoleTest, ModifiersAreHeldFromPendingUntilRead) {
    start("{Wait 0}{Shift+Down}{Wait 0}{Ctrl+F12}");
    EXPECT_TRUE(console::keyPressed());
    EXPECT_TRUE(console::shiftHeld());
    EXPECT_EQ(console::readChar(), 0);
    EXPECT_EQ(console::readChar(), 80);
    EXPECT_TRUE(console::shiftHeld());  // still the key just read
    EXPECT_TRUE(console::keyPressed());
    EXPECT_TRUE(console::ctrlHeld());
    EXPECT_FALSE(console::shiftHeld());
}

// With braille mode 2, the left and right mouse buttons read as 13 and 27 and the wheel as 0, 80.
// Chord 3-4-5-6 gives no key of its own, and chord 1 then reads as '1'. Chord 4-6 also gives no
// key, and the 1-2 after it reads as 'B'.
TEST_F(ConsoleTest, MouseAndBrailleChordsThroughTheBackend) {
    writeConfig("[BRAILLE]\nMODO=2\n");
    start("{MouseLeft}{MouseRight}{WheelDown}{Chord 3-4-5-6}{Chord 1}{Chord space}"
          "{Chord 4-6}{Chord 1-2}");
    // Number mode lasts until a chord with space.
    EXPECT_EQ(readAll(), (std::vector<int>{13, 27, 0, 80, '1', ' ', 'B'}));
}

// Of 70 pushed keys only 64 stay pending, so the queue holds at most 64. Draining them first lets
// readLine see only the script, and it echoes "ac" on the first row and leaves the cursor on row
// 2.
TEST_F(ConsoleTest, PushKeyAndTheStandardLineReader) {
    start("ab{Backspace}c{Enter}");
    for (int i = 0; i < 70; ++i) console::pushKey('z');
    int pending = 0;
    while (console::keyPressed()) console::readChar(), ++pending;
    EXPECT_EQ(pending, 64);
    EXPECT_EQ(console::readLine(), "ac");
    EXPECT_EQ(console::screen().rowText(0).substr(0, 3), "ac ");
    EXPECT_EQ(console::cursorRow(), 2);
}

// Switching mode costs virtual time: turning it on takes 400 ms and turning it off 200 ms more,
// while setting the current mode again adds nothing.
TEST_F(ConsoleTest, BrailleModeSwitchPlaysItsTones) {
    start();
    int64_t before = base::clock().nowMs();
    console::setBrailleKeyboardMode(1);
    EXPECT_EQ(base::clock().nowMs() - before, 400);  // two tones of 200 ms
    console::setBrailleKeyboardMode(0);
    EXPECT_EQ(base::clock().nowMs() - before, 600);
    console::setBrailleKeyboardMode(0);  // already off: silent
    EXPECT_EQ(base::clock().nowMs() - before, 600);
}

namespace {
// A braille display that remembers what it was shown and has keys to give.
struct FakeBraille : platform::BrailleDisplay {
    // Not owned: it points at the test's local vector, which must outlive the console's use of the
    // display.
    std::vector<std::pair<std::string, int>>* shown;
    std::vector<uint8_t> keys;
    void showRow(std::string_view row, int cursor) override { shown->emplace_back(row, cursor); }
    // The keys are appended and then cleared, so each key is delivered only once.
    void readKeys(std::vector<uint8_t>& out) override {
        out.insert(out.end(), keys.begin(), keys.end());
        keys.clear();
    }
};
}  // namespace

// The shown row is the cursor row padded with blanks to 80 cells, and the cursor goes out as 2 for
// column 3. Its keys then read through the console in order, as 'x', 0, 72.
TEST_F(ConsoleTest, TheBrailleDisplayFollowsTheCursorRowAndGivesKeys) {
    std::vector<std::pair<std::string, int>> shown;
    auto braille = std::make_unique<FakeBraille>();
    braille->shown = &shown;
    braille->keys = {'x', 0, 72};
    start("", std::move(braille));
    console::write("Linha um\r\nLinha dois");
    console::moveCursor(3, 1);
    // Checking for a key is what refreshes the display here; the earlier write and move are seen
    // only through this call.
    EXPECT_TRUE(console::keyPressed());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().first, "Linha um" + std::string(72, ' '));
    EXPECT_EQ(shown.back().second, 2);
    size_t before = shown.size();
    EXPECT_TRUE(console::keyPressed());  // nothing moved: nothing sent again
    EXPECT_EQ(shown.size(), before);
    EXPECT_EQ(console::readChar(), 'x');
    EXPECT_EQ(console::readChar(), 0);
    EXPECT_EQ(console::readChar(), 72);
}

// An empty clipboard pastes as an empty string. A capacity of 4 yields only the first three bytes,
// so one place is held back, and a capacity of 0 gives nullopt rather than an empty string.
TEST_F(ConsoleTest, ClipboardKeepsTextAndPasteRespectsTheCapacity) {
    start();
    EXPECT_EQ(console::pasteFromClipboard(10), std::string());
    EXPECT_TRUE(console::copyToClipboard("a\xE7\xE3o feita"));
    EXPECT_EQ(console::pasteFromClipboard(100), "a\xE7\xE3o feita");
    EXPECT_EQ(console::pasteFromClipboard(4), "a\xE7\xE3");
    EXPECT_EQ(console::pasteFromClipboard(0), std::nullopt);
}

// A valid 2×1 BMP is written under one name and loaded under another spelling, with a backslash
// and a different case. The broken file and the missing file both return false, and the loaded
// picture stays in place.
TEST_F(ConsoleTest, ABadPictureKeepsThePreviousOne) {
    start();
    platform::Picture red{2, 1, {0xFFFF0000, 0xFFFF0000}};
    auto bmp = platform::writeBmp(red);
    // The bytes are written in binary mode, so that none are changed on the way.
    std::ofstream(m_dir + "/Figura.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());
    std::ofstream(m_dir + "/ruim.bmp") << "BM not a picture";
    EXPECT_TRUE(console::loadPicture(m_dir + "\\figura.BMP"));  // a game's spelling of the name
    console::showPicture(10, 20);
    ASSERT_NE(console::picture(), nullptr);
    EXPECT_FALSE(console::loadPicture(m_dir + "/ruim.bmp"));
    EXPECT_FALSE(console::loadPicture(m_dir + "/falta.bmp"));
    ASSERT_NE(console::picture(), nullptr);
    EXPECT_EQ(console::picture()->at(1, 0), 0xFFFF0000u);
    console::removePicture();
    EXPECT_EQ(console::picture(), nullptr);
}
