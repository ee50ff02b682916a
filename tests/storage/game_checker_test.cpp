/*
 * Tests storage::checkGame, which looks over a game held in memory and returns its findings as
 * text in code page 1252. Each test builds places and slides through the fixture and writes any
 * program or media files into a fresh temporary folder. It then compares the findings, turned into
 * UTF-8, with readable Portuguese literals. The expected vectors also fix the order in which
 * findings come out.
 */
#include "storage/game_checker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "model/game.h"

namespace fs = std::filesystem;

namespace {

using base::cp1252;

class GameChecker : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep concurrent test runs and tests out of each other's
        // folders; removing first clears anything a run left that never reached TearDown.
        folder_ = fs::temp_directory_path() / ("ludomar_checker_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    model::TLugar& addPlace(std::string_view name) {
        // Places are numbered from 1: the count is raised before use, so the first place lands in
        // lugares[1], as checkGame and play expect.
        int n = ++game_.nLugares;
        game_.lugares[n] = model::newPlace();
        game_.lugares[n]->nome = cp1252(name);
        return *game_.lugares[n];
    }
    model::TSlide& addSlide(model::TLugar& place) {
        // Slides are numbered from 1 within their place, the same way places are.
        int s = ++place.nSlides;
        place.slides[s] = model::newSlide();
        return *place.slides[s];
    }
    void writeFile(const std::string& name, std::string_view utf8) {
        // The game keeps code page 1252, so file contents are converted and written in binary to
        // land byte for byte.
        std::ofstream(folder_ / name, std::ios::binary) << cp1252(utf8);
    }
    // Findings back in UTF-8, to compare with readable literals.
    std::vector<std::string> check() {
        std::vector<std::string> out;
        // The game file name matters: "aventura.pro", the program file the program tests write, is
        // the one checkGame reads by default for this name.
        for (const std::string& f : storage::checkGame(game_, folder_.string(), "aventura.jog"))
            out.push_back(base::toUtf8(f));
        return out;
    }

    fs::path folder_;
    model::TJogo game_;
};

TEST_F(GameChecker, AGameWhosePlacesFollowInOrderHasNoFindings) {
    addPlace("Entrada");
    addPlace("Sala");
    addPlace("Fim").terminador = true;
    EXPECT_TRUE(check().empty());
}

// "PORTA.JPG" is found although the file on disk is "porta.jpg", Jardim's first slide has no
// figure and is not reported, and Sótão comes after the terminating Jardim, so number order cannot
// reach it.
TEST_F(GameChecker, ABrokenTargetAnUnreachablePlaceAndAMissingPictureAreEachReportedWhereTheyAre) {
    writeFile("porta.jpg", "x");
    auto& entrada = addPlace("Entrada");
    entrada.respostaEsperada = cp1252("norte|sul");
    entrada.lugarOk = cp1252("Jardim|Porão");
    entrada.lugarErro = cp1252("Entrada");
    addSlide(entrada).figura = "PORTA.JPG";  // another letter case than on disk: found
    auto& jardim = addPlace("Jardim");
    jardim.terminador = true;
    addSlide(jardim);
    addSlide(jardim).figura = "flores.png";
    addPlace("Sótão").terminador = true;

    EXPECT_EQ(check(), (std::vector<std::string>{
                           "Lugar 2 (Jardim), slide 2: a figura \"flores.png\" não existe na pasta do jogo.",
                           "Lugar 1 (Entrada), destino da resposta certa 2: o destino \"Porão\" não é lugar "
                           "nem categoria.",
                           "Lugar 3 (Sótão): nenhum destino, categoria ou ordem dos lugares leva a este lugar.",
                       }));
}

// Play walks over empty entries of the place table, from the start and in number order.
TEST_F(GameChecker, NumberOrderWalksOverEmptyEntries) {
    // Six entries but only 3, 4 and 6 exist; no findings means play passes the empty entries 1, 2
    // and 5 and still reaches every place.
    game_.nLugares = 6;
    for (int n : {3, 4, 6}) {
        game_.lugares[n] = model::newPlace();
        game_.lugares[n]->nome = "Lugar" + std::to_string(n);
    }
    game_.lugares[6]->terminador = true;
    // The streamed finding is evaluated only when the expectation fails, so front() always has an
    // element to show.
    EXPECT_TRUE(check().empty()) << check().front();
}

// A target "Bichos, Placar, 2" names a category, then where to go when the category is done; the
// category "bichos " with a trailing space and small letters still matches "Bichos".
TEST_F(GameChecker, CategoriesReachTheirPlacesAndTheirNextTarget) {
    auto& capa = addPlace("Capa");
    capa.lugarOk = "Bichos, Placar, 2";
    capa.lugarErro = "Bichos, Placar, 2";
    for (const char* name : {"Gato", "Cão", "Pato"}) {
        auto& p = addPlace(name);
        p.categoria = "bichos ";
        p.lugarErro = "Bichos";
    }
    addPlace("Placar").terminador = true;
    EXPECT_TRUE(check().empty());
}

TEST_F(GameChecker, ACategoryDescriptionWhoseNextTargetIsNoPlaceIsReported) {
    auto& capa = addPlace("Capa");
    capa.lugarErro = "Bichos, Final, 1";
    auto& gato = addPlace("Gato");
    gato.categoria = "Bichos";
    gato.lugarErro = "Bichos";
    addPlace("FIM").terminador = true;
    // FIM is not reported: Gato has no right target, so play goes on in number order to place 3.
    EXPECT_EQ(check(), (std::vector<std::string>{
                           "Lugar 1 (Capa), destino da resposta errada: o destino \"Bichos, Final, 1\" leva a "
                           "categoria BICHOS, quando acabar, a \"FINAL\", que não é lugar.",
                       }));
}

// B is reached only through the answer "nao", which has no target of its own; without that rule B
// would be reported as unreachable.
TEST_F(GameChecker, AnEmptyRightTargetAndAnEmptyWrongTargetGoOnInNumberOrder) {
    auto& a = addPlace("A");
    a.respostaEsperada = "sim|nao";
    a.lugarOk = "C";  // "nao" has no target of its own: the next place
    a.lugarErro = "C";
    addPlace("B").terminador = true;
    addPlace("C").terminador = true;
    EXPECT_TRUE(check().empty());
}

TEST_F(GameChecker, AProgramThatNamesAPlaceMayLeadToIt) {
    auto& a = addPlace("A");
    a.terminador = true;
    a.scriptEntrada = "@Inicio";
    addPlace("Segredo").terminador = true;
    // The label matches "@Inicio" in another letter case, and the assignment of "Segredo" to
    // $LUGAR counts as a way into Segredo, which otherwise follows a terminating place.
    writeFile("aventura.pro", "@inicio\r\n  seja $LUGAR = \"Segredo\"\r\nretorna\r\n");
    EXPECT_TRUE(check().empty());
}

TEST_F(GameChecker, ProgramReferencesNeedTheirFileAndTheirLabel) {
    // Spaces around "@Sala_1" still make a label; "EXTRA.PRO" finds "extra.pro"; a missing file is
    // reported instead of its label.
    writeFile("aventura.pro", "  @Sala_1 \r\nretorna\r\n@Cozinha2\r\n");
    writeFile("extra.pro", "@porta\r\n");
    auto& sala = addPlace("Sala 1");
    sala.scriptEntrada = "@Sala_1";
    sala.scriptSaida = "Cozinha";  // a label in the default file; "@Cozinha2" is another label
    auto& porta = addPlace("Porta");
    porta.scriptEntrada = "EXTRA.PRO@Porta";
    porta.scriptSaida = "sumido.pro@Porta";
    EXPECT_EQ(check(), (std::vector<std::string>{
                           "Lugar 1 (Sala 1), programa de saída \"Cozinha\": o rótulo @COZINHA não existe em "
                           "\"aventura.pro\".",
                           "Lugar 2 (Porta), programa de saída \"sumido.pro@Porta\": o arquivo \"sumido.pro\" não "
                           "existe na pasta do jogo.",
                       }));
}

TEST_F(GameChecker, EveryMediaFileOfASlideIsLookedFor) {
    writeFile("um.wav", "x");
    auto& a = addPlace("A");
    a.midia = "fundo.mp3";
    addSlide(a).midia = "um.wav|dois.wav";
    // Each name between '|' is looked for on its own. The game's background is reported first,
    // then the place's media, then the slide's media.
    addSlide(a).midia = "$SOM";  // known only in play
    game_.fundo = "ceu.bmp";
    EXPECT_EQ(check(), (std::vector<std::string>{
                           "Jogo: o fundo \"ceu.bmp\" não existe na pasta do jogo.",
                           "Lugar 1 (A): a mídia \"fundo.mp3\" não existe na pasta do jogo.",
                           "Lugar 1 (A), slide 1: a mídia \"dois.wav\" não existe na pasta do jogo.",
                       }));
}

TEST(GameCheckerLoadError, SaysTheLineAndItsContent) {
    // The message gives the line number, the quoted line, then the reason in parentheses.
    storage::LoadError error{12, "COR=Azul", cp1252("chave desconhecida"), false};
    EXPECT_EQ(base::toUtf8(storage::describeLoadError(error)),
              "Erro ao carregar o jogo na linha 12: \"COR=Azul\" (chave desconhecida).");
}

}  // namespace
