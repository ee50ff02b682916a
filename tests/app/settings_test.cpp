/*
 * Checks how the program's settings are read, how the data folder is first filled, and when the
 * machine-wide settings file applies. SetUp points XDG_DATA_HOME and the settings locations into a
 * fresh /tmp folder, so the real user's files are never read; TearDown undoes both. Default
 * folders fall under data/ludomar inside it. The second location, under "none", holds the
 * machine-wide file only when a test creates it.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/config.h"

namespace fs = std::filesystem;

namespace {
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ludomar-settings-XXXXXX";
        m_dir = mkdtemp(tmpl);
        // The 1 overwrites any XDG_DATA_HOME already set.
        setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
        console::setConfigLocations({m_dir + "/Ouvira.ini", m_dir + "/none/Ouvira.ini", m_dir});
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(m_dir);
    }
    std::string m_dir;
};
}  // namespace

TEST_F(SettingsTest, DefaultsAreTheUsersDataFoldersAndEachSettingKeepsItsOwnValue) {
    // Only DIRMIDIAS and URLJOGOS are set, so the other folders keep their defaults and the
    // address gains its final slash.
    std::ofstream(m_dir + "/Ouvira.ini") << "[LUDOMAR]\nDIRMIDIAS=" << m_dir << "/minhas\nURLJOGOS=http://x/jogos\n";
    app::ProgramSettings s = app::readProgramSettings();
    EXPECT_EQ(s.gamesRoot, m_dir + "/data/ludomar/jogos");
    EXPECT_EQ(s.modelsDirectory, m_dir + "/data/ludomar/modelos");
    EXPECT_EQ(s.mediaDirectory, m_dir + "/minhas");
    EXPECT_EQ(s.messageSoundDirectory, m_dir + "/data/ludomar/som/ludomar");
    EXPECT_EQ(s.gameServerUrl, "http://x/jogos/");
}

TEST_F(SettingsTest, TheServerAddressEndsInExactlyOneSlash) {
    EXPECT_EQ(app::withFinalSlash("http://x/jogos"), "http://x/jogos/");
    EXPECT_EQ(app::withFinalSlash("http://x/jogos/"), "http://x/jogos/");
    // With no user file written, the default server address is used.
    EXPECT_EQ(app::readProgramSettings().gameServerUrl, app::kDefaultGameServer);
}

TEST_F(SettingsTest, TheFirstRunSeedsTheDataFolderAndLaterRunsKeepIt) {
    // The first call creates the four folders and copies in the logo.
    ASSERT_TRUE(app::prepareDataDirectory());
    for (const char* folder : {"jogos", "modelos", "midias", "som/ludomar"})
        EXPECT_TRUE(fs::is_directory(m_dir + "/data/ludomar/" + folder)) << folder;
    // The logo comes from the installed data beside the program.
    EXPECT_TRUE(fs::exists(m_dir + "/data/ludomar/jogos/ludomar_logo.bmp"));
    std::ofstream(m_dir + "/data/ludomar/jogos/meu.txt") << "do usuário";
    fs::remove(m_dir + "/data/ludomar/jogos/ludomar_logo.bmp");
    // The second call finds the folder in place and adds nothing back: the user's file stays and
    // the removed logo stays gone.
    ASSERT_TRUE(app::prepareDataDirectory());
    EXPECT_TRUE(fs::exists(m_dir + "/data/ludomar/jogos/meu.txt"));
    EXPECT_FALSE(fs::exists(m_dir + "/data/ludomar/jogos/ludomar_logo.bmp"));  // the user's choice
}

// The machine-wide file gives the program's settings only to a user without a file of their
// own, or whose file says LEGADO=S; the legacy setting is settled before any of them is read.
TEST_F(SettingsTest, TheMachineWideFileCountsOnlyWithoutAUserFileOrWithLegado) {
    const std::string machine = m_dir + "/maquina";
    fs::create_directories(m_dir + "/none");
    std::ofstream(m_dir + "/none/Ouvira.ini")
        << "[LUDOMAR]\nDIRLUDOMAR=" << machine << "/som\nURLJOGOS=http://maquina/\nDIRJOGOS=" << machine
        << "/jogos\nDIRMIDIAS=" << machine << "/midias\nDIRMODELOS=" << machine << "/modelos\n";
    struct {
        const char* user;  // nullptr: the user has no file
        bool machineWide;
    } cases[] = {{"[OUVIRA]\nFALANDO=Sim\n", false}, {"[OUVIRA]\nLEGADO=Sim\n", true}, {nullptr, true}};
    for (const auto& c : cases) {
        fs::remove(m_dir + "/Ouvira.ini");
        if (c.user) std::ofstream(m_dir + "/Ouvira.ini") << c.user;
        console::setLegacyMode(true);  // as at program start
        // The legacy setting is re-read from this case's user file, which may switch it off.
        console::applyLegacySetting();
        const app::ProgramSettings s = app::readProgramSettings();
        // In the machine-wide cases the sound folder comes from DIRLUDOMAR, hence "/som" rather
        // than the default "/som/ludomar".
        const std::string from = c.machineWide ? machine : m_dir + "/data/ludomar";
        const char* which = c.user ? c.user : "(none)";
        EXPECT_EQ(s.messageSoundDirectory, from + (c.machineWide ? "/som" : "/som/ludomar")) << which;
        EXPECT_EQ(s.gamesRoot, from + "/jogos") << which;
        EXPECT_EQ(s.mediaDirectory, from + "/midias") << which;
        EXPECT_EQ(s.modelsDirectory, from + "/modelos") << which;
        EXPECT_EQ(s.gameServerUrl, c.machineWide ? "http://maquina/" : app::kDefaultGameServer) << which;
    }
    // Legacy mode is restored to its starting value for the tests that follow.
    console::setLegacyMode(true);
}
