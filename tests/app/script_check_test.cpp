// `--check=PROGRAMA.pro`, and the programs a game uses under `--check=JOGO.jog`: the structure
// check's errors, each with its file and line, without running anything.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/check_command.h"
#include "base/text.h"
#include "model/game.h"
#include "program_run.h"
#include "storage/game_file.h"

namespace {

using app_test::ScratchFolder;

// Writes UTF-8 source as code page 1252 with CR LF.
void writeScript(const std::filesystem::path& path, std::string_view utf8) {
    // The text is converted to code page 1252 first, and then each LF becomes CR LF.
    std::string bytes;
    for (char c : base::cp1252(utf8)) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
    app_test::writeWhole(path, bytes);
}

// runCheck with its output caught as text.
std::pair<int, std::string> check(const std::filesystem::path& path) {
    // runCheck writes to a FILE*, so a temporary file catches the output and is read back
    // afterwards.
    std::FILE* out = std::tmpfile();
    const int status = app::runCheck(path.string(), out);
    // Writing leaves the position at the end, so it must return to the start before reading.
    std::rewind(out);
    std::string text;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
    std::fclose(out);
    return {status, text};
}

TEST(ProgramCheck, PrintsEachErrorWithItsLine) {
    // The file name defaults to t.pro; only the .cmd cases change it. The messages print it in
    // upper case, and lines count from 1, blank lines included.
    struct Case {
        const char* name;
        const char* source;
        int status;
        const char* out;
        const char* file = "t.pro";
    } cases[] = {
        {"clean", "ESCREVE \"nada roda\"\nSE 1\n  x := 1\nFIM SE\n", 0, "Nenhum problema encontrado.\n"},
        {"a structure error", "ESCREVE 1\n\nFIM SE\n", 1, "Erro no script T.PRO, linha 3: Comando FIM sobrando\n"},
        {"reported at the last line", "ENQUANTO 1\n  x := 1\n", 1,
         "Erro no script T.PRO, linha 2: Faltou finalizar o comando ENQUANTO, iniciado na linha 1\n"},
        {"two messages for one fault", "@volta\n@Volta\n", 1,
         "Erro no script T.PRO, linha 2: Rótulo \"@VOLTA\" já foi definido na linha 1\n"
         "Erro no script T.PRO, linha 2: Rótulo \"@Volta\" desconsiderado\n"},
        // The scanner's messages stop nothing, but the author has to see them.
        {"a scanner message in a line the check reads", "SE \"aberta\nFIM SE\n", 1,
         "Erro no script T.PRO, linha 1: Faltou delimitar o fim da cadeia\n"},
        // The check refuses this line without a message of its own; the line is still named.
        {"a fault without a message", "SE 1\nSENÃO 5\nFIM SE\n", 1,
         "Erro no script T.PRO, linha 2: Erro de estrutura em \"SENÃO 5\"\n"},
        {"nothing runs: the check stops at the first error", "ESCREVE 1\nFIM SE\nFIM SE\n", 1,
         "Erro no script T.PRO, linha 2: Comando FIM sobrando\n"},
        // In old ".cmd" programs a SE line right after SENÃO continues it.
        {"SENÃO and SE on two lines in a .cmd file", "SE 1\n  x := 1\nSENÃO\nSE 2\n  x := 2\nFIM SE\n", 0,
         "Nenhum problema encontrado.\n", "t.cmd"},
        {"the same lines in a .pro file", "SE 1\n  x := 1\nSENÃO\nSE 2\n  x := 2\nFIM SE\n", 1,
         "Erro no script T.PRO, linha 6: Faltou finalizar o comando SENÃO, iniciado na linha 3\n"},
    };
    // Each case gets a fresh folder, so no case's file is seen by another.
    for (const auto& c : cases) {
        ScratchFolder folder;
        writeScript(folder.path() / c.file, c.source);
        auto [status, out] = check(folder.path() / c.file);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(ProgramCheck, AnImportedFileIsFoundBesideTheProgramAndNamedInItsErrors) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path() / "jogo");
    writeScript(folder.path() / "jogo" / "t.pro", "IMPORTA lib \"lib.pro\"\nESCREVE 1\n");
    writeScript(folder.path() / "jogo" / "lib.pro", "FUNCAO f()\n");
    auto [status, out] = check(folder.path() / "jogo" / "t.pro");
    // The imported file's error comes first, under its own name, and then the importing line
    // reports the import as failed.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out,
              "Erro no script LIB.PRO, linha 1: Faltou finalizar o comando FUNCAO, iniciado na linha 1\n"
              "Erro no script T.PRO, linha 1: O script \"lib.pro\" apresenta erros sintáticos\n");
}

TEST(ProgramCheck, AFileThatCannotBeReadExitsWithTwo) {
    ScratchFolder folder;
    auto [status, out] = check(folder.path() / "sumido.pro");
    EXPECT_EQ(status, 2);
    // The message repeats the path exactly as it was given, here the full path.
    EXPECT_EQ(out, "Erro na leitura do script \"" + (folder.path() / "sumido.pro").string() + "\"\n");
}

TEST(ProgramCheck, IsABatchCommandOfTheProgram) {
    ScratchFolder folder;
    writeScript(folder.path() / "t.pro", "ESCREVE \"não roda\"\nFIM SE\n");
    // Through the real program the report goes to stdout, leaves stderr empty, and the check's
    // status becomes the exit code.
    app_test::ProgramResult r = folder.run({"--check=t.pro"});
    ASSERT_TRUE(r.status);
    EXPECT_EQ(*r.status, 1);
    EXPECT_EQ(r.out, "Erro no script T.PRO, linha 2: Comando FIM sobrando\n");
    EXPECT_EQ(r.err, "");
}

class GameProgramsCheck : public ::testing::Test {
protected:
    // Capa → Sala → Saída by wrong-answer targets, so that only the programs are at fault.
    void writeGame(const std::string& gameProgram = {}) {
        // Places are indexed from 1, so lugares[1] to lugares[3] hold Capa, Sala and Saída.
        model::TJogo game;
        model::resetGeneralData(game);
        model::resetModel(game);
        const char* names[] = {"Capa", "Sala", "Saída"};
        for (int n = 1; n <= 3; ++n) {
            game.lugares[n] = model::newPlace();
            game.lugares[n]->nome = base::cp1252(names[n - 1]);
            // Each place's wrong-answer target is the next one, so the game itself can be followed
            // to its end.
            if (n < 3) game.lugares[n]->lugarErro = base::cp1252(names[n]);
        }
        game.nLugares = 3;
        game.lugares[3]->terminador = true;
        // A bare label names no file; with no game program set, the expected output ties it to
        // jogo.pro.
        game.lugares[1]->scriptEntrada = "@entra";
        game.lugares[1]->scriptSaida = "outro.pro@sai";
        // "@Entra" differs from "@entra" only in case, and the expected output lists both places
        // under a single error in jogo.pro.
        game.lugares[3]->scriptEntrada = "@Entra";  // the game's program, a second time
        game.dadosGerais.script = gameProgram;
        // The game file is produced by writeGameText from the in-memory game, as the program
        // itself would write it.
        app_test::writeWhole(m_folder.path() / "jogo.jog", storage::writeGameText(game));
    }
    ScratchFolder m_folder;
};

TEST_F(GameProgramsCheck, EachSyntaxErrorSaysTheFileTheLineAndWhoRunsIt) {
    writeGame();
    writeScript(m_folder.path() / "jogo.pro", "@entra\nESCREVE \"entrou\"\nFIM SE\n");
    writeScript(m_folder.path() / "outro.pro", "@sai\nSE 1\n");
    // A place without an entry program runs the file named after it, as old games did.
    writeScript(m_folder.path() / "SALA.PRO", "QUEBRA\n");
    // Each faulty program is reported once, on one line, with every place and role that runs it.
    auto [status, out] = check(m_folder.path() / "jogo.jog");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out,
              "Programa \"jogo.pro\", linha 3: Comando FIM sobrando (usado por: Lugar 1 (Capa), programa de "
              "entrada; Lugar 3 (Saída), programa de entrada).\n"
              "Programa \"outro.pro\", linha 2: Faltou finalizar o comando SE, iniciado na linha 2 (usado por: "
              "Lugar 1 (Capa), programa de saída).\n"
              "Programa \"SALA.PRO\", linha 1: Comando QUEBRA fora de um comando iterativo (usado por: Lugar 2 "
              "(Sala), programa de entrada).\n");
}

TEST_F(GameProgramsCheck, TheGameProgramIsCheckedAndCleanProgramsSayNothing) {
    writeGame("principal.pro");
    writeScript(m_folder.path() / "jogo.pro", "@entra\nESCREVE \"entrou\"\n");
    writeScript(m_folder.path() / "outro.pro", "@sai\n");
    writeScript(m_folder.path() / "principal.pro", "CHAMA REMOTO \"Capa\"\nENQUANTO 1\n");
    auto [status, out] = check(m_folder.path() / "jogo.jog");
    EXPECT_EQ(status, 1);
    // principal.pro is reported as the game program; the other programs here are clean and print
    // nothing.
    EXPECT_EQ(out,
              "Programa \"principal.pro\", linha 2: Faltou finalizar o comando ENQUANTO, iniciado na linha 2 "
              "(usado por: Jogo, programa do jogo).\n");

    // Once principal.pro is fixed, every program is clean and the check exits with 0.
    writeScript(m_folder.path() / "principal.pro", "CHAMA REMOTO \"Capa\"\nTERMINA MUDO\n");
    EXPECT_EQ(check(m_folder.path() / "jogo.jog"), std::make_pair(0, std::string("Nenhum problema encontrado.\n")));
}

}  // namespace
