#pragma once

// A headless console driven by a key script, for the widget tests: virtual time, no sound
// device, the silent speech engine, a transcript of what the listener would hear, and
// recorded letters for every byte. The screen is captured each time the program reads a
// key, so a test sees what the user saw at that moment. A key script that runs out ends the
// console by throwing ConsoleClosed, which fails the test instead of hanging it; a test that
// sets m_programEnds sees the program's own end instead (the owners of unsaved work asked,
// then console::ProgramEnding).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/transcript.h"
#include "console/config.h"
#include "console/console.h"
#include "console/screen.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "platform/audio.h"
#include "platform/headless_backend.h"
#include "platform/key_script.h"

namespace widget_test {

struct ConsoleClosed {};

// A 10 ms recording of silence.
inline void writeRecording(const std::string& path) {
    std::vector<uint8_t> b(44 + 110, 128);
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); };
    std::memcpy(&b[0], "RIFF", 4);
    put32(4, 36 + 110);
    std::memcpy(&b[8], "WAVEfmt ", 8);
    put32(16, 16);
    b[20] = 1, b[21] = 0, b[22] = 1, b[23] = 0;
    put32(24, 11025);
    put32(28, 11025);
    b[32] = 1, b[33] = 0, b[34] = 8, b[35] = 0;
    std::memcpy(&b[36], "data", 4);
    put32(40, 110);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// How the test's backend behaves beyond its key script.
struct BackendTraits {
    // Everything the script types arrives at once, the first time the program blocks for a
    // key: a fast typist, a paste, a braille keyboard (the script alone hands over one key
    // each time the program blocks).
    bool typedAtOnce = false;
    // Cells only, as a terminal: pictures are not seen.
    bool cellsOnly = false;
};

// The headless backend, plus a copy of the screen at every key read.
class WatchedBackend final : public platform::DisplayBackend {
public:
    WatchedBackend(std::unique_ptr<platform::HeadlessBackend> inner, std::vector<console::Screen>* seen,
                   BackendTraits traits = {})
        : m_inner(std::move(inner)), m_seen(seen), m_traits(traits) {}
    void poll(const platform::PollContext& context, std::vector<platform::InputEvent>& out) override {
        if (m_traits.typedAtOnce && context.blockingForKey && context.keyQueueEmpty) {
            m_traits.typedAtOnce = false;
            for (size_t before = out.size(); !m_inner->scriptFinished(); before = out.size()) {
                m_inner->poll({true, true}, out);
                if (out.size() == before) break;
            }
            return;
        }
        m_inner->poll(context, out);
    }
    bool showsPictures() const override { return !m_traits.cellsOnly; }
    void waitForEvents(const platform::PollContext& context, int timeoutMs) override {
        m_inner->waitForEvents(context, timeoutMs);
    }
    void keyRead() override {
        m_seen->push_back(console::screen());
        m_inner->keyRead();
    }
    void present(const platform::ScreenView& view, uint32_t dirtyRows) override { m_inner->present(view, dirtyRows); }
    std::string_view name() const override { return "headless"; }

private:
    std::unique_ptr<platform::HeadlessBackend> m_inner;
    std::vector<console::Screen>* m_seen;
    BackendTraits m_traits;
};

class ScriptedConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ludomar-widget-XXXXXX";
        m_dir = mkdtemp(tmpl);
        const std::string letters = m_dir + "/letras";
        std::filesystem::create_directories(letters);
        for (int c = 32; c < 256; ++c) writeRecording(letters + "/_" + std::to_string(c) + ".wav");
        std::filesystem::create_directories(m_dir + "/sons");
        writeRecording(m_dir + "/sons/abrir.wav");
        std::ofstream(m_dir + "/Ouvira.ini") << "[TRADUTOR]\nDIRLETRAS=" << letters << "\n";
        console::setConfigLocations({m_dir + "/Ouvira.ini", m_dir + "/none/Ouvira.ini", m_dir});
        base::clock().reset();
        base::clock().setVirtual(true);
        m_audio = std::move(*platform::openAudioOutput("null"));
        base::transcript::open(m_dir + "/transcript");
    }
    void TearDown() override {
        shutDown();
        base::transcript::close();
        base::clock().reset();
        std::filesystem::remove_all(m_dir);
    }
    void shutDown() {
        console::resetSpeech();
        console::resetWavePlayer();
        console::resetConsole();
        console::configureConsole({});
    }
    // A fresh console that will type `keys`; may be called again for the next case.
    void start(std::string_view keys) {
        shutDown();
        m_seen.clear();
        auto script = platform::parseKeyScript(keys);
        ASSERT_TRUE(script.has_value()) << keys;
        auto backend = std::make_shared<std::unique_ptr<platform::DisplayBackend>>(std::make_unique<WatchedBackend>(
            std::make_unique<platform::HeadlessBackend>(*script), &m_seen, m_backendTraits));
        console::ConsoleSetup setup;
        setup.audio = m_audio.get();
        setup.makeBackend = [backend](const console::VideoSettings&) { return std::move(*backend); };
        if (!m_programEnds) setup.onShutdown = [] { throw ConsoleClosed{}; };
        console::configureConsole(std::move(setup));
        console::speechStartup();
        console::speechInit(0, m_dir + "/sons");
        events();  // what start-up said is not part of the case
    }
    // Everything recorded since the last call (of this or events()), one event a line.
    std::string transcript() {
        std::ifstream in(m_dir + "/transcript");
        std::stringstream s;
        s << in.rdbuf();
        const std::string all = s.str();
        std::string fresh = all.substr(std::min(m_read, all.size()));
        m_read = all.size();
        return fresh;
    }
    // What was heard since the last call, one event a line: what was said, the recordings,
    // beeps and clicks (the keys and the engines' pieces left out).
    std::string events() {
        std::istringstream fresh(transcript());
        std::string out, line;
        while (std::getline(fresh, line))
            if (line.starts_with("SAY ") || line.starts_with("SOUND ") || line == "BEEP" || line == "CLICK")
                out += line + "\n";
        return out;
    }
    static int count(const std::string& events, const std::string& line) {
        int n = 0;
        for (size_t at = events.find(line + "\n"); at != std::string::npos; at = events.find(line + "\n", at + 1))
            if (at == 0 || events[at - 1] == '\n') ++n;
        return n;
    }
    // Row `row` (1-based) of a screen, columns `column`..`column` + `width` − 1.
    static std::string cells(const console::Screen& s, int column, int row, int width) {
        return s.rowText(row - 1).substr(column - 1, width);
    }

    bool m_programEnds = false;
    BackendTraits m_backendTraits;  // for the consoles started from now on
    std::string m_dir;
    std::unique_ptr<platform::AudioOutput> m_audio;
    std::vector<console::Screen> m_seen;
    size_t m_read = 0;
};

}  // namespace widget_test
