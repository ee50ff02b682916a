/*
 * Exercises player::Play through the PlayerTest fixture. nextPlace picks a target from an answer,
 * loop walks places from a starting number in order or shuffled, and run plays through a game
 * program or falls back to the built-in loop. In each test, begin sets the typed keys, game builds
 * the places, and file writes program files. answerWith queues the results that the showPlace hook
 * returns one per place shown. Results are read from the shown names, the script variables, the
 * dead-end and script-error hooks, and the spoken transcript.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/random.h"
#include "player/play.h"
#include "player/play_state.h"
#include "player_fixture.h"

namespace player_test {
namespace {

using PlayTest = PlayerTest;
using Names = std::vector<std::string>;

// The answer is trimmed and matched, in any letter case, against the '|'-separated alternatives of
// esperada. The index of the match picks the lugarOk field at the same position, so "não", the
// second alternative, goes to "Errado". No match goes to lugarErro, or to the next place, "Certo",
// when that is empty. A third alternative with no third field also falls to the next place.
TEST_F(PlayTest, AnswerPicksTheTargetOfItsAlternative) {
    struct {
        const char* esperada;
        const char* erro;
        const char* answer;
        const char* goesTo;
    } cases[] = {
        {"SIM|NÃO", "Erro", "não", "Errado"},
        {"SIM|NÃO", "Erro", "  Não ", "Errado"},
        {"SIM|NÃO", "Erro", "sim", "Certo"},
        {"SIM|NÃO", "Erro", "talvez", "Erro"},
        {"SIM|NÃO", "", "talvez", "Certo"},     // no wrong-answer target: the next place
        {"SIM| NÃO", "Erro", "NÃO", "Erro"},    // the blank belongs to the alternative
        {"SIM|NÃO|TALVEZ", "Erro", "talvez", "Certo"},  // lugarOk has no third field: the next place
        {"SIM|NÃO", "Erro", "SIM|NÃO", "Erro"},  // typing every alternative at once is no answer
    };
    for (const auto& c : cases) {
        begin("");
        game({{.nome = "Pergunta", .esperada = c.esperada, .ok = "Certo|Errado", .erro = c.erro},
              {.nome = "Certo"},
              {.nome = "Errado"},
              {.nome = "Erro"}});
        // Setting LUGAR and currentPlace puts play on Pergunta, which ANTERIOR must then hold.
        script::setScriptVariable("LUGAR", "Pergunta");
        play().state().currentPlace = 1;
        // Places are stored in code page 1252, so the answer is converted to match.
        play().nextPlace(base::cp1252(c.answer));
        EXPECT_EQ(currentName(), c.goesTo) << c.esperada << " / " << c.answer;
        EXPECT_EQ(variable("ANTERIOR"), "Pergunta");
    }
}

// loop(1, false) starts at place 1 without shuffling. With no targets, each place leads to the
// next number. After the last place the end is spoken once, and no dead end is reported.
TEST_F(PlayTest, PlacesWithoutTargetsFollowInNumberOrderToANormalEnd) {
    begin("{Enter}");
    game({{.nome = "Um"}, {.nome = "Dois"}, {.nome = "Tres"}});
    answerWith({kEnter, answer("qualquer"), kEnter});
    play().loop(1, false);
    EXPECT_EQ(m_shown, (Names{"Um", "Dois", "Tres"}));
    const std::string said = events();
    EXPECT_EQ(count(said, "SAY Fim do Jogo"), 1);
    EXPECT_TRUE(m_deadEnds.empty());
}

// A target "category, end, count" hands out that many places of the category in number order, then
// goes to the end target. The category matches trimmed and in any letter case, as "animais " and
// "ANIMAIS" show. With a count of 3, Gato, Cão and Boi are shown, then FIM. A count above the
// category's four, or no count, shows all four. A count of 0 goes straight to FIM.
TEST_F(PlayTest, CategoryDescriptionHandsOutItsCountThenGoesOn) {
    struct {
        const char* target;
        Names shown;
    } cases[] = {
        {"Animais, FIM, 3", {"Capa", "Gato", "Cão", "Boi", "FIM"}},
        // more than the category holds: what it has, then on
        {"Animais, FIM, 2000", {"Capa", "Gato", "Cão", "Boi", "Pato", "FIM"}},
        {"Animais, FIM", {"Capa", "Gato", "Cão", "Boi", "Pato", "FIM"}},
        {"animais,fim,0", {"Capa", "FIM"}},
    };
    for (const auto& c : cases) {
        begin("{Enter}");
        const char* t = c.target;
        game({{.nome = "Capa", .ok = t},
              {.nome = "Gato", .categoria = "Animais", .ok = t},
              {.nome = "Cão", .categoria = "animais ", .ok = t},
              {.nome = "Boi", .categoria = "ANIMAIS", .ok = t},
              {.nome = "Pato", .categoria = "Animais", .ok = t},
              {.nome = "FIM", .terminador = true}});
        // Exactly one Enter per expected place; an extra place would find the queue empty and
        // fail.
        answerWith(std::vector<player::PlaceResult>(c.shown.size(), kEnter));
        play().loop(1, false);
        EXPECT_EQ(m_shown, c.shown) << c.target;
    }
}

// With shuffling on and a fixed seed, the three places of the category must each be shown once, in
// some order between Capa and FIM.
TEST_F(PlayTest, ShuffledCategoryHandsOutEachPlaceOnce) {
    begin("{Enter}");
    base::seedRandom(7);
    game({{.nome = "Capa", .ok = "Bichos"},
          {.nome = "A", .categoria = "Bichos", .ok = "Bichos"},
          {.nome = "B", .categoria = "Bichos", .ok = "Bichos"},
          {.nome = "C", .categoria = "Bichos", .ok = "Bichos"},
          {.nome = "FIM", .terminador = true}});
    answerWith(std::vector<player::PlaceResult>(5, kEnter));
    play().loop(1, true);
    ASSERT_EQ(m_shown.size(), 5u);
    Names middle(m_shown.begin() + 1, m_shown.end() - 1);
    std::sort(middle.begin(), middle.end());
    EXPECT_EQ(middle, (Names{"A", "B", "C"}));
    EXPECT_EQ(m_shown.back(), "FIM");
}

// Esc at a terminator asks "Confirma fim? " and reads the typed key. "s" ends play in either
// letter case. "n" shows the place again, and PONTOS stays 10 because its points are not added a
// second time.
TEST_F(PlayTest, EscAtConfirmationOnlyEndsPlayOnS) {
    struct {
        const char* keys;
        Names shown;
    } cases[] = {
        {"n{Enter}", {"Um", "Um"}},  // shown again, its points not added twice
        {"s{Enter}", {"Um"}},
        {"S{Enter}", {"Um"}},
    };
    for (const auto& c : cases) {
        begin(c.keys);
        game({{.nome = "Um", .pontos = 10, .terminador = true}});
        answerWith({kEsc, kEnter});
        play().loop(1, false);
        EXPECT_EQ(m_shown, c.shown) << c.keys;
        EXPECT_EQ(variable("PONTOS"), "10") << c.keys;
        const std::string said = events();
        EXPECT_EQ(count(said, "SAY Confirma fim? "), 1) << said;
        EXPECT_EQ(count(said, "SAY Fim do Jogo"), 1) << said;
    }
}

// Um adds 5, and its exit program sets PONTOS to "100". Dois adds 7, making 107, and its exit sets
// "muitos". Tres then adds 1 to "muitos", which counts as 0, giving 1. This shows the score adds
// to whatever text PONTOS holds.
TEST_F(PlayTest, ScoreAddsToWhatProgramsLeftInPontos) {
    begin("{Enter}");
    file("jogo.pro", "@dobra\n$PONTOS := \"100\"\n@texto\n$PONTOS := \"muitos\"\n");
    game({{.nome = "Um", .pontos = 5, .saida = "dobra"},
          {.nome = "Dois", .pontos = 7, .saida = "@texto"},
          {.nome = "Tres", .pontos = 1}});
    answerWith({kEnter, kEnter, kEnter});
    play().loop(1, false);
    EXPECT_EQ(m_shown, (Names{"Um", "Dois", "Tres"}));
    EXPECT_EQ(variable("PONTOS"), "1");  // "muitos" counted as 0
}

// Dois would be next in number order, so seeing only Um shows the terminator ended play, and SAIU
// shows its exit program ran first.
TEST_F(PlayTest, TerminatorEndsPlayAfterItsExitProgram) {
    begin("{Enter}");
    file("jogo.pro", "@saida\n$SAIU := \"sim\"\n");
    game({{.nome = "Um", .terminador = true, .saida = "@saida"}, {.nome = "Dois"}});
    answerWith({kEnter});
    play().loop(1, false);
    EXPECT_EQ(m_shown, (Names{"Um"}));
    EXPECT_EQ(variable("SAIU"), "sim");
}

// Capa.pro runs on entering Capa and sets LUGAR to Fim. Capa is therefore never shown, Meio is
// skipped, and Capa's 3 points are not added. One answer is enough.
TEST_F(PlayTest, ProgramNamedAfterThePlaceRunsOnEntering) {
    begin("{Enter}");
    file("Capa.pro", "$VIU := \"capa\"\n$LUGAR := \"Fim\"\n");
    game({{.nome = "Capa", .pontos = 3}, {.nome = "Meio"}, {.nome = "Fim", .terminador = true}});
    answerWith({kEnter});
    play().loop(1, false);
    EXPECT_EQ(m_shown, (Names{"Fim"}));
    EXPECT_EQ(variable("VIU"), "capa");
    EXPECT_EQ(variable("PONTOS"), "0");  // redirected before its points
}

// The entry program of the second Sala runs without changing LUGAR. Play must keep place 2;
// looking up "Sala" again would return to place 1.
TEST_F(PlayTest, ProgramThatLeavesLugarAloneKeepsThePlace) {
    begin("{Enter}");
    file("jogo.pro", "@nada\n$X := 1\n");
    // Two places of one name: resolving the name again would go back to the first.
    game({{.nome = "Sala"}, {.nome = "Sala", .entrada = "nada"}, {.nome = "Fim", .terminador = true}});
    answerWith({kEnter, kEnter, kEnter});
    play().loop(1, false);
    EXPECT_EQ(m_shown, (Names{"Sala", "Sala", "Fim"}));
}

// "Sumiu" names no place, so the dead-end hook gets place 1 with the target, the report names
// "Capa -- Sumiu", and play ends. Two Enters are typed for the report and for the end.
TEST_F(PlayTest, TargetThatLeadsNowhereEndsPlayWithItsReport) {
    begin("{Enter}{Enter}");
    game({{.nome = "Capa", .ok = "Sumiu"}, {.nome = "Outro"}});
    answerWith({kEnter});
    play().loop(1, false);
    EXPECT_EQ(m_deadEnds, (Names{"1 Sumiu"}));
    const std::string said = events();
    EXPECT_EQ(count(said, "SAY Programação de desvio incorreto no lugar: "), 1) << said;
    EXPECT_EQ(count(said, "SAY Capa -- Sumiu"), 1) << said;
    EXPECT_EQ(count(said, "SAY Fim do Jogo"), 1) << said;
}

// The program's error, then the report of where play stopped with its Enter, then the end.
TEST_F(PlayTest, FailingPlaceProgramIsReportedWithItsFileAndEndsPlay) {
    begin("{Enter}{Enter}");
    file("erro.pro", "@x\ny := nenhuma(1)\n");
    game({{.nome = "Capa", .entrada = "erro.pro@x"}, {.nome = "Outro"}});
    answerWith({});
    play().loop(1, false);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(m_scriptErrors, (Names{"erro.pro:2"}));
    EXPECT_TRUE(m_deadEnds.empty());  // not a target that leads nowhere
    const std::string said = events();
    const size_t error = said.find("SAY Erro no script do lugar: "),
                 report = said.find("SAY Programação de desvio incorreto no lugar: "),
                 place = said.find("SAY Capa -- "), end = said.find("SAY Fim do Jogo");
    ASSERT_NE(error, std::string::npos) << said;
    ASSERT_NE(report, std::string::npos) << said;
    ASSERT_NE(end, std::string::npos) << said;
    EXPECT_LT(error, report);
    EXPECT_LT(report, place);
    EXPECT_LT(place, end);
    // Counting from the report onwards finds the report's own Enter prompt and the end's.
    EXPECT_EQ(count(said.substr(report), "SAY Aperte enter"), 2) << said;  // the report's, the end's
}

// memoriaResposta names the variable that receives the answer. It and RESPOSTA both get the text
// with its blanks trimmed.
TEST_F(PlayTest, AnswerMemoryKeepsTheTrimmedAnswer) {
    begin("{Enter}");
    game({{.nome = "Nome"}});
    m_session.jogo.lugar(1)->memoriaResposta = "$NOME";
    answerWith({answer("  Ana  ")});
    play().loop(1, false);
    EXPECT_EQ(variable("NOME"), "Ana");
    EXPECT_EQ(variable("RESPOSTA"), "Ana");
}

// CHAMA REMOTO plays the named place and stores its outcome: $OK$ after Enter, $ESC$ after Esc,
// and $ERRO$ for a name that matches no place. Playing twice checks that PONTOS starts from zero
// each time: 5 + 7 + 1 = 13.
TEST_F(PlayTest, GameProgramPlaysPlaceByPlaceAndScoresEachPlayFromZero) {
    file("jogo.pro",
         "CHAMA REMOTO \"Um\" $S1\n"
         "CHAMA REMOTO \"Nenhum\" $S2\n"
         "CHAMA REMOTO \"Dois\" $S3\n"
         "CHAMA REMOTO \"Tres\" $S4\n"
         "TERMINA MUDO\n");
    for (int playNumber = 1; playNumber <= 2; ++playNumber) {
        begin("");
        game({{.nome = "Um", .pontos = 5},
              {.nome = "Dois", .esperada = "sim", .ok = "Tres", .pontos = 7},
              {.nome = "Tres", .pontos = 1, .terminador = true}});
        m_session.jogo.dadosGerais.script = "jogo.pro";
        answerWith({kEnter, answer("sim"), kEsc});
        // run() uses the program named in dadosGerais.script.
        play().run();
        EXPECT_EQ(m_shown, (Names{"Um", "Dois", "Tres"}));
        EXPECT_EQ(variable("S1"), "$OK$");
        EXPECT_EQ(variable("S2"), "$ERRO$");
        EXPECT_EQ(variable("S3"), "$OK$");
        EXPECT_EQ(variable("S4"), "$ESC$");
        EXPECT_EQ(variable("PONTOS"), "13") << "play " << playNumber;
    }
}

// "NÃO" matches the second alternative, so Dois leads to Tres, and LUGAR already holds "Tres" when
// the program reads it. Tres is a terminator, so its call stores $FIM$.
TEST_F(PlayTest, GameProgramLearnsWhereTheAnswerLeads) {
    begin("");
    file("jogo.pro",
         "CHAMA REMOTO \"Dois\" $S\n"
         "$ONDE := $LUGAR\n"
         "CHAMA REMOTO \"Tres\" $ST\n");
    game({{.nome = "Um"},
          {.nome = "Dois", .esperada = "sim|não", .ok = "Um|Tres"},
          {.nome = "Tres", .terminador = true}});
    m_session.jogo.dadosGerais.script = "jogo.pro";
    answerWith({answer("NÃO"), kEnter});
    play().run();
    EXPECT_EQ(variable("ONDE"), "Tres");
    EXPECT_EQ(variable("RESPOSTA"), "");
    EXPECT_EQ(variable("ST"), "$FIM$");
}

TEST_F(PlayTest, FailingGameProgramReportsFileAndLine) {
    begin("{Enter}");
    file("jogo.pro", "x := 1\ny := nenhuma(1)\n");
    game({{.nome = "Um"}});
    m_session.jogo.dadosGerais.script = "jogo.pro";
    answerWith({});
    play().run();
    EXPECT_EQ(m_scriptErrors, (Names{"jogo.pro:2"}));
    const std::string said = events();
    EXPECT_EQ(count(said, "SAY Erro de execução no programa "), 1) << said;
    EXPECT_EQ(count(said, "SAY Linha "), 1) << said;
}

// A program file that does not exist is announced and play falls back to the built-in loop from
// place 1.
TEST_F(PlayTest, MissingGameProgramFallsBackToTheBuiltInLoop) {
    begin("{Enter}");
    game({{.nome = "Um"}});
    m_session.jogo.dadosGerais.script = "falta.pro";
    answerWith({kEnter});
    play().run();
    EXPECT_EQ(m_shown, (Names{"Um"}));
    EXPECT_EQ(count(events(), "SAY Programa ainda não existe, executando a programação simples."), 1);
}

}  // namespace
}  // namespace player_test
