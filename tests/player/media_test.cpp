// The place's and the slides' media under their two aliases, with the game folder as the
// current folder, headless and in virtual time.

#include "player/media.h"

#include <filesystem>
#include <fstream>

#include "../console/console_fixture.h"
#include "console/media.h"
#include "../console/media_files.h"

namespace {

using namespace media_files;

namespace fs = std::filesystem;


// Each test runs with the scratch game folder as the current folder, so media names resolve inside
// it. The previous folder is saved first so TearDown can restore it. start("") begins a console
// with no typed keys.
class PlayerMediaTest : public widget_test::ScriptedConsoleTest {
protected:
    void SetUp() override {
        ScriptedConsoleTest::SetUp();
        m_saved = fs::current_path();
        // The Sons subfolder is there for the test that names a file through a folder.
        fs::create_directories(m_dir + "/jogo/Sons");
        fs::current_path(m_dir + "/jogo");
        start("");
    }
    // Both aliases are stopped before the console's media state is reset. The current folder is
    // restored before the base TearDown runs.
    void TearDown() override {
        player::stopSlideMedia();
        player::stopPlaceMedia();
        console::resetMedia();
        fs::current_path(m_saved);
        ScriptedConsoleTest::TearDown();
    }
    // The media commands sent since the last call.
    std::vector<std::string> commands() {
        // The whole transcript is reread on each call. MEDIA lines are counted and the first
        // m_commandsRead are skipped, so repeated calls return only new commands. substr(6) drops
        // the "MEDIA " prefix.
        std::ifstream in(m_dir + "/transcript");
        std::vector<std::string> lines;
        size_t seen = 0;
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("MEDIA ") && seen++ >= m_commandsRead) lines.push_back(line.substr(6));
        m_commandsRead += lines.size();
        return lines;
    }

    fs::path m_saved;
    // The number of MEDIA lines already handed out by commands().
    size_t m_commandsRead = 0;
};

// The name is trimmed of its blanks and quoted in the open command. A slide medium is played with
// notify. Waiting with true lets it finish and then sends stop and close, after which the alias
// has no mode.
TEST_F(PlayerMediaTest, SlideMediumPlaysToItsEndAndTheWaitStopsIt) {
    writeWave(m_dir + "/jogo/a.wav", 300);
    player::playSlideMedia("  a.wav ");
    EXPECT_TRUE(player::slideMediaPlaying());
    player::waitForSlideMedia(true);
    EXPECT_FALSE(player::slideMediaPlaying());
    EXPECT_EQ(commands(), (std::vector<std::string>{"open \"a.wav\" alias midiaSlide", "play midiaSlide notify",
                                                    "stop midiaSlide", "close midiaSlide"}));
    EXPECT_EQ(console::mediaMode("midiaSlide"), "");
}

// When the open fails, nothing is played. A query on the alias returns kMediaInvalidDeviceName,
// and waiting returns without moving the virtual clock. The blank name sends no open command of
// its own: the only open in the list is the one for "nada.wav".
TEST_F(PlayerMediaTest, AMissingFileLeavesNothingToWaitFor) {
    player::playSlideMedia("nada.wav");
    EXPECT_FALSE(player::slideMediaPlaying());
    EXPECT_EQ(player::mediaCommand("status midiaSlide mode"), console::kMediaInvalidDeviceName);
    const int64_t before = base::clock().nowMs();
    player::waitForSlideMedia(false);
    EXPECT_EQ(base::clock().nowMs(), before);
    player::playSlideMedia("   ");
    EXPECT_EQ(commands(), (std::vector<std::string>{"open \"nada.wav\" alias midiaSlide", "status midiaSlide mode",
                                                    "stop midiaSlide", "close midiaSlide"}));
}

// The name keeps its backslash and its letter case in the command, while the file is found under
// Sons/Vento.wav. A place medium is played without notify.
TEST_F(PlayerMediaTest, NamesWithAFolderStandAsWrittenInAnyLetterCase) {
    writeWave(m_dir + "/jogo/Sons/Vento.wav", 50);
    player::playPlaceMedia("sons\\VENTO.WAV");
    EXPECT_EQ(console::mediaMode("midiaLugar"), "playing");
    // A result of 0 means the query succeeded. The length text it returns is read afterwards
    // through lastMediaResult.
    EXPECT_EQ(player::mediaCommand("status midiaLugar length"), 0);
    EXPECT_EQ(player::lastMediaResult(), "50");
    player::stopPlaceMedia();
    EXPECT_EQ(commands(), (std::vector<std::string>{"open \"sons\\VENTO.WAV\" alias midiaLugar", "play midiaLugar",
                                                    "status midiaLugar length", "stop midiaLugar",
                                                    "close midiaLugar"}));
}

// The place medium is much longer than the slide's, so it is still open after the slide medium has
// ended.
TEST_F(PlayerMediaTest, PlaceAndSlideMediaAreIndependent) {
    writeWave(m_dir + "/jogo/lugar.wav", 5000);
    writeWave(m_dir + "/jogo/b.wav", 50);
    player::playPlaceMedia("lugar.wav");
    player::playSlideMedia("b.wav");
    player::waitForSlideMedia(false);
    EXPECT_NE(console::mediaMode("midiaLugar"), "");
    // An end notice of the slide medium that was stopped is not taken for the next one's. A
    // MIDI file keeps to the virtual clock, so it is surely still playing after one pump.
    const std::string track = {0, '\xC0', 0, 0, '\x90', 60, 100, '\x83', '\x60', '\x80', 60, 0, 0, '\xFF', 0x2F, 0};
    // The file is written in binary so no byte is translated.
    std::ofstream(m_dir + "/jogo/m.mid", std::ios::binary)
        << std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0", 21) << char(track.size()) << track;
    player::playSlideMedia("m.mid");
    EXPECT_TRUE(player::slideMediaPlaying());
    // Stopping and replaying the same file leaves an end notice from the stopped play pending.
    // processEvents delivers it, and the new play must still report that it is playing.
    player::stopSlideMedia();
    player::playSlideMedia("m.mid");
    console::processEvents();
    EXPECT_TRUE(player::slideMediaPlaying());
    player::waitForSlideMedia(false);
    EXPECT_FALSE(player::slideMediaPlaying());
}

// filme.avi holds only text, so its open fails and no window or put command follows. f.wav opens
// without window commands. The wave copied as f.Mpeg gets "window" and "put" before play, the
// extension matched in any letter case.
TEST_F(PlayerMediaTest, AFilmIsPutIntoTheWindowAndASoundIsNot) {
    // Text pretending to be films: the window commands follow only a successful opening.
    std::ofstream(m_dir + "/jogo/filme.avi") << "nada";
    writeWave(m_dir + "/jogo/f.wav", 20);
    player::playSlideMedia("filme.avi");
    EXPECT_FALSE(player::slideMediaPlaying());
    player::playSlideMedia("f.wav");
    player::waitForSlideMedia(false);
    // The same wave under a film extension isolates the effect of the name.
    fs::copy_file(m_dir + "/jogo/f.wav", m_dir + "/jogo/f.Mpeg");
    player::playSlideMedia("f.Mpeg");
    player::stopSlideMedia();
    EXPECT_EQ(commands(), (std::vector<std::string>{
                              "open \"filme.avi\" alias midiaSlide",
                              "open \"f.wav\" alias midiaSlide",
                              "play midiaSlide notify",
                              "stop midiaSlide",
                              "close midiaSlide",
                              "open \"f.Mpeg\" alias midiaSlide",
                              "window midiaSlide handle <janela>",
                              "put midiaSlide destination",
                              "play midiaSlide notify",
                              "stop midiaSlide",
                              "close midiaSlide",
                          }));
}

}  // namespace
