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
    EXPECT_EQ(app::readProgramSettings().gameServerUrl, app::kDefaultGameServer);
}

TEST_F(SettingsTest, TheFirstRunSeedsTheDataFolderAndLaterRunsKeepIt) {
    ASSERT_TRUE(app::prepareDataDirectory());
    for (const char* folder : {"jogos", "modelos", "midias", "som/ludomar"})
        EXPECT_TRUE(fs::is_directory(m_dir + "/data/ludomar/" + folder)) << folder;
    // The logo comes from the installed data beside the program.
    EXPECT_TRUE(fs::exists(m_dir + "/data/ludomar/jogos/ludomar_logo.bmp"));
    std::ofstream(m_dir + "/data/ludomar/jogos/meu.txt") << "do usuário";
    fs::remove(m_dir + "/data/ludomar/jogos/ludomar_logo.bmp");
    ASSERT_TRUE(app::prepareDataDirectory());
    EXPECT_TRUE(fs::exists(m_dir + "/data/ludomar/jogos/meu.txt"));
    EXPECT_FALSE(fs::exists(m_dir + "/data/ludomar/jogos/ludomar_logo.bmp"));  // the user's choice
}
