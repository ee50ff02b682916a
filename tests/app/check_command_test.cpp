/*
 * Tests the game checker through app::runCheck with its output sent to a temporary stream.
 * writeGame builds a two-place game in a per-test temporary folder and writes it with
 * storage::writeGameText, and check reads back what runCheck printed. Status 0 means no findings,
 * 1 means findings and 2 means a game that did not load. The last tests check the sample games and
 * run the real binary with --check.
 */
#include "app/check_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "app/command_line.h"
#include "base/text.h"
#include "model/game.h"
#include "storage/game_file.h"

namespace fs = std::filesystem;

namespace {

class CheckCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and separate tests out of each
        // other's folders; remove_all clears what an earlier run left.
        folder_ = fs::temp_directory_path() / ("ludomar_check_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A two-place game; `second` names the first place's target.
    std::string writeGame(const std::string& target) {
        model::TJogo game;
        model::resetGeneralData(game);
        model::resetModel(game);
        for (int n : {1, 2}) {
            game.lugares[n] = model::newPlace();
            // Converted to code page 1252, the encoding the game file holds.
            game.lugares[n]->nome = n == 1 ? "Capa" : base::cp1252("Saída");
        }
        game.nLugares = 2;
        // A target that names no place or category is what the checker reports.
        game.lugares[1]->lugarErro = base::cp1252(target);
        game.lugares[2]->terminador = true;
        std::string path = (folder_ / "jogo.jog").string();
        std::ofstream(path, std::ios::binary) << storage::writeGameText(game);
        return path;
    }

    // Runs the check with its output caught; returns the status and fills `output_`.
    int check(const std::string& path) {
        std::FILE* out = std::tmpfile();
        int status = app::runCheck(path, out);
        // Rewound so the reads below start at the first byte the check wrote.
        std::rewind(out);
        output_.clear();
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, out)) output_.append(buffer, n);
        std::fclose(out);
        return status;
    }

    fs::path folder_;
    std::string output_;
};

TEST_F(CheckCommand, ACleanGameExitsWithZero) {
    EXPECT_EQ(check(writeGame("Saída")), 0);
    EXPECT_EQ(output_, "Nenhum problema encontrado.\n");
}

TEST_F(CheckCommand, FindingsArePrintedInUtf8AndExitWithOne) {
    EXPECT_EQ(check(writeGame("Porão")), 1);
    EXPECT_EQ(output_,
              "Lugar 1 (Capa), destino da resposta errada: o destino \"Porão\" não é lugar nem categoria.\n");
}

TEST_F(CheckCommand, AGameThatDoesNotLoadExitsWithTwoAndSaysTheLine) {
    std::ofstream(folder_ / "jogo.jog", std::ios::binary) << "[DADOS GERAIS]\r\nNOME DO JOGO=X\r\nCOR=Azul\r\n";
    EXPECT_EQ(check((folder_ / "jogo.jog").string()), 2);
    EXPECT_TRUE(output_.starts_with("Erro ao carregar o jogo na linha 3: \"COR=Azul\"")) << output_;
    // A file that cannot be opened has no line to quote, so its message differs.
    EXPECT_EQ(check((folder_ / "sumido.jog").string()), 2);
    EXPECT_TRUE(output_.starts_with("O jogo não pôde ser lido")) << output_;
}

TEST_F(CheckCommand, TheNameMayDifferInLetterCaseFromTheFile) {
    writeGame("Saída");
    // The file on disk is "jogo.jog"; asking for it in capitals must still find it.
    EXPECT_EQ(check((folder_ / "JOGO.JOG").string()), 0);
}

TEST(SampleGames, PassTheChecker) {
    for (const char* game : {"quiz_bichos/quiz_bichos.jog", "casa_da_vovo/casa_da_vovo.jog"}) {
        std::FILE* out = std::tmpfile();
        EXPECT_EQ(app::runCheck(std::string(LUDOMAR_SOURCE_DIR "/data/jogos/") + game, out), 0) << game;
        std::fclose(out);
    }
}

TEST(CheckOption, IsABatchCommandOfTheProgram) {
    auto cl = app::parseCommandLine({"--check=jogo.jog"});
    ASSERT_TRUE(cl) << cl.error();
    EXPECT_EQ(cl->checkFile, "jogo.jog");

    // The real program: no window, speech or key wait, only the findings and the status.
    std::string command = std::string(LUDOMAR_BINARY) + " --check=" LUDOMAR_SOURCE_DIR
                          "/data/jogos/quiz_bichos/quiz_bichos.jog </dev/null 2>&1";
    std::FILE* run = ::popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string output;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, run)) output.append(buffer, n);
    int status = ::pclose(run);
    // WIFEXITED is checked first because WEXITSTATUS means nothing for a process ended by a
    // signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(output, "Nenhum problema encontrado.\n");
}

}  // namespace
