#include "storage/game_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../console/console_fixture.h"
#include "base/text.h"
#include "model/game.h"
#include "model/game_session.h"
#include "model/messages.h"

namespace fs = std::filesystem;

namespace {

class GameFoldersTest : public widget_test::ScriptedConsoleTest {
protected:
    void SetUp() override {
        ScriptedConsoleTest::SetUp();
        m_oldDir = fs::current_path();
        m_root = m_dir + "/jogos";
        fs::create_directories(m_root);
        fs::current_path(m_root);
    }
    void TearDown() override {
        fs::current_path(m_oldDir);
        ScriptedConsoleTest::TearDown();
    }
    // A fresh games root holding `entries`: names ending in "/" are folders, the others files.
    void makeRoot(const std::vector<std::string>& entries) {
        fs::current_path(m_dir);
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        for (const std::string& e : entries) {
            if (e.ends_with('/'))
                fs::create_directories(m_root + "/" + e);
            else
                std::ofstream(m_root + "/" + e) << "[DADOS GERAIS]\r\n";
        }
        fs::current_path(m_root);
    }
    std::string said(std::string_view code) { return "SAY " + base::toUtf8(model::messageText(code)) + "\n"; }
    // What was said, without the typed letters and the clicks around it.
    std::string sayings() {
        std::istringstream in(events());
        std::string out, line;
        while (std::getline(in, line))
            if (line.starts_with("SAY ")) out += line + "\n";
        return out;
    }

    fs::path m_oldDir;
    std::string m_root;
    model::GameSession m_session;
};

TEST_F(GameFoldersTest, ChoosingTheGameFile) {
    struct Case {
        std::vector<std::string> files;
        std::string given;   // the name already known, e.g. from the command line
        std::string keys;
        bool ready;
        std::string name;    // the name settled on
        std::vector<std::string> codes;  // what is said, in order: messages and the names browsed
    };
    const std::vector<Case> cases = {
        // One game in the folder: opened without asking, whatever name was given.
        {{"unico.jog", "leia.txt"}, "outro.jog", "", true, "unico.jog", {}},
        {{"unico.jog"}, "", "", true, "unico.jog", {}},
        {{"a.jog", "aventura.jog"}, "", "aventura{Enter}", true, "aventura.jog", {"ZUNOMJOG"}},
        {{"a.jog", "aventura.jog"}, "", "aventura.JOG{Enter}", true, "aventura.JOG", {"ZUNOMJOG"}},
        {{"a.jog", "aventura.jog"}, "aventura", "", true, "aventura.jog", {}},
        {{"a.jog", "b.jog"}, "", "{Esc}", false, "", {"ZUNOMJOG", "ZUDESIST"}},
        {{"a.jog", "b.jog"}, "", "{Enter}", false, "", {"ZUNOMJOG", "ZUDESIST"}},
        {{"a.jog", "b.jog"}, "", "{Down}{Down}{Enter}", true, "b.jog", {"ZUNOMJOG", "a.jog", "b.jog"}},
        {{"a.jog", "b.jog"}, "", "{Down}{Esc}", false, "", {"ZUNOMJOG", "a.jog", "ZUDESIST"}},  // Esc in the list
        {{"a.jog", "b.jog"}, "", "novo{Enter}n", false, "novo.jog", {"ZUNOMJOG", "ZUNAOEXI", "ZUQUERCR", "ZUDESIST"}},
        {{"leia.txt"}, "", "{Down}", false, "", {"ZUNOMJOG", "ZUNAOTEM"}},
        {{"leia.txt"}, "", "{Esc}", false, "", {"ZUNOMJOG", "ZUDESIST"}},
    };
    for (const Case& c : cases) {
        makeRoot(c.files);
        start(c.keys);
        std::string name = c.given;
        EXPECT_EQ(storage::chooseGameFile(name), c.ready) << c.keys;
        EXPECT_EQ(name, c.name) << c.keys;
        std::string expected;
        for (const std::string& code : c.codes) expected += said(code);
        EXPECT_EQ(sayings(), expected) << c.keys;
    }
    EXPECT_FALSE(fs::exists(m_root + "/novo.jog"));
}

TEST_F(GameFoldersTest, AYesToANewGameLeavesAnEmptyFileAndANewGame) {
    makeRoot({"jogos/", "jogos/a.jog", "jogos/b.jog"});
    m_session.newGame();
    m_session.jogo.nLugares = 0;
    m_session.jogo.lugares[1].reset();
    start("{Enter}novo{Enter}S");
    EXPECT_TRUE(storage::openGame(m_session, m_root));
    EXPECT_EQ(m_session.fileName, "novo.jog");
    EXPECT_TRUE(fs::exists(m_root + "/jogos/novo.jog"));
    EXPECT_EQ(fs::file_size(m_root + "/jogos/novo.jog"), 0u);
    ASSERT_EQ(m_session.jogo.nLugares, 1);
    ASSERT_NE(m_session.jogo.lugar(1), nullptr);
    EXPECT_EQ(m_session.jogo.lugar(1)->nome, "Capa");
}

// Choosing the folder, then the file, then loading: the game, its name and its folder are the
// session's, and the game's folder is the current one, so the names inside the game resolve.
TEST_F(GameFoldersTest, OpeningAGameFromTheGamesRoot) {
    makeRoot({"alfa/", "quiz/"});
    std::ofstream(m_root + "/quiz/quiz.jog") << "[DADOS GERAIS]\r\nNOME DO JOGO=Quiz\r\n";
    std::ofstream(m_root + "/alfa/a.jog") << "[DADOS GERAIS]\r\n";
    m_session.fileName = "velho.jog";
    start("{Down}{Enter}");
    ASSERT_TRUE(storage::openGame(m_session, m_root));
    EXPECT_EQ(m_session.folder, m_root + "/quiz");
    EXPECT_EQ(fs::current_path(), fs::path(m_root + "/quiz"));
    EXPECT_EQ(m_session.fileName, "quiz.jog");  // the folder's only game, whatever was open before
    EXPECT_EQ(m_session.jogo.dadosGerais.nomeJogo, "Quiz");

    // Between two actions the menu closes the file and goes back to the root.
    EXPECT_TRUE(storage::leaveGame(m_session, m_root));
    EXPECT_EQ(m_session.fileName, "");
    EXPECT_EQ(m_session.folder, "");
    EXPECT_EQ(fs::current_path(), fs::path(m_root));

    // Giving up the folder opens nothing and stays where it was.
    start("{Esc}");
    EXPECT_FALSE(storage::openGame(m_session, m_root));
    EXPECT_EQ(m_session.folder, "");
    EXPECT_EQ(fs::current_path(), fs::path(m_root));
}

// A game named on the command line: a path whose folder is not there is said, not followed
// into whatever folder we were in.
TEST_F(GameFoldersTest, OpeningAGameByItsPath) {
    makeRoot({"Ação/"});
    std::ofstream(m_root + "/Ação/jogo.jog") << "[DADOS GERAIS]\r\nNOME DO JOGO=Acentos\r\n";
    start("");
    ASSERT_TRUE(storage::openGameFile(m_session, m_root + "/Ação/jogo.jog"));
    EXPECT_EQ(m_session.folder, m_root + "/Ação");
    EXPECT_EQ(m_session.jogo.dadosGerais.nomeJogo, "Acentos");

    fs::current_path(m_root);
    start("");
    EXPECT_FALSE(storage::openGameFile(m_session, m_root + "/sumiu/jogo.jog"));
    EXPECT_EQ(fs::current_path(), fs::path(m_root));
    EXPECT_TRUE(sayings().starts_with(said("ZUNAOEXI"))) << sayings();
}

TEST_F(GameFoldersTest, FoldersAreOfferedByName) {
    makeRoot({"beta/", "Alfa/", "10 jogos/", "2 jogos/", "solto.jog"});
    EXPECT_EQ(storage::gameFolderNames(m_root), (std::vector<std::string>{"2 jogos", "10 jogos", "Alfa", "beta"}));

    start("{Down}{Enter}");
    EXPECT_EQ(storage::chooseGameFolder(m_root), m_root + "/10 jogos");
}

// "_" joins the words of a name: it is read as a blank, in the folder menu and in the list of
// game files, and still shown as written.
TEST_F(GameFoldersTest, NamesAreReadWithTheirUnderscoresAsBlanks) {
    makeRoot({"casa_da_vovo/", "casa_da_vovo/a_casa.jog", "casa_da_vovo/b.jog"});
    start("{Enter}");
    EXPECT_EQ(storage::chooseGameFolder(m_root), m_root + "/casa_da_vovo");
    EXPECT_EQ(sayings(), said("ZUESCPAS") + "SAY casa da vovo\n");

    fs::current_path(m_root + "/casa_da_vovo");
    start("{Down}{Esc}");
    std::string name;
    EXPECT_FALSE(storage::chooseGameFile(name));
    EXPECT_EQ(sayings(), said("ZUNOMJOG") + "SAY a casa.jog\n" + said("ZUDESIST"));
}

TEST_F(GameFoldersTest, GivingUpTheFolderChoice) {
    for (const auto& entries : {std::vector<std::string>{}, std::vector<std::string>{"alfa/"}}) {
        makeRoot(entries);
        start("{Esc}");
        EXPECT_EQ(storage::chooseGameFolder(m_root), "");
        EXPECT_EQ(fs::current_path(), fs::path(m_root));
        std::string expected = said("ZUESCPAS");
        for (const std::string& e : entries) expected += said(e.substr(0, e.size() - 1));  // the first item is read
        EXPECT_EQ(sayings(), expected + said("ZUDESIST"));
    }
}

TEST_F(GameFoldersTest, CreatingTheGameFolder) {
    struct Case {
        std::string keys;
        std::string folder;  // under the games root; empty when nothing was made or chosen
        std::vector<std::string> codes;  // messages and the folder names read in the menu
    };
    const std::vector<Case> cases = {
        {"novo{Enter}", "novo", {"ZUDIRACR"}},
        {"velho{Enter}s", "velho", {"ZUDIRACR", "ZUDIREXI"}},
        {"VELHO{Enter}S", "velho", {"ZUDIRACR", "ZUDIREXI"}},
        {"velho{Enter}n", "", {"ZUDIRACR", "ZUDIREXI", "ZUDESIST"}},
        {"novo{Esc}", "", {"ZUDIRACR"}},
        {"   {Enter}", "", {"ZUDIRACR"}},
        {"{Down}{Down}{Enter}S", "velho", {"ZUDIRACR", "ZUESCPAS", "outro", "velho", "ZUDIREXI"}},
        {"{Down}{Esc}", "", {"ZUDIRACR", "ZUESCPAS", "outro", "ZUDESIST"}},
    };
    for (const Case& c : cases) {
        makeRoot({"outro/", "velho/"});
        start(c.keys);
        const std::string expected = c.folder.empty() ? "" : m_root + "/" + c.folder;
        m_session.folder.clear();
        EXPECT_EQ(storage::createGameFolder(m_session, m_root), expected) << c.keys;
        EXPECT_EQ(fs::current_path(), fs::path(c.folder.empty() ? m_root : expected)) << c.keys;
        EXPECT_EQ(m_session.folder, expected) << c.keys;
        EXPECT_EQ(fs::exists(m_root + "/novo"), c.folder == "novo") << c.keys;
        std::string codes;
        for (const std::string& code : c.codes) codes += said(code);
        EXPECT_EQ(sayings(), codes) << c.keys;
        fs::current_path(m_root);
    }
}

TEST_F(GameFoldersTest, FileListsForTheEditor) {
    makeRoot({"b.jpg", "a.JPG", "c.jpeg", "fundo.bmp", "pasta.jpg/"});
    EXPECT_EQ(storage::listFiles("*.jpg"), "a.JPG|b.jpg");
    EXPECT_EQ(storage::listFiles("*.gif"), "");
    const std::string joined = storage::listFiles("*.gif") + "|" + storage::listFiles("*.jpg") + "|" +
                               storage::listFiles("*.png") + "|" + storage::listFiles("*.jpeg");
    EXPECT_EQ(storage::cleanOptionList(joined), "a.JPG|b.jpg|c.jpeg");
}

TEST(CleanOptionList, LeavesOneBarBetweenNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"|a||b|", "a|b"},
        {"||||a|||||b||||", "a|b"},
        {"a|b", "a|b"},
        {"|||", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(storage::cleanOptionList(in), out) << in;
}

}  // namespace
