// The external speech engine against a real speech-dispatcher: a private server on a socket
// in a temporary folder, speaking with the espeak-ng module into libao's null output, so that
// nothing is heard and no sound card is needed.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "base/text.h"
#include "platform/speech_engine.h"
#include "process.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

class PrivateSpeechServer {
public:
    explicit PrivateSpeechServer(const TempDir& dir)
        : m_socket(dir.path + "/speechd.sock"), m_log(dir.path + "/log") {
        const std::string conf = dir.path + "/conf";
        const std::string home = dir.path + "/home";
        std::filesystem::create_directories(conf + "/modules");
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(m_log);
        // Without the module's settings the server starts without a voice: not ready.
        std::error_code missing;
        std::filesystem::copy_file("/etc/speech-dispatcher/modules/espeak-ng.conf",
                                   conf + "/modules/espeak-ng.conf", missing);
        if (missing) return;
        writeFile(conf + "/speechd.conf",
                  "LogLevel 3\n"
                  "LogDir \"" + m_log + "\"\n"
                  "AudioOutputMethod \"libao\"\n"
                  "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
                  "DefaultModule espeak-ng\n");
        // libao picks its driver from the user's ~/.libao.
        writeFile(home + "/.libao", "default_driver=null\n");
        m_server = std::make_unique<Process>(
            std::vector<std::string>{"speech-dispatcher", "-s", "-t", "0", "-C", conf, "-S",
                                     m_socket, "-P", dir.path + "/speechd.pid", "-L", m_log},
            std::vector<std::string>{"HOME=" + home, "XDG_RUNTIME_DIR=" + dir.path,
                                     "XDG_CACHE_HOME=" + home + "/.cache"},
            dir.path + "/server.out");
        m_ready = waitFor([&] { return std::filesystem::exists(m_socket); }, 20s);
    }
    ~PrivateSpeechServer() {
        if (m_server) m_server->kill();
    }

    bool ready() const { return m_ready; }
    std::string address() const { return "unix_socket:" + m_socket; }
    void stop() {
        m_server->kill();
        m_server->wait(10s);
    }
    // The server's children: the voice modules it started.
    std::vector<pid_t> modules() const {
        std::vector<pid_t> children;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = readFile(entry.path().string() + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            // After the command's closing parenthesis: the state, then the parent's id.
            const size_t parentAt = stat.find(' ', close + 2);
            if (parentAt == std::string::npos) continue;
            if (std::atoi(stat.c_str() + parentAt + 1) == m_server->pid())
                children.push_back(std::stoi(name));
        }
        return children;
    }

private:
    std::string m_socket;
    std::string m_log;
    std::unique_ptr<Process> m_server;
    bool m_ready = false;
};

// Points libspeechd at a server for the length of a test.
class ScopedAddress {
public:
    explicit ScopedAddress(const std::string& address) {
        if (const char* old = std::getenv("SPEECHD_ADDRESS")) m_old = old;
        setenv("SPEECHD_ADDRESS", address.c_str(), 1);
    }
    ~ScopedAddress() {
        if (m_old)
            setenv("SPEECHD_ADDRESS", m_old->c_str(), 1);
        else
            unsetenv("SPEECHD_ADDRESS");
    }

private:
    std::optional<std::string> m_old;
};

// Long enough that the null output (which plays as fast as the voice synthesizes) is still
// busy with it many seconds later.
std::string longText() {
    const std::string sentence =
        base::cp1252("Esta é uma frase bastante longa, dita só para ocupar o sintetizador. ");
    std::string text;
    for (int i = 0; i < 400; ++i) text += sentence;
    return text;
}

class SpeechDispatcherEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.ready()) << "speech-dispatcher did not start"; }

    TempDir m_dir;
    PrivateSpeechServer m_server{m_dir};
    ScopedAddress m_address{m_server.address()};
    std::unique_ptr<platform::ExternalSpeechEngine> m_engine =
        platform::makeSpeechDispatcherEngine();
};

}  // namespace

TEST_F(SpeechDispatcherEngineTest, SpeaksUntilTheServiceReportsTheEnd) {
    // A voice number, speed and pitch as the settings give them, so choosing a voice by
    // number and setting the levels are part of the run.
    ASSERT_TRUE(m_engine->start(2, 8, 3, 5));
    EXPECT_FALSE(m_engine->isSpeaking());

    m_engine->speak(base::cp1252("Olá, tudo bem?"));
    EXPECT_TRUE(m_engine->isSpeaking());
    EXPECT_TRUE(waitFor([&] { return !m_engine->isSpeaking(); }, 20s));

    // The next text is tracked on its own, not taken as done by the earlier end.
    m_engine->speak(base::cp1252("Até logo."));
    EXPECT_TRUE(m_engine->isSpeaking());
    EXPECT_TRUE(waitFor([&] { return !m_engine->isSpeaking(); }, 20s));

    // Nothing to hear is not handed over, and the connection stays usable after it.
    m_engine->speak("   ");
    m_engine->speak("");
    m_engine->speak(std::string("\0abc", 4));
    EXPECT_FALSE(m_engine->isSpeaking());
    m_engine->speak("Fim.");
    EXPECT_TRUE(waitFor([&] { return !m_engine->isSpeaking(); }, 20s));
}

TEST_F(SpeechDispatcherEngineTest, StopCutsALongTextAndTheNextOneIsSpoken) {
    ASSERT_TRUE(m_engine->start(0, 0, 0, 5));
    m_engine->speak(longText());
    ASSERT_TRUE(m_engine->isSpeaking());

    // The cancel notice comes within milliseconds: well inside the second after which the
    // engine would stop waiting for a notice that got lost.
    m_engine->stop();
    EXPECT_TRUE(waitFor([&] { return !m_engine->isSpeaking(); }, 500ms));

    m_engine->speak(base::cp1252("Olá"));
    EXPECT_TRUE(m_engine->isSpeaking());
    EXPECT_TRUE(waitFor([&] { return !m_engine->isSpeaking(); }, 20s));
}

TEST_F(SpeechDispatcherEngineTest, AServiceThatGoesAwayInMidTextEndsTheSpeaking) {
    ASSERT_TRUE(m_engine->start(0, 0, 0, 5));
    m_engine->speak(longText());
    ASSERT_TRUE(m_engine->isSpeaking());

    m_server.stop();
    EXPECT_TRUE(waitFor([&] { return !m_engine->isSpeaking(); }, 10s));
    // Talking to a service that is gone is harmless.
    m_engine->speak(base::cp1252("Olá"));
    EXPECT_FALSE(m_engine->isSpeaking());
    m_engine->stop();
    m_engine->close();
    m_engine->close();
}

TEST_F(SpeechDispatcherEngineTest, AStopIsHonouredEvenWhenTheVoiceModuleHasDied) {
    ASSERT_TRUE(m_engine->start(0, 0, 0, 5));
    m_engine->speak(longText());
    ASSERT_TRUE(m_engine->isSpeaking());

    // The server lives on, but no end or cancel notice will come for the text any more.
    const auto modules = m_server.modules();
    ASSERT_FALSE(modules.empty());
    for (pid_t module : modules) kill(module, SIGKILL);
    m_engine->stop();
    EXPECT_TRUE(waitFor([&] { return !m_engine->isSpeaking(); }, 5s));
}

TEST(SpeechDispatcherEngine, StartFailsAtOnceWhenNobodyServesTheAddress) {
    TempDir dir;
    ScopedAddress address("unix_socket:" + dir.path + "/nobody.sock");
    auto engine = platform::makeSpeechDispatcherEngine();

    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine->start(1, 5, 5, 5));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);

    // An engine that never started stays quiet and harmless.
    engine->speak(base::cp1252("Olá"));
    EXPECT_FALSE(engine->isSpeaking());
    engine->stop();
    engine->close();
}
