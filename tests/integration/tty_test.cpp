// The terminal backend driven for real: the program runs in a tmux pane, tmux types into it
// and reads its screen back.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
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
    ASSERT_TRUE(tmux.start("XDG_DATA_HOME=" + dir.path + "/data " + std::string(LUDOMAR_BINARY) +
                           " --backend=tty --audio=null --speech=transcript --config=" + dir.path +
                           "/Ouvira.ini --system-config=" + dir.path + "/none.ini --transcript=" +
                           transcript + "; echo $? > " + done + "; sleep 60"));
    ASSERT_TRUE(tmux.showing("Jogar, Criar, Editar ou Baixar?")) << tmux.screen();

    // One key at a time, each read before the next: the menu drops keys typed ahead of it.
    std::string expected = "TITLE Ludomar\n";
    auto press = [&](const std::vector<std::string>& keys, const std::string& name, bool literal = false) {
        if (literal) tmux.text(keys[0]);
        else tmux.keys(keys);
        expected += "KEY " + name + "\n";
        return waitFor([&] { return keysRead(transcript) == expected; }, 10s);
    };
    ASSERT_TRUE(press({"C-Left"}, "{Ctrl+Left}")) << keysRead(transcript);  // opens the menu
    ASSERT_TRUE(tmux.showing("Baixar")) << tmux.screen();
    ASSERT_TRUE(press({"S-IC"}, "{Shift+Insert}")) << keysRead(transcript);
    ASSERT_TRUE(press({"F12"}, "{F12}")) << keysRead(transcript);
    ASSERT_TRUE(press({"Down"}, "{Down}")) << keysRead(transcript);
    ASSERT_TRUE(press({"Enter"}, "{Enter}")) << keysRead(transcript);  // Criar: not yet, a beep
    ASSERT_TRUE(tmux.showing("Jogar, Criar, Editar ou Baixar?")) << tmux.screen();
    ASSERT_TRUE(press({"ç"}, "\xC3\xA7", true)) << keysRead(transcript);
    ASSERT_TRUE(press({"C-b"}, "{Ctrl+B}")) << keysRead(transcript);
    ASSERT_TRUE(press({"Escape"}, "{Esc}")) << keysRead(transcript);
    ASSERT_TRUE(tmux.showing("Fim do Ludomar")) << tmux.screen();

    ASSERT_TRUE(waitFor([&] { return !readFile(done).empty(); }, 10s)) << tmux.screen();
    EXPECT_EQ(readFile(done), "0\n");
    EXPECT_EQ(keysRead(transcript), expected + "TITLE Programa terminado\n");
    // The terminal is given back: the program's screen is gone from the pane.
    EXPECT_TRUE(waitFor([&] { return tmux.screen().find("Jogar, Criar") == std::string::npos; }, 10s))
        << tmux.screen();
}

TEST(TerminalBackend, ASignalStillRestoresTheTerminal) {
    TempDir dir;
    TmuxSession tmux(dir);
    const std::string done = dir.path + "/done";
    ASSERT_TRUE(tmux.start("XDG_DATA_HOME=" + dir.path + "/data " + std::string(LUDOMAR_BINARY) +
                           " --backend=tty --audio=null --speech=transcript --config=" + dir.path +
                           "/Ouvira.ini; stty -a > " + done + "; sleep 60"));
    ASSERT_TRUE(tmux.showing("Jogar, Criar")) << tmux.screen();
    // Anchored, so that only the program matches and not the tmux command that started it.
    runCommand({"pkill", "-TERM", "-f", "^" + std::string(LUDOMAR_BINARY) + " --backend=tty --audio=null --speech=transcript --config=" + dir.path});
    ASSERT_TRUE(waitFor([&] { return !readFile(done).empty(); }, 10s));
    // Canonical input and echo are back on.
    EXPECT_NE(readFile(done).find(" icanon"), std::string::npos) << readFile(done);
    EXPECT_NE(readFile(done).find(" echo"), std::string::npos) << readFile(done);
}

TEST(TerminalBackend, SigtermAndSighupDuringPlayEndInOrder) {
    struct {
        const char* name;
        int signal;
        const char* status;
    } cases[] = {
        {"TERM", SIGTERM, "143\n"},
        {"HUP", SIGHUP, "129\n"},  // the terminal or the ssh link is gone
    };
    for (const auto& c : cases) {
        TempDir dir;
        TmuxSession tmux(dir);
        const std::string transcript = dir.path + "/transcript", screen = dir.path + "/screen";
        const std::string done = dir.path + "/done";
        // The sample game is seeded into the data folder before the game is opened.
        const std::string program = std::string(LUDOMAR_BINARY) + " " + dir.path +
                                    "/data/ludomar/jogos/casa_da_vovo/casa_da_vovo.jog --backend=tty --audio=null "
                                    "--speech=transcript --config=" + dir.path + "/Ouvira.ini --system-config=" +
                                    dir.path + "/none.ini --transcript=" + transcript + " --screen=" + screen;
        ASSERT_TRUE(tmux.start("XDG_DATA_HOME=" + dir.path + "/data timeout --foreground 60 " + program +
                               "; echo $? > " + done + ".status; stty -a > " + done + "; sleep 60"));
        ASSERT_TRUE(waitFor([&] { return readFile(transcript).find("SAY Voc\xC3\xAA chegou") != std::string::npos; }, 20s))
            << tmux.screen();

        // Anchored on this run's own folder: only the program matches, not timeout or tmux.
        const auto pid = runCommand({"pgrep", "-f", "^" + program});
        ASSERT_TRUE(pid && !pid->empty()) << c.name;
        ASSERT_EQ(::kill(std::stoi(*pid), c.signal), 0) << c.name;

        ASSERT_TRUE(waitFor([&] { return !readFile(done).empty(); }, 20s)) << c.name << "\n" << tmux.screen();
        EXPECT_EQ(readFile(done + ".status"), c.status) << c.name;
        // The terminal is given back: canonical input and echo are on, the program's screen
        // is gone from the pane.
        EXPECT_NE(readFile(done).find(" icanon"), std::string::npos) << c.name << "\n" << readFile(done);
        EXPECT_NE(readFile(done).find(" echo"), std::string::npos) << c.name << "\n" << readFile(done);
        EXPECT_EQ(tmux.screen().find("Ludomar - editor"), std::string::npos) << c.name << "\n" << tmux.screen();
        // The run's files are written as at any other end: the screen's 25 rows, the whole
        // transcript.
        const std::string rows = readFile(screen);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 25) << c.name << "\n" << rows;
        EXPECT_NE(readFile(transcript).find("TITLE Ludomar"), std::string::npos) << c.name;
    }
}
