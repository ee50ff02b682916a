// Start-up of the real program: which settings file counts, and where the files named on the
// command line go once start-up has moved into the games folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_run.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

// The machine-wide file names a games folder that does not exist; when it counts, start-up
// says that the games folder was not found and names it.
TEST(StartUp, TheMachineWideFileCountsOnlyWithoutAUserFileOrWithLegado) {
    struct {
        const char* name;
        const char* user;  // nullptr: the user has no file
        bool machineWide;
    } cases[] = {
        {"a user file without LEGADO", "[OUVIRA]\r\nFALANDO=Sim\r\n", false},
        {"a user file with LEGADO=S", "[OUVIRA]\r\nLEGADO=Sim\r\n", true},
        {"no user file", nullptr, true},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        fs::create_directories(folder.path() / "sistema");
        writeWhole(folder.path() / "sistema" / "Ouvira.ini",
                   "[LUDOMAR]\r\nDIRJOGOS=" + (folder.path() / "jogos-da-maquina").string() + "\r\n");
        if (c.user) writeWhole(folder.path() / "Ouvira.ini", c.user);
        writeWhole(folder.path() / "teclas.txt", "{Esc}");
        const ProgramResult r = folder.run({"--backend=headless", "--virtual-time", "--audio=null",
                                            "--keys=teclas.txt", "--transcript=t.txt"});
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const std::string said = readWhole(folder.path() / "t.txt");
        EXPECT_EQ(said.find("jogos-da-maquina") != std::string::npos, c.machineWide) << c.name << "\n" << said;
    }
}

// Start-up moves into the games folder; the files asked for on the command line are still
// written where the program was started.
TEST(StartUp, FilesNamedOnTheCommandLineLandInTheStartFolder) {
    ScratchFolder folder;
    writeWhole(folder.path() / "teclas.txt", "{Esc}");
    const ProgramResult r = folder.run({"--backend=headless", "--virtual-time", "--audio=capture:som.wav",
                                        "--keys=teclas.txt", "--transcript=t.txt", "--screen=relative.txt",
                                        "--screenshot=tela.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path games = folder.path() / "dados" / "ludomar" / "jogos";
    ASSERT_TRUE(fs::is_directory(games));
    for (const char* name : {"relative.txt", "tela.png", "t.txt", "som.wav"}) {
        EXPECT_TRUE(fs::is_regular_file(folder.path() / name)) << name;
        EXPECT_FALSE(fs::exists(games / name)) << name;
    }
    EXPECT_NE(readWhole(folder.path() / "relative.txt").find("Fim do Ludomar"), std::string::npos);
}

}  // namespace
}  // namespace app_test
