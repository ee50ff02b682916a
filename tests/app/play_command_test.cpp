// `ludomar JOGO.jog`: the game named on the command line is opened from its own folder and
// played at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_run.h"

namespace app_test {
namespace {

// Folder names with accents reach the program as UTF-8 system paths, and must stay so.
TEST(PlayFromCommandLine, FindsTheGameInAFolderWithAccents) {
    ScratchFolder folder;
    const std::filesystem::path game = folder.path() / "Lição de ciências";
    std::filesystem::create_directories(game);
    writeWhole(game / "jogo.jog",
               "[DADOS GERAIS]\r\nNOME DO JOGO=Ci\xEAncias\r\n\r\n[MODELO]\r\nLUGARES=1\r\nNARRANDO=SIM\r\n\r\n"
               "[LUGAR 1]\r\nNOME=Capa\r\nTERMINADOR=SIM\r\nN\xDAMERO DE SLIDES=1\r\n\r\n"
               "[SLIDE 1 1]\r\nT\xCDTULO=Capa\r\n0=As plantas respiram\r\n");
    writeWhole(folder.path() / "teclas.txt", "{Enter}{Enter}");
    const ProgramResult r = folder.run({(game / "jogo.jog").string(), "--backend=headless", "--virtual-time",
                                        "--keys=teclas.txt", "--transcript=t.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string said = readWhole(folder.path() / "t.txt");
    EXPECT_NE(said.find("SAY As plantas respiram"), std::string::npos) << said;
    EXPECT_EQ(said.find("SAY Arquivo n\xC3\xA3o existe"), std::string::npos) << said;
}

}  // namespace
}  // namespace app_test
