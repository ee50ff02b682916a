// The program ending early from deep inside its waits: the owners of unsaved work are asked
// once, while the screen is still what the user saw, and the end then unwinds to the top as
// console::ProgramEnding, every widget putting its screen back on the way.

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/form.h"
#include "console/menu.h"
#include "console_fixture.h"
#include "platform/ending_signals.h"

namespace {

class EndingTest : public widget_test::ScriptedConsoleTest {
protected:
    void SetUp() override {
        ScriptedConsoleTest::SetUp();
        m_programEnds = true;
    }
    void TearDown() override {
        console::setWriteTap({});
        ScriptedConsoleTest::TearDown();
    }
    static std::string rowsFrom(int first) {
        std::string out;
        for (int r = first - 1; r < console::kRows; ++r) out += console::screen().rowText(r) + "\n";
        return out;
    }
};

// Waits for a key as it goes away, as careless cleanup might: while the program unwinds, the
// wait must neither throw again nor hang.
struct WaitsAsItGoes {
    uint8_t* key;
    ~WaitsAsItGoes() {
        console::delayMs(20);
        *key = console::readChar();
    }
};

TEST_F(EndingTest, AnEndInsideAMenuInsideAFormAsksTheOwnersOnceAndUnwindsWithItsStatus) {
    // A form whose second field opens a menu from F9; the end comes while the menu waits.
    struct {
        const char* reason;
        int signal;  // raised as the menu opens; 0: the key script runs out instead
        int status;
    } cases[] = {
        {"the key script ran out", 0, 0},
        {"SIGTERM", SIGTERM, 128 + SIGTERM},
        {"SIGHUP", SIGHUP, 128 + SIGHUP},
    };
    platform::watchEndingSignals();
    for (const auto& c : cases) {
        platform::forgetEndingSignals();
        start(c.signal ? "{Down}{F9}" : "{Down}{F9}{Down}");
        console::setBackColor(1);
        for (int r = 6; r <= console::kRows; ++r) {
            console::moveCursor(1, r);
            console::write(std::string(79, '.'));
        }
        console::moveCursor(1, 3);
        const std::string background = rowsFrom(6);

        int asked = 0, writtenAfter = 0;
        std::string screenWhenAsked;
        console::setWriteTap([&](std::string_view) { writtenAfter += asked; });
        const console::EndingHook owner([&] {
            ++asked;
            screenWhenAsked = rowsFrom(6);
        });
        { const console::EndingHook removed([] { ADD_FAILURE() << "a removed hook ran"; }); }
        std::string name = "Ana", color = "azul";
        uint8_t keyInDestructor = 0;
        console::Form form;
        form.addField("", "Nome", name, 10);
        form.addChooserField("", "Cor", color, 10, [&](std::string& value) {
            const WaitsAsItGoes careless{&keyInDestructor};
            if (c.signal) std::raise(c.signal);
            console::Menu menu(console::cursorColumn(), 6, 10, 5, 3);
            for (const char* item : {"vermelho", "verde", "preto"}) menu.add("", item);
            if (menu.select() != 0) value = menu.choiceText();
        });

        int status = -1;
        try {
            form.run(true);
        } catch (const console::ProgramEnding& ending) {
            status = ending.status();
        }
        EXPECT_EQ(status, c.status) << c.reason;
        EXPECT_EQ(asked, 1) << c.reason;
        EXPECT_NE(screenWhenAsked.find("vermelho"), std::string::npos) << c.reason << "\n" << screenWhenAsked;
        EXPECT_EQ(rowsFrom(6), background) << c.reason;  // the menu put the screen back
        EXPECT_EQ(writtenAfter, 0) << c.reason;  // and that is not part of what the run wrote
        EXPECT_EQ(keyInDestructor, 27) << c.reason;
        EXPECT_EQ(color, "azul") << c.reason;  // nothing written back

        // The end stays: the next wait throws it again, without asking the owners again.
        EXPECT_THROW(console::keyPressed(), console::ProgramEnding) << c.reason;
        EXPECT_EQ(asked, 1) << c.reason;
    }
    platform::forgetEndingSignals();
}

TEST_F(EndingTest, AnOwnerThatWaitsIsCutShortAndTheOthersStillSave) {
    start("");
    int saved = 0;
    const console::EndingHook waits([&] {
        console::readChar();  // would wait for ever: the window is gone
        ADD_FAILURE() << "the wait inside a hook went on";
    });
    const console::EndingHook throws([] { throw std::runtime_error("disco cheio"); });
    const console::EndingHook saves([&] { ++saved; });
    EXPECT_THROW(console::readChar(), console::ProgramEnding);
    EXPECT_EQ(saved, 1);
}

TEST_F(EndingTest, TheProgramEndsItselfWithTheStatusItGives) {
    start("");
    int asked = 0;
    const console::EndingHook owner([&] { ++asked; });
    try {
        console::endProgram(0);
        ADD_FAILURE() << "endProgram came back";
    } catch (const console::ProgramEnding& ending) {
        EXPECT_EQ(ending.status(), 0);
    }
    EXPECT_EQ(asked, 1);
}

// The fatal-signal cleanup puts the terminal back; here it says so on standard error.
void sayRestored() {
    static const char kWords[] = "terminal de volta\n";
    ssize_t ignored = ::write(STDERR_FILENO, kWords, sizeof kWords - 1);
    (void)ignored;
}

// A program that no longer reaches its waits still ends on a second SIGTERM, at once and with
// the terminal back; a hang-up that comes twice, or a SIGTERM after it, changes nothing.
TEST(EndingSignals, OnlyASecondSigtermEndsAtOnce) {
    struct {
        int first, second;
        bool diesAtOnce;
    } cases[] = {
        {SIGTERM, SIGTERM, true},
        {SIGHUP, SIGHUP, false},
        {SIGHUP, SIGTERM, false},
        {SIGTERM, SIGHUP, false},
    };
    for (const auto& c : cases) {
        auto twice = [&] {
            platform::forgetEndingSignals();
            platform::watchEndingSignals();
            platform::setFatalSignalCleanup(sayRestored);
            std::raise(c.first);
            std::raise(c.second);
            // Still here: the first is the one the program ends with.
            std::exit(platform::takeEndingSignal() == c.first ? 0 : 1);
        };
        if (c.diesAtOnce)
            EXPECT_EXIT(twice(), ::testing::KilledBySignal(c.second), "terminal de volta") << c.first << " " << c.second;
        else
            EXPECT_EXIT(twice(), ::testing::ExitedWithCode(0), "") << c.first << " " << c.second;
    }
}

}  // namespace
