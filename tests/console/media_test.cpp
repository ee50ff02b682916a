// Media-control command strings over the real engines, headless: virtual time (media play
// untimed), mpv's null audio output, FluidSynth into the null sink's mixer.

#include "console/media.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "console_fixture.h"
#include "platform/media_engine.h"
#include "media_files.h"

namespace {

using namespace media_files;

// Runs media command strings with the working directory set to the test folder, so relative file
// names resolve there, and collects every notice sent to the notify hook as its flags and device.
class MediaCommandTest : public widget_test::ScriptedConsoleTest {
protected:
    void SetUp() override {
        ScriptedConsoleTest::SetUp();
        m_before = std::filesystem::current_path();
        // The previous directory is saved so TearDown can return to it after resetMedia has closed
        // every device.
        std::filesystem::current_path(m_dir);
        start("");
        console::setMediaNotifyHook([this](int flags, int id) { m_notices.push_back({flags, id}); });
    }
    void TearDown() override {
        console::resetMedia();
        std::filesystem::current_path(m_before);
        ScriptedConsoleTest::TearDown();
    }
    // Clears the reply first, so a failed command leaves it empty; returns the command's error
    // code, 0 on success.
    int send(std::string_view command) {
        m_reply.clear();
        return console::sendMediaCommand(command, m_reply);
    }
    // Expects the status query to succeed and returns its answer text.
    std::string status(std::string_view alias, std::string_view item) {
        EXPECT_EQ(send("status " + std::string(alias) + " " + std::string(item)), 0);
        return m_reply;
    }
    // Lets the console's waits run until `done` or, since decoding happens on mpv's own thread
    // in real time, a generous real deadline.
    template <class Done>
    bool waitFor(Done done) {
        // A real-time deadline, so a medium that never ends fails the test instead of hanging it;
        // each turn lets the console's waits run for 10 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            console::delayMs(10);
        }
        return true;
    }
    // Keeps only the transcript lines that start with MEDIA, in order.
    std::vector<std::string> mediaLines() {
        std::ifstream in(m_dir + "/transcript");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("MEDIA ")) lines.push_back(line);
        return lines;
    }

    std::filesystem::path m_before;
    std::string m_reply;
    std::vector<std::pair<int, int>> m_notices;
};

TEST_F(MediaCommandTest, BadCommandsAnswerWithAnErrorCode) {
    writeWave(m_dir + "/som.wav", 50);
    std::ofstream(m_dir + "/texto.wav") << "isto n\xE3o \xE9 som\n";
    // A FIFO named as a sound: opening it must fail without blocking.
    ASSERT_EQ(mkfifo((m_dir + "/fila.wav").c_str(), 0600), 0);
    ASSERT_EQ(send("open som.wav alias s"), 0);
    struct {
        const char* command;
        int code;
    } cases[] = {
        {"", console::kMediaMissingCommandString},
        {"   ", console::kMediaMissingCommandString},
        {"dance s", console::kMediaUnrecognizedCommand},
        {"play", console::kMediaMissingParameter},
        {"play nada", console::kMediaInvalidDeviceName},
        {"stop nada", console::kMediaInvalidDeviceName},
        {"close nada", console::kMediaInvalidDeviceName},
        {"status s volume", console::kMediaUnrecognizedKeyword},
        {"status s", console::kMediaMissingParameter},
        {"play s from", console::kMediaMissingParameter},
        {"play s from x", console::kMediaBadInteger},
        {"play s to 10", console::kMediaUnsupportedFunction},
        {"play s depressa", console::kMediaUnrecognizedKeyword},
        {"seek s to agora", console::kMediaBadInteger},
        {"window s handle 12", console::kMediaNoWindow},
        {"window s handle janela", console::kMediaBadInteger},
        {"put s destination at 0 0 -5 10", console::kMediaOutOfRange},
        {"put s destination at 1 2", console::kMediaMissingParameter},
        {"open som.wav alias S", console::kMediaDuplicateAlias},
        {"open \"nao existe.wav\" alias x", console::kMediaFileNotFound},
        {"open cdaudio", console::kMediaInvalidDeviceName},
        {"open som.wav alias", console::kMediaMissingParameter},
        {"open som.wav apelido x", console::kMediaUnrecognizedKeyword},
        // A text that calls itself a sound, and a FIFO that would block whoever opened it.
        {"open texto.wav alias t", console::kMediaInvalidFile},
        {"open fila.wav alias f", console::kMediaFileNotFound},
        {"open \"sem fim", console::kMediaFileNotFound},
    };
    for (auto c : cases) {
        EXPECT_EQ(send(c.command), c.code) << c.command;
        // Every error code used has some error text.
        EXPECT_FALSE(console::mediaErrorText(c.code).empty()) << c.code;
    }
    // A failed open leaves no device under its alias, and none of the errors changed s, which is
    // still stopped.
    EXPECT_EQ(console::mediaDeviceId("t"), 0);
    EXPECT_EQ(console::mediaDeviceId("f"), 0);
    EXPECT_EQ(status("s", "mode"), "stopped");
}

TEST_F(MediaCommandTest, PlayWithNotifyTellsTheEndOnceWithTheDeviceOfThatOpening) {
    writeWave(m_dir + "/som.wav", 300);
    // Command words, path and alias are all read without regard to case, and the reply of open is
    // the new device's number.
    ASSERT_EQ(send("OPEN \"" + m_dir + "/SOM.WAV\" ALIAS midiaSlide"), 0);
    const int device = console::mediaDeviceId("MIDIASLIDE");
    EXPECT_EQ(m_reply, std::to_string(device));
    // The length is the wave's 300 ms.
    EXPECT_EQ(status("midiaSlide", "length"), "300");
    ASSERT_EQ(send("play midiaSlide notify"), 0);
    EXPECT_EQ(status("midiaSlide", "mode"), "playing");
    ASSERT_TRUE(waitFor([&] { return !m_notices.empty(); }));
    EXPECT_EQ(status("midiaSlide", "mode"), "stopped");
    console::delayMs(200);
    // The 200 ms wait after the first notice shows that no second one arrives for the same end.
    EXPECT_EQ(m_notices, (std::vector<std::pair<int, int>>{{console::kMediaNoticeSuccessful, device}}));

    // Played again after its end, it starts over; stopped, its notice says so.
    m_notices.clear();
    ASSERT_EQ(send("play midiaSlide notify"), 0);
    EXPECT_EQ(send("stop midiaSlide"), 0);
    console::delayMs(10);
    EXPECT_EQ(m_notices, (std::vector<std::pair<int, int>>{{console::kMediaNoticeAborted, device}}));
    EXPECT_EQ(send("close midiaSlide"), 0);
    // Closing an alias already closed fails as an unknown device.
    EXPECT_EQ(send("close midiaSlide"), console::kMediaInvalidDeviceName);

    // A new opening of the alias is another device: an old notice cannot be taken for its own.
    ASSERT_EQ(send("open som.wav alias midiaSlide"), 0);
    EXPECT_NE(console::mediaDeviceId("midiaSlide"), device);
}

TEST_F(MediaCommandTest, PlayWaitReturnsAtTheEndAndTwoAliasesPlayTogether) {
    writeWave(m_dir + "/lugar.wav", 2000);
    writeWave(m_dir + "/slide.wav", 100);
    ASSERT_EQ(send("open lugar.wav alias midiaLugar"), 0);
    ASSERT_EQ(send("open slide.wav alias midiaSlide"), 0);
    ASSERT_EQ(send("play midiaLugar"), 0);
    // play without wait returns at once, so midiaLugar plays on while midiaSlide plays to its end
    // before this returns.
    ASSERT_EQ(send("play midiaSlide wait"), 0);
    EXPECT_EQ(status("midiaSlide", "mode"), "stopped");
    ASSERT_EQ(send("close midiaSlide"), 0);
    EXPECT_EQ(status("midiaLugar", "length"), "2000");
    ASSERT_EQ(send("seek midiaLugar to 1500"), 0);
    // After a seek the device reports stopped.
    EXPECT_EQ(status("midiaLugar", "mode"), "stopped");
    EXPECT_EQ(send("close all"), 0);
    // close all closes every alias, so midiaLugar has no device afterwards.
    EXPECT_EQ(console::mediaDeviceId("midiaLugar"), 0);
}

TEST_F(MediaCommandTest, TranscriptShowsNamesInTheCurrentFolderAndNoWindowNumber) {
    writeWave(m_dir + "/som.wav", 10);
    const std::string handle = std::to_string(console::mediaWindowHandle());
    send("open \"" + m_dir + "\\som.wav\" alias midiaSlide");
    send("window midiaSlide handle " + handle);
    send("put midiaSlide destination");
    send("open \"/outra/pasta/x.wav\" alias y");
    // A file in the current folder is shown by its bare name even with a backslash before it, the
    // window handle becomes a fixed word, and a path elsewhere is kept whole.
    EXPECT_EQ(mediaLines(), (std::vector<std::string>{
                                "MEDIA open \"som.wav\" alias midiaSlide",
                                "MEDIA window midiaSlide handle <janela>",
                                "MEDIA put midiaSlide destination",
                                "MEDIA open \"/outra/pasta/x.wav\" alias y",
                            }));
}

TEST_F(MediaCommandTest, MidiFilePlaysInVirtualTimeThroughTheSynthesizer) {
    writeMidi(m_dir + "/musica.mid");
    ASSERT_EQ(send("open musica.mid alias m"), 0);
    ASSERT_EQ(send("play m notify"), 0);
    const int64_t started = base::clock().nowMs();
    ASSERT_TRUE(waitFor([&] { return !m_notices.empty(); }));
    // The file's ticks are counted by the samples rendered, so its end comes on the clock.
    EXPECT_GE(base::clock().nowMs() - started, 450);
    EXPECT_LE(base::clock().nowMs() - started, 1500);
    EXPECT_EQ(status("m", "mode"), "stopped");
}

TEST_F(MediaCommandTest, MidiNotesSoundOnTheMidiChannel) {
    // Channels 0 and -1 open; 5 does not.
    ASSERT_TRUE(console::midiOpen(0));
    EXPECT_FALSE(console::midiOpen(5));
    ASSERT_TRUE(console::midiOpen(-1));
    auto loudness = [&] {
        // 4410 frames of two interleaved channels, and the loudest sample's absolute value is
        // returned.
        std::vector<int16_t> out(2 * 4410, 0);
        m_audio->mixer().render(out.data(), 4410);
        int peak = 0;
        for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
        return peak;
    };
    EXPECT_LT(loudness(), 10);  // silence, but for the synthesizer's dither
    console::midiNoteOn(4, 0);
    EXPECT_GT(loudness(), 100);
    console::midiNoteOff(4, 0);
    // Twenty more renders give the released note time to die away.
    for (int i = 0; i < 20; ++i) loudness();  // the note dies away
    EXPECT_LT(loudness(), 100);
    console::midiClose();
    EXPECT_FALSE(console::midiIsOpen());
}

TEST(MidiNoteNumber, OctavesZeroToSixAddTheSemitoneOthersTakeMinusOne) {
    struct {
        int octave, semitone, note;
    } cases[] = {
        {0, 0, 12}, {4, 0, 60}, {4, 9, 69}, {6, 11, 95},
        {-1, 5, -1},     // 12 × 0 − 1: no note at all
        {7, 5, 95},      // 12 × 8 − 1
        {6, 40, 124}, {6, 50, -1},  // past 127 a packed message would spill into the velocity
        {3, -100, -1},
    };
    for (auto c : cases) EXPECT_EQ(console::midiNoteNumber(c.octave, c.semitone), c.note) << c.octave << " " << c.semitone;
}

// The engine hands each frame of a film to its sink, as large as asked, opaque.
TEST(MediaEngine, FilmFramesReachTheSinkAndASoundHasNone) {
    char tmpl[] = "/tmp/ludomar-media-XXXXXX";
    // mkdtemp makes a new folder of its own, removed at the end, since this test has no fixture.
    const std::string dir = mkdtemp(tmpl);
    writeFilm(dir + "/filme.avi", 10);
    writeWave(dir + "/som.wav", 50);
    platform::MediaSettings settings;
    settings.silentAudio = true;
    settings.untimed = true;
    // openMedium returns either the medium or an error text, which the assertion prints.
    auto sound = platform::openMedium(dir + "/som.wav", settings, {});
    ASSERT_TRUE(sound.has_value()) << sound.error();
    EXPECT_FALSE((*sound)->hasVideo());

    auto film = platform::openMedium(dir + "/filme.avi", settings, {});
    ASSERT_TRUE(film.has_value()) << film.error();
    ASSERT_TRUE((*film)->hasVideo());
    int frames = 0;
    uint32_t centre = 0;
    (*film)->setVideoOutput(40, 20, [&](const platform::Picture& p) {
        ++frames;
        ASSERT_EQ(p.width, 40);
        ASSERT_EQ(p.height, 20);
        centre = p.at(20, 10);
    });
    ASSERT_TRUE((*film)->play());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) ended = (*film)->poll();
    (*film)->poll();
    EXPECT_TRUE(ended);
    EXPECT_GT(frames, 0);
    // Red, give or take the colour conversion.
    EXPECT_GT((centre >> 16) & 0xFF, 200u);
    EXPECT_LT((centre >> 8) & 0xFF, 40u);
    EXPECT_EQ(centre >> 24, 0xFFu);
    std::filesystem::remove_all(dir);
}

}  // namespace
