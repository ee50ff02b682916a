// Typing echo: how long from a key reaching the program while editField waits for it to the
// first sample of its echo in the sound output. editField echoes a typed letter with its
// recording from the letters folder (espeak-ng says it only when the recording is missing), so
// the floor is what playing that recording cannot avoid: reading the file, parsing it and
// queuing its sound on a mixer. espeak-ng's time to its first sound for the one letter is
// shown beside it, for the case where the recording is missing. All in the same run.
//
//   bench_typing [--rounds=20]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/paths.h"
#include "base/text.h"
#include "console/config.h"
#include "console/console.h"
#include "console/field.h"
#include "console/speech.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/speech_engine.h"

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A sound output that plays in real time into nothing and notes when the wave channel first
// holds sound after being armed.
class TimingOutput final : public platform::AudioOutput {
public:
    void pump() override {
        const double t = nowMs();
        if (m_last > 0) m_mixer.advance(static_cast<int64_t>((t - m_last) * 44.1));
        m_last = t;
        check();
    }
    void check() {
        if (m_armed && m_mixer.busy(platform::AudioChannel::Wave)) {
            m_firstSound = nowMs();
            m_armed = false;
        }
    }
    void arm() { m_armed = true, m_firstSound = -1; }
    bool armed() const { return m_armed; }
    bool silent() const { return !m_mixer.busy(platform::AudioChannel::Wave); }
    double firstSound() const { return m_firstSound; }

private:
    double m_last = -1, m_firstSound = -1;
    bool m_armed = false;
};

// Types `letters` one at a time into the waiting field, each once the echo of the one before
// has been heard to its end, then Enter. Notes when each key reaches the program and when its
// echo began.
class TypistBackend final : public platform::DisplayBackend {
public:
    TypistBackend(TimingOutput& output, std::string letters) : m_output(output), m_letters(std::move(letters)) {}

    void poll(const platform::PollContext& context, std::vector<platform::InputEvent>& out) override {
        m_output.check();
        if (m_output.armed() || !context.blockingForKey) return;
        if (m_next > 0 && m_firstSounds.size() < m_next) m_firstSounds.push_back(m_output.firstSound());
        if (!m_output.silent()) return;
        if (m_next < m_letters.size()) {
            const uint8_t byte = static_cast<uint8_t>(m_letters[m_next++]);
            out.push_back(platform::InputEvent::keyDown(platform::Key::Letter, 0, char(byte & ~0x20)));
            out.push_back(platform::InputEvent::character(byte));
            out.push_back(platform::InputEvent::keyUp(platform::Key::Letter, 0, char(byte & ~0x20)));
            m_output.arm();
            m_delivered.push_back(nowMs());
        } else if (!m_enterSent) {
            out.push_back(platform::InputEvent::keyDown(platform::Key::Enter));
            out.push_back(platform::InputEvent::character(13));
            out.push_back(platform::InputEvent::keyUp(platform::Key::Enter));
            m_enterSent = true;
        }
    }
    void waitForEvents(const platform::PollContext&, int timeoutMs) override {
        base::clock().sleepMs(std::min(timeoutMs, 1));
    }
    std::string_view name() const override { return "bench"; }

    // Milliseconds from each key to its echo (the first key, which warms the file cache, left out).
    std::vector<double> latencies() const {
        std::vector<double> out;
        for (size_t i = 1; i < m_firstSounds.size() && i < m_delivered.size(); ++i)
            if (m_firstSounds[i] >= 0) out.push_back(m_firstSounds[i] - m_delivered[i]);
        return out;
    }

private:
    TimingOutput& m_output;
    std::string m_letters;
    size_t m_next = 0;
    bool m_enterSent = false;
    std::vector<double> m_delivered, m_firstSounds;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Reading, parsing and queuing one recording, on a mixer of its own.
double recordingFloorMs(const std::string& path) {
    platform::Mixer mixer;
    const double start = nowMs();
    auto bytes = base::readFileBytes(path);
    if (!bytes) return -1;
    auto wave = platform::parseWave(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    if (!wave) return -1;
    mixer.queue(platform::AudioChannel::Wave, std::move(wave->pcm), wave->format);
    if (!mixer.busy(platform::AudioChannel::Wave)) return -1;
    return nowMs() - start;
}

// espeak-ng's first sound for one letter.
double espeakFloorMs(platform::NativeSpeechEngine& engine, char letter) {
    double first = -1;
    const double start = nowMs();
    engine.speak(std::string(1, letter), [&](const int16_t*, size_t, int) {
        first = nowMs();
        return false;
    });
    return first < 0 ? -1 : first - start;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.starts_with("--rounds=")) rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    const std::string letterFolder = LETTERS_DIR;

    // Settings of the bench's own, so the user's file is neither read nor written; the echo
    // comes from the installed letters.
    char dir[] = "/tmp/ludomar-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string folder = dir;
    console::setConfigLocations({folder + "/Ouvira.ini", folder + "/sistema.ini", ""});
    console::writeConfig("TRADUTOR", "DIRLETRAS", base::fromSystemPath(letterFolder));

    TimingOutput output;
    std::string letters;
    for (int r = 0; r <= rounds; ++r) letters += char('a' + r % 26);
    TypistBackend* typist = nullptr;
    console::ConsoleSetup setup;
    setup.audio = &output;
    setup.makeBackend = [&](const console::VideoSettings&) -> std::unique_ptr<platform::DisplayBackend> {
        auto b = std::make_unique<TypistBackend>(output, letters);
        typist = b.get();
        return b;
    };
    console::configureConsole(std::move(setup));
    console::SpeechSetup speech;
    speech.makeNative = [] { return platform::makeEspeakEngine(); };
    speech.external = console::SpeechSetup::External::Never;
    console::configureSpeech(std::move(speech));
    console::speechStartup();
    console::speechInit(3, "");
    console::moveCursor(1, 1);  // the window, and with it the typist

    std::string text;
    console::editField(text, 1, 2, false, 60, console::kMaxFieldLength);
    const std::vector<double> keyToEcho = typist->latencies();

    std::vector<double> recordingFloor, espeakFloor;
    auto engine = platform::makeEspeakEngine();
    engine->start({});
    for (int r = 0; r <= rounds; ++r) {
        const char letter = char('a' + r % 26);
        const double recording =
            recordingFloorMs(letterFolder + "/_" + std::to_string(static_cast<unsigned char>(letter)) + ".wav");
        const double synthesis = espeakFloorMs(*engine, letter);
        if (r == 0) continue;  // warms the cache, as the first key does
        recordingFloor.push_back(recording);
        espeakFloor.push_back(synthesis);
    }
    engine->close();
    console::speechShutdown();
    std::filesystem::remove_all(folder);

    if (keyToEcho.size() < static_cast<size_t>(rounds)) {
        std::fprintf(stderr, "bench_typing: %zu of %d keys were heard\n", keyToEcho.size(), rounds);
        return 1;
    }
    const double echo = median(keyToEcho), floor = median(recordingFloor);
    std::printf("rounds: %d (medians, milliseconds)\n", rounds);
    std::printf("floor: read, parse and queue a letter recording  %8.3f\n", floor);
    std::printf("espeak-ng first sound for one letter              %8.3f   (used only without the recording)\n",
                median(espeakFloor));
    std::printf("key in editField to first echo sample             %8.3f\n", echo);
    std::printf("over the floor                                    %8.3f   (goal < 5 ms)\n", echo - floor);
    return 0;
}
