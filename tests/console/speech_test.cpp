/*
 * Exercises the console's speech layer on a headless display, checking what it says through the
 * transcript log and how long it takes through the virtual clock. SetUp builds a temporary folder
 * of recordings, plus an ini whose DIRLETRAS points at it. Each case then calls start() with a key
 * script, makes the layer speak, and compares the new transcript lines (SAY, SOUND, SPEAK, KEY,
 * CLICK, BEEP) with the expected ones. start() must come before any speaking call, and
 * transcript() returns only what was logged since its previous call. TearDown resets speech, wave
 * player, console and clock so that the next case begins from nothing.
 */
#include "console/speech.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/clock.h"
#include "base/text.h"
#include "base/transcript.h"
#include "console/config.h"
#include "console/console.h"
#include "console/number_words.h"
#include "console/wave_player.h"
#include "platform/audio.h"
#include "platform/headless_backend.h"
#include "console_fixture.h"

namespace fs = std::filesystem;

namespace {

// The speech layer on a headless console with the silent engine: the transcript tells what
// the listener would hear, the virtual clock how long it took.
class SpeechTest : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array rather than a
    // literal.
    void SetUp() override {
        char tmpl[] = "/tmp/ludomar-speech-XXXXXX";
        m_dir = mkdtemp(tmpl);
        m_letters = m_dir + "/letras";
        fs::create_directories(m_letters);
        // One recording per character code from 32 to 255, named _ plus the decimal code, so 'W'
        // plays as SOUND _87 and '-' as SOUND _45.
        for (int c = 32; c < 256; ++c) widget_test::writeRecording(m_letters + "/_" + std::to_string(c) + ".wav");
        // Word recordings for the numbers the cases speak; numbers below 3 ask for feminine names,
        // so 0, 1 and 2 get the feminine forms that the time and date need.
        for (int n : {0, 1, 2, 5, 7, 24, 30, 2000})
            for (const auto& name : console::wordRecordingNames(console::numberToWords(n), n < 3))
                widget_test::writeRecording(m_letters + "/" + name + ".wav");
        // Only the recordings listed here exist, so any text needing another one falls back to the
        // engine and shows as SPEAK.
        for (const char* name : {"_zero", "_MENOS", "_FON9", "_Sexta", "_primeir", "_de", "_Marco", "_e",
                                 "_hora", "_horas", "_minuto", "_minutos", "_cinco", "_sete", "_dez"})
            widget_test::writeRecording(m_letters + "/" + name + ".wav");
        // Later cases append more sections to this same file before they call start().
        std::ofstream(m_dir + "/Ouvira.ini") << "[TRADUTOR]\nDIRLETRAS=" << m_letters << "\n";
        console::setConfigLocations({m_dir + "/Ouvira.ini", m_dir + "/none/Ouvira.ini", m_dir});
        // The virtual clock makes every wait measurable without real delay, and the wall start
        // fixes the moment that sayDate and sayTime report, so their words are known in advance.
        base::clock().reset();
        base::clock().setVirtual(true);
        base::clock().setWallStart(*base::parseLocalTimestamp("2024-03-01T10:30:00"));
        // The null output accepts audio without playing it; start() passes its raw pointer to the
        // console, so m_audio must outlive the console until TearDown resets it.
        m_audio = std::move(*platform::openAudioOutput("null"));
        base::transcript::open(m_dir + "/transcript");
    }
    void TearDown() override {
        // Speech and the wave player are reset before the console, and the console setup is
        // emptied so the next start() installs a fresh backend; the transcript is closed before
        // its folder is removed.
        console::resetSpeech();
        console::resetWavePlayer();
        console::resetConsole();
        console::configureConsole({});
        base::transcript::close();
        base::clock().reset();
        fs::remove_all(m_dir);
    }
    // keys is a headless key script, and a script that fails to parse becomes an empty one. With
    // realVoice, an espeak engine replaces the default one and external speech is turned off.
    void start(std::string_view keys = {}, bool realVoice = false) {
        auto script = platform::parseKeyScript(keys);
        // makeBackend must be a copyable lambda, but the backend can only be moved out once; the
        // shared pointer to a unique_ptr lets the lambda hand it over on its first call.
        auto backend = std::make_shared<std::unique_ptr<platform::HeadlessBackend>>(
            std::make_unique<platform::HeadlessBackend>(script.value_or(std::vector<platform::ScriptedKey>{})));
        console::ConsoleSetup setup;
        setup.audio = m_audio.get();
        setup.makeBackend = [backend](const console::VideoSettings&) -> std::unique_ptr<platform::DisplayBackend> {
            return std::move(*backend);
        };
        // When the key script runs out the console shuts down; throwing ConsoleClosed makes that a
        // failure unless a case expects it.
        setup.onShutdown = [] { throw widget_test::ConsoleClosed{}; };
        console::configureConsole(std::move(setup));
        if (realVoice) {
            console::SpeechSetup speech;
            speech.makeNative = [] { return platform::makeEspeakEngine(); };
            speech.external = console::SpeechSetup::External::Never;
            console::configureSpeech(std::move(speech));
        }
        // speechStartup and speechInit run only once both setups are in place.
        console::speechStartup();
        console::speechInit(0, m_dir + "/sons");
        transcript();  // what start-up said is not part of the case
    }
    // What happened since the last call, one event a line.
    std::string transcript() {
        // The whole file is reread each time and only the part past m_seen is returned; min turns
        // a file shorter than what was seen into an empty result instead of an exception.
        std::ifstream in(m_dir + "/transcript");
        std::stringstream s;
        s << in.rdbuf();
        std::string all = s.str();
        std::string fresh = all.substr(std::min(m_seen, all.size()));
        m_seen = all.size();
        return fresh;
    }
    // If the events contain no newline, find gives npos and npos + 1 wraps to 0, so the events
    // come back whole; an empty transcript yields an empty string.
    std::string said(std::string_view text) {
        console::speakText(text);
        std::string events = transcript();
        // The SAY line repeats the input; the cases look at what followed it.
        return events.substr(events.find('\n') + 1);
    }

    std::string m_dir, m_letters;
    std::unique_ptr<platform::AudioOutput> m_audio;
    // Bytes of the transcript already returned by transcript().
    size_t m_seen = 0;
};

}  // namespace

// \xE3 and \xF5 are single-byte accented letters; the literals are split after \xF5 because the
// hex escape would otherwise swallow the following 'e'.
TEST(NumberToWords, PortugueseCardinals) {
    struct { int64_t n; const char* words; } cases[] = {
        {0, "zero"}, {1, "um"}, {7, "sete"}, {10, "dez"}, {17, "dezessete"}, {21, "vinte e um"},
        {100, "cem"}, {101, "cento e um"}, {110, "cento e dez"}, {999, "novecentos e noventa e nove"},
        {1000, "mil"}, {1001, "mil e um"}, {1100, "mil e cem"}, {2000, "dois mil"},
        {21000, "vinte e um mil"}, {1000000, "um milh\xE3o"}, {2000000, "dois milh\xF5" "es"},
        {1000001, "um milh\xE3o e um"}, {2024, "dois mil e vinte e quatro"},
        {1000000000, "um bilh\xE3o"}, {3000000000000, "tres trilh\xF5" "es"},
    };
    for (auto& c : cases) EXPECT_EQ(console::numberToWords(c.n), c.words) << c.n;
}

// Recording names are not simply the words: accents go (milhões becomes _milhoes) and some words
// are shortened. With the feminine flag, um and dois become uma and duas, but dois before mil
// stays as it is.
TEST(NumberToWords, RecordingNamesAreCutAndMadeFeminine) {
    EXPECT_EQ(console::wordRecordingNames("dois milh\xF5" "es e dezessete", false),
              (std::vector<std::string>{"_dois", "_milhoes", "_e", "_dezeset"}));
    EXPECT_EQ(console::wordRecordingNames("quinhentos e um", true),
              (std::vector<std::string>{"_quinhen", "_e", "_uma"}));
    EXPECT_EQ(console::wordRecordingNames("dois", true), (std::vector<std::string>{"_duas"}));
    EXPECT_EQ(console::wordRecordingNames("dois mil", true), (std::vector<std::string>{"_dois", "_mil"}));
}

// Each row shows one rule. In 007 each leading zero plays _zero, then the number is read as a
// word. Seven digits, or digits around a hyphen, are spelled with character recordings. A leading
// minus plays _MENOS, and repeated capitals are spelled. A hyphen inside a word only splits it for
// the engine. Five asterisks give four recordings and then a CLICK. A closing period and a tab
// play their own recordings.
TEST_F(SpeechTest, HowTextsAreSpoken) {
    start();
    struct { const char* text; const char* events; } cases[] = {
        {"007", "SOUND _zero\nSOUND _zero\nSOUND _sete\n"},
        {"1234567", "SOUND _49\nSOUND _50\nSOUND _51\nSOUND _52\nSOUND _53\nSOUND _54\nSOUND _55\n"},
        {"12-34", "SOUND _49\nSOUND _50\nSOUND _45\nSOUND _51\nSOUND _52\n"},
        {"-5", "SOUND _MENOS\nSOUND _cinco\n"},
        {"WWW", "SOUND _87\nSOUND _87\nSOUND _87\n"},
        {"http://x", "SPEAK http\nSOUND _58\nSOUND _47\nSOUND _47\nSPEAK x\n"},
        {"guarda-chuva", "SPEAK guarda\nSPEAK chuva\n"},
        {"*****", "SOUND _42\nSOUND _42\nSOUND _42\nSOUND _42\nCLICK\n"},
        {"Fim do Jogo.", "SPEAK Fim do Jogo\nSOUND _46\n"},
        {"a\tb", "SPEAK a\nSOUND _FON9\nSPEAK b\n"},
    };
    for (auto& c : cases) EXPECT_EQ(said(c.text), c.events) << c.text;
}

// The same two words are timed with and without a spoken hyphen between them; the difference is
// the pause the punctuation adds, held within a 100 ms window.
TEST_F(SpeechTest, PunctuationPausesFollowTheSettings) {
    start();
    int64_t before = base::clock().nowMs();
    EXPECT_EQ(said("a - b"), "SPEAK a\nSOUND _45\nSPEAK b\n");
    const int64_t withComma = base::clock().nowMs() - before;
    before = base::clock().nowMs();
    said("a b");
    const int64_t without = base::clock().nowMs() - before;
    EXPECT_GE(withComma - without, 150);  // PAUSAVIRG
    EXPECT_LT(withComma - without, 250);
}

// {Wait 0} makes x pending before any speech, so speakText produces nothing after its SAY line and
// the key can still be read afterwards.
TEST_F(SpeechTest, APendingKeyCutsSpeechAndStaysInTheQueue) {
    start("{Wait 0}x");
    EXPECT_TRUE(console::keyPressed());
    EXPECT_EQ(said("Uma frase longa, 123 e mais."), "");
    EXPECT_FALSE(console::isSpeaking());
    EXPECT_EQ(console::readChar(), 'x');
}

// The fixed wall start decides every word; the day is an ordinal recording and the year is read as
// number words joined by _e.
TEST_F(SpeechTest, SayDateOnFridayFirstOfMarch2024) {
    start();
    console::sayDate();
    EXPECT_EQ(transcript(), "SOUND _Sexta\nSOUND _primeir\nSOUND _de\nSOUND _Marco\nSOUND _de\n"
                            "SOUND _dois\nSOUND _mil\nSOUND _e\nSOUND _vinte\nSOUND _e\nSOUND _quatro\n");
    console::sayTime();  // 10:30, hours feminine
    EXPECT_EQ(transcript(), "SOUND _dez\nSOUND _horas\nSOUND _trinta\nSOUND _minutos\n");
}

// F8 makes readKey speak the time and go on waiting. The next key, a, is returned, echoed as its
// character recording and written to the top-left cell.
TEST_F(SpeechTest, ReadKeySaysTheTimeOnF8AndEchoesOptions) {
    start("{F8}a");
    console::KeyRead k = console::readKey();
    EXPECT_EQ(k.character, 'a');
    EXPECT_EQ(k.extended, 32);
    EXPECT_EQ(transcript(), "KEY {F8}\nSOUND _dez\nSOUND _horas\nSOUND _trinta\nSOUND _minutos\nKEY a\nSOUND _97\n");
    EXPECT_EQ(console::screen().charAt(0, 0), 'a');
}

// --speech=none: nothing the speech layer does makes a sound or lets time pass, whatever the
// text holds; the beeps and clicks that scripts and widgets sound on purpose still play.
TEST_F(SpeechTest, SilentSpeechPlaysNoRecordingAndNeverWaits) {
    // The silent engine is configured before start(), so it is already in place when speechStartup
    // runs.
    console::SpeechSetup speech;
    speech.makeNative = [] { return platform::makeSilentEngine(); };
    speech.external = console::SpeechSetup::External::Never;
    speech.silent = true;
    console::configureSpeech(std::move(speech));
    start("{F8}a");
    const int64_t before = base::clock().nowMs();
    // The text mixes numbers, signs, punctuation, a URL and asterisks, so every speaking rule gets
    // a chance to make sound or take time.
    console::speakText("fib(32) = 2178309, -5; 007. http://x *****");
    console::speakLine("1234567");
    console::spellText("a\tb");
    console::speakChar('a');
    console::playSoundFile("_MENOS");
    console::speakWords("dois mil", false);
    console::sayTime();
    console::sayDate();
    console::dialTones("12,3");
    console::waitWhileSpeaking();
    // Every call above must leave the virtual clock where it was and queue nothing; only speakText
    // and speakLine leave a line in the transcript.
    EXPECT_EQ(base::clock().nowMs(), before);
    EXPECT_EQ(console::queuedSlices(), 0);
    EXPECT_EQ(transcript(), "SAY fib(32) = 2178309, -5; 007. http://x *****\nSAY 1234567\n");

    // F8 and the option echo are speech too.
    EXPECT_EQ(console::readKey().character, 'a');
    EXPECT_EQ(transcript(), "KEY {F8}\nKEY a\n");

    console::playBeep();
    console::playClick();
    EXPECT_EQ(transcript(), "BEEP\nCLICK\n");
    // The beep and click are 512 and 256 samples at 11025 Hz, so together they take at least 768 ×
    // 1000 / 11025 = 69 ms.
    EXPECT_GE(base::clock().nowMs() - before, (512 + 256) * 1000 / 11025);
}

TEST_F(SpeechTest, MissingRecordingsAreSpokenInstead) {
    start();
    // Recordings removed after start() make the layer speak instead: _MENOS becomes SPEAK MENOS
    // without the underscore, and 'A' (code 65) is spoken as the letter.
    fs::remove(m_letters + "/_MENOS.wav");
    fs::remove(m_letters + "/_65.wav");
    fs::remove(m_letters + "/_unknown.wav");
    console::playSoundFile("_MENOS");
    console::speakChar('A');
    EXPECT_EQ(transcript(), "SPEAK MENOS\nSPEAK A\n");
}

namespace {
// Frames of a capture file whose absolute sample reaches `level`: how much audible sound it holds.
struct Captured {
    size_t frames = 0;
    size_t audibleFrames = 0;
};
// Skips the 44-byte header and reads four-byte frames, taking the first two bytes as the
// little-endian left sample. A trailing partial frame is ignored, and a sample beyond ±1000 counts
// as audible.
Captured measure(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Captured c;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
        // The shifted byte is promoted to int, and the cast to int16_t makes values from 0x8000 up
        // negative.
        int16_t left = int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
        ++c.frames;
        if (left > 1000 || left < -1000) ++c.audibleFrames;
    }
    return c;
}
}  // namespace

// The whole sentence from the real engine is captured first, then the same sentence with a key 300
// ms in. 44100 frames make a second, so the first run must hold over half a second of audible
// frames and stay under 15 s.
TEST_F(SpeechTest, TheRealVoiceSpeaksIntoTheCaptureAndAKeyCutsIt) {
    const std::string whole = m_dir + "/whole.wav", cut = m_dir + "/cut.wav";
    m_audio = std::move(*platform::openAudioOutput("capture:" + whole));
    start("{Wait 60000}x", true);
    console::speakText("Fim do jogo. Parab\xE9ns, voc\xEA ganhou todos os pontos desta fase.");
    // Closing the output completes the capture file before it is measured.
    m_audio->close();
    Captured full = measure(whole);
    EXPECT_GT(full.audibleFrames, 44100 / 2) << "half a second of audible speech at least";
    EXPECT_LT(full.frames, 44100 * 15);

    // The same sentence with a key pressed 300 ms in: it stops there, and the key waits.
    console::resetSpeech();
    console::resetWavePlayer();
    console::resetConsole();
    base::clock().reset();
    base::clock().setVirtual(true);
    m_audio = std::move(*platform::openAudioOutput("capture:" + cut));
    start("{Wait 300}x", true);
    console::speakText("Fim do jogo. Parab\xE9ns, voc\xEA ganhou todos os pontos desta fase.");
    // The key that cut the speech is still pending after speakText returns.
    EXPECT_TRUE(console::keyPressed());
    m_audio->close();
    Captured shortened = measure(cut);
    EXPECT_LT(shortened.audibleFrames, full.audibleFrames / 2);
    // The bound is 0.45 s of frames, which leaves room above the 300 ms that passed before the
    // key.
    EXPECT_LT(shortened.frames, 44100 * 4 / 10 + 44100 / 20) << "silent within a pump of the key";
    EXPECT_EQ(console::readChar(), 'x');
}

namespace {
// A synthesizer whose voice data is missing.
struct BrokenEngine : platform::NativeSpeechEngine {
    // start returns a nonzero code, which the speech layer shows on screen; the other members do
    // nothing.
    int start(const platform::NativeVoiceSettings&) override { return 268435713; }
    void setParameters(const platform::NativeVoiceSettings&) override {}
    bool speak(std::string_view, const platform::PcmSink&) override { return true; }
    void close() override {}
};
}  // namespace

TEST_F(SpeechTest, ASynthesizerThatCannotStartSaysWhyAndEndsAfterEnter) {
    // DIFONES3 names the voice database, which the error screen repeats on its second row.
    std::ofstream(m_dir + "/Ouvira.ini", std::ios::app) << "[SINTETIZADOR]\nDIFONES3=br4\n";
    console::SpeechSetup speech;
    speech.makeNative = [] { return std::make_unique<BrokenEngine>(); };
    console::configureSpeech(std::move(speech));
    // After the error the console consumes the script's keys, and once the script is spent the
    // shutdown reaches start() as ConsoleClosed.
    EXPECT_THROW(start("x{Enter}"), widget_test::ConsoleClosed);
    // The screen holds single-byte cp1252 text, so the expected row is converted the same way.
    const std::string first = base::cp1252("Erro de inicialização: 268435713 ");
    EXPECT_EQ(console::screen().rowText(0).substr(0, first.size()), first);
    EXPECT_EQ(console::screen().rowText(1).substr(0, 28), "Banco de dados de voz: br4  ");
}

TEST_F(SpeechTest, DocumentsOpenWithTheProgramConfiguredForTheirExtension) {
    const std::string opener = m_dir + "/abre.sh", marker = m_dir + "/aberto";
    // The opener writes its first argument to a temporary file and renames it, so the marker is
    // never read half-written.
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" > " << marker << ".tmp && mv " << marker << ".tmp " << marker << "\n";
    fs::permissions(opener, fs::perms::owner_all);
    std::ofstream(m_dir + "/Leia-me.txt") << "texto";
    // The [OUVIRA] section maps the TXT extension to the opener script.
    std::ofstream(m_dir + "/Ouvira.ini", std::ios::app) << "[OUVIRA]\nPROG.TXT=" << opener << "\n";
    start();
    console::openDocument(m_dir + "/leia-me.TXT");  // a game's spelling of the name
    std::string opened;
    for (int i = 0; i < 500 && opened.empty(); ++i) {  // up to 10 s for the program to run
        std::ifstream in(marker);
        std::getline(in, opened);
        // delayMs keeps the console's time moving, while sleep_for gives the child program real
        // time to run.
        if (opened.empty()) console::delayMs(20), std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The program receives the file's name as it is on disk, found even though the case of the
    // name and extension differs.
    EXPECT_EQ(opened, m_dir + "/Leia-me.txt");
}
