/*
 * Checks the game model through a GameSession and its free functions: date text taken from the
 * clock, the defaults that newGame sets, lookups outside the place and slide tables, comment
 * counting, deep comparison of two games, and the option strings. The fixture puts the clock on a
 * virtual wall time before each test and resets it after, so every date in the results follows
 * from that time alone.
 */
#include "model/game.h"
#include "model/game_session.h"

#include <gtest/gtest.h>

#include "base/clock.h"

namespace {

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset first so nothing set by an earlier test survives; with the clock virtual, the wall
        // start becomes the current time that dateText and newGame read.
        base::clock().reset();
        base::clock().setVirtual(true);
        base::clock().setWallStart(*base::parseLocalTimestamp("2026-12-06T10:00:00"));
    }
    void TearDown() override { base::clock().reset(); }
};

TEST_F(GameTest, DateTextHasNoLeadingZerosAndThePortugueseWeekday) {
    // The weekday strings split a hex escape from the next letter because a hex escape takes every
    // hex digit that follows, and "a" is one.
    struct { const char* now; const char* text; } cases[] = {
        {"2026-12-06T10:00:00", "6/12/2026 - Domingo"},
        {"2026-01-05T23:59:59", "5/1/2026 - Segunda"},
        {"2026-03-03T00:00:00", "3/3/2026 - Ter\xE7" "a"},
        {"2026-12-12T12:00:00", "12/12/2026 - S\xE1" "bado"},
    };
    for (auto c : cases) {
        base::clock().setWallStart(*base::parseLocalTimestamp(c.now));
        EXPECT_EQ(model::dateText(), c.text) << c.now;
    }
}

TEST_F(GameTest, NewGameHasOnePlaceCalledCapaAndTheDefaultModel) {
    model::GameSession session;
    model::TJogo& g = session.jogo;
    // Stale state on purpose (place 5, comment 4, the count, the slide number), so each
    // expectation below shows newGame clearing it.
    g.lugares[5] = model::newPlace();
    g.dadosGerais.comentarios[4] = "velho";
    session.nComentarios = 4;
    session.currentSlide = 7;

    session.newGame();

    EXPECT_EQ(g.dadosGerais.nomeJogo, "Jogo experimental");
    EXPECT_EQ(g.dadosGerais.autor, "Projeto OUVIRA - KAV/ORBE");
    EXPECT_EQ(g.dadosGerais.dataCriacao, "6/12/2026 - Domingo");
    EXPECT_EQ(g.dadosGerais.dataVersao, g.dadosGerais.dataCriacao);
    EXPECT_EQ(g.dadosGerais.versao, "1.0");
    EXPECT_EQ(g.dadosGerais.comentarios[4], "");
    EXPECT_EQ(session.nComentarios, 0);
    EXPECT_EQ(g.nLugares, 1);
    ASSERT_NE(g.lugar(1), nullptr);
    EXPECT_EQ(g.lugar(1)->nome, "Capa");
    EXPECT_EQ(g.lugar(1)->nSlides, 0);
    EXPECT_EQ(g.lugar(5), nullptr);
    EXPECT_EQ(session.currentSlide, 1);
    EXPECT_EQ(g.fonte, (model::TFonteLetras{"Arial", 24, false}));
    EXPECT_EQ(g.corFundo, "Preto");
    EXPECT_EQ(g.corLetra, "Branco");
    EXPECT_TRUE(g.narrando);
    EXPECT_FALSE(g.aleatorio);
}

TEST_F(GameTest, ANewSlideWaitsForItsMedia) {
    auto s = model::newSlide();
    EXPECT_EQ(s->titulo, "Meu jogo");
    EXPECT_TRUE(s->esperaMidia);
    EXPECT_TRUE(s->linhas.empty());
}

TEST_F(GameTest, LookupsOutsideTheTablesGiveNothing) {
    model::GameSession session;
    session.newGame();
    const model::TJogo& g = session.jogo;
    // Zero and below, the unused place 2, and values far past the table all give null rather than
    // failing.
    for (int n : {-1, 0, 2, 1000, 1001, 1 << 30}) EXPECT_EQ(g.lugar(n), nullptr) << n;
    for (int s : {0, 1, 50, 51}) EXPECT_EQ(g.lugar(1)->slide(s), nullptr) << s;
}

TEST_F(GameTest, CommentCountIsTheLastNonEmptyLine) {
    model::TDadosGerais d;
    EXPECT_EQ(model::countComments(d), 0);
    d.comentarios[3] = "x";
    EXPECT_EQ(model::countComments(d), 3);
    d.comentarios[5] = "y";
    EXPECT_EQ(model::countComments(d), 5);
}

TEST_F(GameTest, SameGameLooksIntoPlacesSlidesAndLines) {
    model::TJogo a, b;
    a.lugares[3] = model::newPlace();
    b.lugares[3] = model::newPlace();
    a.lugares[3]->slides[2] = model::newSlide();
    b.lugares[3]->slides[2] = model::newSlide();
    EXPECT_TRUE(model::sameGame(a, b));
    // An empty line still counts, so the line count is compared and not only the text.
    b.lugares[3]->slides[2]->linhas.push_back("");
    EXPECT_FALSE(model::sameGame(a, b));
    b.lugares[3]->slides[2]->linhas.clear();
    b.lugares[4] = model::newPlace();
    EXPECT_FALSE(model::sameGame(a, b));
}

TEST(OptionLists, OfferTheChoicesInOrder) {
    EXPECT_EQ(model::opcoesFonte, "Arial|Courier New|Times New Roman|Verdana");
    EXPECT_TRUE(model::opcoesCor.starts_with("Preto|Azul|"));
    EXPECT_EQ(model::opcoesAvanco, "AUTO|SIM|N\xC3O|5S|1S|500MS");
}

}  // namespace
