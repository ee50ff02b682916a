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

    bool start(const std::string& command, int columns = 100, int rows = 30) {
        return runCommand({"tmux", "-S", m_socket, "-f", "/dev/null", "new-session", "-d", "-x",
                           std::to_string(columns), "-y", std::to_string(rows), command},
                          {"TERM=xterm-256color", "LANG=C.UTF-8"})
            .has_value();
    }
    void resize(int columns, int rows) {
        runCommand({"tmux", "-S", m_socket, "resize-window", "-t", "0", "-x", std::to_string(columns), "-y",
                    std::to_string(rows)});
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
    // Row `row` of the pane (1-based), trailing blanks left out.
    std::string row(int row) {
        std::istringstream lines(screen());
        std::string line;
        for (int i = 0; i < row && std::getline(lines, line);) ++i;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line;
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

namespace {

// The sample game, seeded into the run's data folder, played in the terminal.
std::string sampleGameCommand(const TempDir& dir, const std::string& options) {
    return "XDG_DATA_HOME=" + dir.path + "/data timeout --foreground 60 " + std::string(LUDOMAR_BINARY) + " " +
           dir.path + "/data/ludomar/jogos/casa_da_vovo/casa_da_vovo.jog --backend=tty --speech=transcript --config=" +
           dir.path + "/Ouvira.ini --system-config=" + dir.path + "/none.ini --transcript=" + dir.path +
           "/transcript " + options;
}

bool said(const TempDir& dir, const std::string& text) {
    return waitFor([&] { return readFile(dir.path + "/transcript").find("SAY " + text) != std::string::npos; }, 20s);
}

}  // namespace

TEST(TerminalBackend, ASlideIsWrittenAsTextAndAnAnswerTypedAtOnceComesOutAsTyped) {
    TempDir dir;
    TmuxSession tmux(dir);
    ASSERT_TRUE(tmux.start(sampleGameCommand(dir, "--audio=null") + "; sleep 60"));
    ASSERT_TRUE(tmux.showing("A casa da vov\xC3\xB3")) << tmux.screen();
    EXPECT_EQ(tmux.row(3), "Voc\xC3\xAA chegou \xC3\xA0 casa da vov\xC3\xB3.") << tmux.screen();

    tmux.keys({"Right"});
    // Once the last slide has been spoken, the program waits for the answer's first key.
    ASSERT_TRUE(said(dir, "Voc\xC3\xAA pode entrar")) << readFile(dir.path + "/transcript");
    ASSERT_TRUE(tmux.showing("Digite entrar ou port\xC3\xA3o.")) << tmux.screen();
    tmux.text("abc");
    EXPECT_TRUE(waitFor([&] { return tmux.row(25) == "abc"; }, 10s)) << tmux.screen();
    EXPECT_EQ(tmux.row(1), "A varanda") << tmux.screen();
}

TEST(TerminalBackend, ASmallTerminalIsToldSoAndAResizedOneShowsEverything) {
    TempDir dir;
    TmuxSession tmux(dir);
    ASSERT_TRUE(tmux.start(sampleGameCommand(dir, "--audio=null") + "; sleep 60", 70, 20));
    const std::string notice = "O terminal tem 70 colunas e 20 linhas; o Ludomar precisa de 80 colunas e 25 linhas.";
    ASSERT_TRUE(said(dir, notice)) << readFile(dir.path + "/transcript");
    ASSERT_TRUE(tmux.showing("O terminal tem 70 colunas e 20 linhas")) << tmux.screen();

    tmux.resize(100, 30);
    EXPECT_TRUE(waitFor([&] { return tmux.screen().find("O terminal tem") == std::string::npos; }, 10s))
        << tmux.screen();
    EXPECT_TRUE(tmux.showing("A casa da vov\xC3\xB3")) << tmux.screen();
    EXPECT_EQ(tmux.row(1), "A casa da vov\xC3\xB3") << tmux.screen();
}

TEST(TerminalBackend, TheSoundLibrariesWriteNothingOverTheScreen) {
    TempDir dir;
    TmuxSession tmux(dir);
    // No sound system to be found, whatever the machine has: every one of them fails, as on a
    // server without a sound card, and each would say so in its own words.
    const std::string nowhere = "XDG_RUNTIME_DIR=" + dir.path + " PIPEWIRE_RUNTIME_DIR=" + dir.path +
                                "/nada PULSE_SERVER=unix:" + dir.path + "/nada ALSA_CARD=Nenhuma ";
    const std::string done = dir.path + "/done";
    ASSERT_TRUE(tmux.start(nowhere + sampleGameCommand(dir, "--audio=sdl") + "; echo fim > " + done + "; sleep 60"));
    ASSERT_TRUE(said(dir, "Voc\xC3\xAA chegou")) << readFile(dir.path + "/transcript");
    tmux.keys({"Right"});
    ASSERT_TRUE(said(dir, "Voc\xC3\xAA pode entrar")) << readFile(dir.path + "/transcript");
    // The first letter alone: it is read twice, by the slide and by the answer field.
    tmux.text("e");
    ASSERT_TRUE(waitFor([&] {
        const std::string t = readFile(dir.path + "/transcript");
        const size_t first = t.find("KEY e\n");
        return first != std::string::npos && t.find("KEY e\n", first + 1) != std::string::npos;
    }, 10s)) << readFile(dir.path + "/transcript");
    tmux.text("ntrar");
    tmux.keys({"Enter"});
    // The living room plays its clock while its first slide is shown.
    ASSERT_TRUE(waitFor([&] { return readFile(dir.path + "/transcript").find("MEDIA play midiaLugar") != std::string::npos; }, 20s))
        << readFile(dir.path + "/transcript");
    ASSERT_TRUE(said(dir, "Na sala tem")) << readFile(dir.path + "/transcript");
    auto clean = [](const std::string& screen) {
        return screen.find("ALSA") == std::string::npos && screen.find("pw.") == std::string::npos &&
               screen.find("SDL") == std::string::npos && screen.find("[E]") == std::string::npos &&
               screen.find("[W]") == std::string::npos;
    };
    // Whatever the libraries print comes while mpv opens the sound, before the slide is said.
    EXPECT_TRUE(clean(tmux.screen())) << tmux.screen();
    EXPECT_TRUE(tmux.showing("Na sala tem um sof\xC3\xA1")) << tmux.screen();

    // Esc, yes to the end, Enter at the end of the game: the terminal is given back with the
    // program's own notice about the sound and nothing else.
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.showing("Confirma fim?")) << tmux.screen();
    tmux.text("s");
    ASSERT_TRUE(waitFor([&] { return readFile(dir.path + "/transcript").find("KEY s") != std::string::npos; }, 10s));
    for (int i = 0; i < 5 && readFile(done).empty(); ++i) {
        tmux.keys({"Enter"});
        waitFor([&] { return !readFile(done).empty(); }, 3s);
    }
    ASSERT_FALSE(readFile(done).empty()) << tmux.screen();
    EXPECT_TRUE(tmux.showing("Nenhum dispositivo de som")) << tmux.screen();
    EXPECT_TRUE(clean(tmux.screen())) << tmux.screen();
}
