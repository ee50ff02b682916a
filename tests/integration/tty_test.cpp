// The terminal backend driven for real: the program runs in a tmux pane, tmux types into it
// and reads its screen back.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "process.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

class TmuxSession {
public:
    explicit TmuxSession(const TempDir& dir) : m_socket(dir.path + "/tmux.sock") {}
    ~TmuxSession() { runCommand({"tmux", "-S", m_socket, "kill-server"}); }

    bool start(const std::string& command) {
        return runCommand({"tmux", "-S", m_socket, "-f", "/dev/null", "new-session", "-d", "-x",
                           "100", "-y", "30", command},
                          {"TERM=xterm-256color", "LANG=C.UTF-8"})
            .has_value();
    }
    void keys(std::vector<std::string> names) {
        std::vector<std::string> argv{"tmux", "-S", m_socket, "send-keys", "-t", "0"};
        argv.insert(argv.end(), names.begin(), names.end());
        runCommand(argv);
    }
    void text(const std::string& utf8) { runCommand({"tmux", "-S", m_socket, "send-keys", "-t", "0", "-l", utf8}); }
    std::string screen() {
        return runCommand({"tmux", "-S", m_socket, "capture-pane", "-p", "-t", "0"}).value_or("");
    }
    bool showing(const std::string& text) {
        return waitFor([&] { return screen().find(text) != std::string::npos; }, 10s);
    }

private:
    std::string m_socket;
};

}  // namespace

TEST(TerminalBackend, ShowsWhatIsWrittenAndReadsArrowsAndFunctionKeys) {
    TempDir dir;
    TmuxSession tmux(dir);
    const std::string transcript = dir.path + "/transcript";
    const std::string done = dir.path + "/done";
    ASSERT_TRUE(tmux.start(std::string(LUDOMAR_BINARY) + " --backend=tty --audio=null --speech=transcript --config=" +
                           dir.path + "/Ouvira.ini --system-config=" + dir.path +
                           "/none.ini --transcript=" + transcript + "; echo $? > " + done +
                           "; sleep 60"));
    ASSERT_TRUE(tmux.showing("Aperte teclas")) << tmux.screen();

    tmux.text("Olá");
    tmux.keys({"Up", "F5", "C-Left", "S-IC", "C-b", "F12", "Enter"});
    ASSERT_TRUE(tmux.showing("Olá")) << tmux.screen();
    ASSERT_TRUE(tmux.showing("{Up}{F5}{Ctrl+Left}{Shift+Insert}{Ctrl+B}{F12}")) << tmux.screen();

    tmux.keys({"Escape"});
    ASSERT_TRUE(waitFor([&] { return !readFile(done).empty(); }, 10s)) << tmux.screen();
    EXPECT_EQ(readFile(done), "0\n");
    EXPECT_EQ(keysRead(transcript),
              "KEY O\nKEY l\nKEY \xC3\xA1\nKEY {Up}\nKEY {F5}\nKEY {Ctrl+Left}\n"
              "KEY {Shift+Insert}\nKEY {Ctrl+B}\nKEY {F12}\nKEY {Enter}\nKEY {Esc}\n"
              "TITLE Programa terminado\n");
    // The terminal is given back: the program's screen is gone from the pane.
    EXPECT_TRUE(waitFor([&] { return tmux.screen().find("Aperte teclas") == std::string::npos; }, 10s))
        << tmux.screen();
}

TEST(TerminalBackend, ASignalStillRestoresTheTerminal) {
    TempDir dir;
    TmuxSession tmux(dir);
    const std::string done = dir.path + "/done";
    ASSERT_TRUE(tmux.start(std::string(LUDOMAR_BINARY) + " --backend=tty --audio=null --speech=transcript --config=" +
                           dir.path + "/Ouvira.ini; stty -a > " + done + "; sleep 60"));
    ASSERT_TRUE(tmux.showing("Aperte teclas")) << tmux.screen();
    // Anchored, so that only the program matches and not the tmux command that started it.
    runCommand({"pkill", "-TERM", "-f", "^" + std::string(LUDOMAR_BINARY) + " --backend=tty --audio=null --speech=transcript --config=" + dir.path});
    ASSERT_TRUE(waitFor([&] { return !readFile(done).empty(); }, 10s));
    // Canonical input and echo are back on.
    EXPECT_NE(readFile(done).find(" icanon"), std::string::npos) << readFile(done);
    EXPECT_NE(readFile(done).find(" echo"), std::string::npos) << readFile(done);
}
