// Speech latency: how long from a key reaching the program (waiting in readKey with the option
// echo on) to the first sample of its echo in the sound output, and from speakText("Fim do
// Jogo") to its first sample; the floor is espeak-ng's own time to its first sound for the
// same text, measured in the same run. Then interruption: from a key pressed during a long
// utterance to the moment the output holds none of it.
//
//   bench_speech [--rounds=20]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "console/config.h"
#include "console/console.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/speech_engine.h"

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A sound output that plays in real time into nothing and notes when the wave channel
// first holds sound and when it falls silent.
class TimingOutput final : public platform::AudioOutput {
public:
    void pump() override {
        const double t = nowMs();
        if (m_last > 0) m_mixer.advance(static_cast<int64_t>((t - m_last) * 44.1));
        m_last = t;
        const bool busy = m_mixer.busy(platform::AudioChannel::Wave);
        if (busy && m_firstSound < 0) m_firstSound = t;
        if (!busy && m_firstSound >= 0 && m_silentAgain < 0) m_silentAgain = t;
    }
    void arm() { m_firstSound = m_silentAgain = -1; }
    double firstSound() const { return m_firstSound; }
    double silentAgain() const { return m_silentAgain; }

private:
    double m_last = -1, m_firstSound = -1, m_silentAgain = -1;
};

// Delivers one key when asked, noting the moment it reaches the program.
class KeyBackend final : public platform::DisplayBackend {
public:
    void poll(const platform::PollContext& context, std::vector<platform::InputEvent>& out) override {
        if (m_pending && (context.blockingForKey || m_now)) {
            out.push_back(platform::InputEvent::keyDown(platform::Key::Letter, 0, 'A'));
            out.push_back(platform::InputEvent::character(m_byte));
            out.push_back(platform::InputEvent::keyUp(platform::Key::Letter, 0, 'A'));
            m_pending = false;
            m_delivered = nowMs();
        }
        if (m_deliverAt > 0 && nowMs() >= m_deliverAt) {
            m_deliverAt = 0;
            m_pending = true;
            m_now = true;
        }
    }
    void waitForEvents(const platform::PollContext&, int timeoutMs) override {
        base::clock().sleepMs(std::min(timeoutMs, 1));
    }
    std::string_view name() const override { return "bench"; }

    void keyWhenBlocked(uint8_t byte) { m_byte = byte, m_pending = true, m_now = false; }
    void keyAt(double when, uint8_t byte) { m_byte = byte, m_deliverAt = when; }
    double delivered() const { return m_delivered; }

private:
    bool m_pending = false, m_now = false;
    uint8_t m_byte = 'a';
    double m_deliverAt = 0, m_delivered = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.starts_with("--rounds=")) rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    // Settings of the bench's own, so the user's file is neither read nor written.
    char dir[] = "/tmp/ludomar-bench-XXXXXX";
    console::setConfigLocations({std::string(mkdtemp(dir)) + "/Ouvira.ini", "", ""});

    TimingOutput output;
    KeyBackend* keys = nullptr;
    console::ConsoleSetup setup;
    setup.audio = &output;
    setup.makeBackend = [&](const console::VideoSettings&) -> std::unique_ptr<platform::DisplayBackend> {
        auto b = std::make_unique<KeyBackend>();
        keys = b.get();
        return b;
    };
    console::configureConsole(std::move(setup));
    console::SpeechSetup speech;
    speech.makeNative = [] { return platform::makeEspeakEngine(); };
    speech.external = console::SpeechSetup::External::Never;
    console::configureSpeech(std::move(speech));
    console::speechStartup();
    console::speechInit(3, "");
    console::moveCursor(1, 1);  // the window, and with it the key backend

    const std::string text = "Fim do Jogo";
    std::vector<double> keyToSound, textToSound, floor, interruption;
    auto engine = platform::makeEspeakEngine();
    engine->start({});
    for (int r = 0; r < rounds; ++r) {
        // The floor: espeak-ng's first sound for the text.
        double start = nowMs(), first = -1;
        engine->speak(text, [&](const int16_t*, size_t, int) {
            first = nowMs();
            return false;
        });
        floor.push_back(first - start);

        // A key read with the option echo: its letter sound.
        output.arm();
        keys->keyWhenBlocked('a');
        console::readKey();
        keyToSound.push_back(output.firstSound() - keys->delivered());
        console::stopSpeech();

        // A text spoken.
        output.arm();
        start = nowMs();
        console::speakText(text);
        textToSound.push_back(output.firstSound() - start);

        // A key during a long utterance; how long until nothing of it is left.
        output.arm();
        keys->keyAt(nowMs() + 300, 'x');
        console::speakText("Este texto longo continua por muitos segundos, para que uma tecla o corte no meio "
                           "da fala, e o programa pare de falar em seguida.");
        output.pump();
        interruption.push_back(output.silentAgain() - keys->delivered());
        console::flushKeys();
    }
    engine->close();

    std::printf("rounds: %d (medians, milliseconds)\n", rounds);
    std::printf("espeak-ng first sound (floor):       %8.3f\n", median(floor));
    std::printf("key to first echo sample:            %8.3f   (goal < 1 ms)\n", median(keyToSound));
    std::printf("speakText(\"Fim do Jogo\") to sound:   %8.3f   (%.1fx the floor)\n", median(textToSound),
                median(textToSound) / std::max(median(floor), 1e-6));
    std::printf("key to silence during speech:        %8.3f   (goal < 10 ms)\n", median(interruption));
    return 0;
}
