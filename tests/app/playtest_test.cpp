/*
 * Runs the program's --playtest mode on small games written into a scratch folder and compares its
 * report and exit status. gameText turns the UTF-8 test text into the bytes a game file has. The
 * Playtest fixture writes the game, and optionally a program, under jogo/ and runs a given number
 * of plays with seed 5. A report with problems exits with 1, a clean one with 0, and a refused
 * option with 2.
 */
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"

namespace app_test {
namespace {

// A game file as the program writes them: code page 1252, CR LF. `utf8` uses LF.
std::string gameText(std::string_view utf8) {
    std::string out;
    for (unsigned char c : utf8) {
        // CR goes in before each LF here, so the encoding pass below sees and keeps the CR LF
        // pairs.
        if (c == '\n') out += '\r';
        out += char(c);
    }
    // The sources are UTF-8; the file keys with accents are code page 1252.
    std::string cp;
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        // A UTF-8 pair led by 0xC3 encodes U+00C0 to U+00FF, and adding 0x40 to its second byte
        // gives the code page 1252 byte; "Ç" is C3 87, and 0x87 + 0x40 = 0xC7. Any other byte,
        // including a 0xC3 at the very end, is copied unchanged.
        if (c == 0xC3 && i + 1 < out.size()) cp += char(static_cast<unsigned char>(out[++i]) + 0x40);
        else cp += char(c);
    }
    return cp;
}

class Playtest : public ::testing::Test {
protected:
    // The program is written as teste.pro beside the game and only when given; plays defaults to
    // six.
    ProgramResult playtest(std::string_view game, std::string_view program = {}, const char* plays = "6") {
        std::filesystem::create_directories(m_folder.path() / "jogo");
        writeWhole(m_folder.path() / "jogo" / "teste.jog", gameText(game));
        if (!program.empty()) writeWhole(m_folder.path() / "jogo" / "teste.pro", gameText(program));
        // The fixed seed makes the plays repeatable, and the report prints it back as "semente 5".
        return m_folder.run({std::string("--playtest=") + plays, "jogo/teste.jog", "--seed=5"});
    }
    ScratchFolder m_folder;
};

TEST_F(Playtest, ReportsExactlyTheDeadEndTheLoopAndTheUnreachedPlace) {
    const ProgramResult r = playtest(
        "[DADOS GERAIS]\nNOME DO JOGO=Ruim\n\n[MODELO]\nLUGARES=5\n\n"
        "[LUGAR 1]\nNOME=Capa\nRESPOSTA ESPERADA=ir|sumir\nLUGAR OK=Roda|Sumiu\nLUGAR ERRO=Capa\nPONTUAÇÃO=2\n\n"
        "[LUGAR 2]\nNOME=Roda\nLUGAR OK=Gira\nLUGAR ERRO=Gira\n\n"
        "[LUGAR 3]\nNOME=Gira\nLUGAR OK=Roda\nLUGAR ERRO=Roda\n\n"
        "[LUGAR 4]\nNOME=Esquecido\n\n"
        "[LUGAR 5]\nNOME=Fim\nTERMINADOR=SIM\n",
        {}, "2");
    // With two plays, one loops forever between Roda and Gira and the other takes the "Sumiu"
    // target, which no place is named; both end with 2 points.
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out,
              // "ir" first, and round it goes; the next play answers "sumir".
              "Partida 1: não terminou em 100 passos; últimos lugares: Gira, Roda, Gira, Roda, Gira, Roda, "
              "Gira, Roda\n"
              "Lugar 1 (Capa): o desvio \"Sumiu\" não leva a lugar nenhum\n"
              "Lugar 4 (Esquecido): nenhuma partida chegou a este lugar\n"
              "Lugar 5 (Fim): nenhuma partida chegou a este lugar\n"
              "Partidas: 2 (semente 5)\n"
              "Pontos ao final: de 2 a 2\n");
}

TEST_F(Playtest, ScriptErrorsNameFileAndLine) {
    const ProgramResult r = playtest(
        "[DADOS GERAIS]\nNOME DO JOGO=Erro\n\n[MODELO]\nLUGARES=2\n\n"
        "[LUGAR 1]\nNOME=Capa\nSCRIPT SAÍDA=@sai\n\n"
        "[LUGAR 2]\nNOME=Fim\nTERMINADOR=SIM\n",
        "@sai\nx := 1\ny := nenhuma(x)\n");
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Erro no script teste.pro, linha 3: y := nenhuma(x)\n"), std::string::npos) << r.out;
}

// A program that asks for keys for ever: the tester's keys run out, and it says so instead of
// hanging or reporting places as never reached.
TEST_F(Playtest, AGameThatWaitsForKeysForEverIsStopped) {
    // One play is enough, because the script loops on LE until the tester's keys are gone.
    const ProgramResult r = playtest(
        "[DADOS GERAIS]\nNOME DO JOGO=Teimoso\nSCRIPT=teste.pro\n\n[MODELO]\nLUGARES=2\n\n"
        "[LUGAR 1]\nNOME=Capa\n\n[LUGAR 2]\nNOME=Fim\nTERMINADOR=SIM\n",
        "ENQUANTO 1\n  LE $X\nFIM ENQUANTO\n", "1");
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    // The stop message is the whole report: no place is listed as unreached.
    EXPECT_EQ(r.out, "O jogo ficou esperando teclas sem fim; o teste parou.\n");
}

TEST_F(Playtest, EveryAnswerInTurnReachesEveryPlaceAndScoresVary) {
    const ProgramResult r = playtest(
        "[DADOS GERAIS]\nNOME DO JOGO=Bom\n\n[MODELO]\nLUGARES=4\n\n"
        "[LUGAR 1]\nNOME=Pergunta\nRESPOSTA ESPERADA=sim|não\nLUGAR OK=Certo|Outro\nLUGAR ERRO=Errado\n\n"
        "[LUGAR 2]\nNOME=Certo\nPONTUAÇÃO=10\nTERMINADOR=SIM\n\n"
        "[LUGAR 3]\nNOME=Outro\nPONTUAÇÃO=5\nTERMINADOR=SIM\n\n"
        "[LUGAR 4]\nNOME=Errado\nTERMINADOR=SIM\n");
    // Six plays answer in turn, reaching Certo, Outro and Errado; Errado has no score, so the
    // range runs from 0 to 10.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Partidas: 6 (semente 5)\nPontos ao final: de 0 a 10\n");
}

TEST(SampleGames, PlayThroughWithNothingWrong) {
    for (const char* game : {"casa_da_vovo", "quiz_bichos"}) {
        ScratchFolder folder;
        const std::string path = std::string(LUDOMAR_SOURCE_DIR) + "/data/jogos/" + game + "/" + game + ".jog";
        // The bundled sample games are read straight from the source tree, so a change to them
        // must still pass ten plays.
        const ProgramResult r = folder.run({"--playtest=10", path, "--seed=1"});
        EXPECT_EQ(r.status, 0) << game << "\n" << r.out << r.err;
    }
}

TEST(PlaytestOption, NeedsAGameAndACount) {
    ScratchFolder folder;
    // "--playtest=3" is refused only because no game is named; zero and a non-number are refused
    // for the count.
    for (const char* bad : {"--playtest=0", "--playtest=dez", "--playtest=3"}) {
        const ProgramResult r = folder.run({bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--playtest"), std::string::npos) << bad << r.err;
    }
}

}  // namespace
}  // namespace app_test
