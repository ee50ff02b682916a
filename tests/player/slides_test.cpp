/*
 * Checks the playing of a place's slides through the PlayerTest fixture: begin() queues the keys a
 * case types, with {Wait n} pauses, game() builds the places and events() gives what was recorded,
 * such as CLICK, BEEP and SAY lines. showPlace walks a place's slides by keys and returns the
 * ending key and the typed answer; timedAdvance waits out one slide's rule. The backend traits
 * typedAtOnce and cellsOnly change how keys arrive and whether slides are shown as pictures or as
 * text cells.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "player/slides.h"
#include "player/variables.h"
#include "player_fixture.h"

namespace player_test {
namespace {

using SlidesTest = PlayerTest;

// S is seconds and MS milliseconds in any case, blanks ignored; "2BIPS" waits 2000 ms and clicks
// twice. Keys never shorten the wait: the last one is returned, {Right} as 77, ' ' when none came.
TEST_F(SlidesTest, TimedAdvanceWaitsItsWholeTimeAndGivesTheLastKey) {
    struct {
        const char* rule;
        const char* keys;
        int key;
        int64_t ms;
        int clicks;
    } cases[] = {
        {"3S", "", ' ', 3000, 0},
        {"3s", "", ' ', 3000, 0},
        {" 500ms ", "", ' ', 500, 0},
        {"2BIPS", "", ' ', 2000, 2},
        {"tres", "", ' ', 1000, 0},          // a number that does not parse: one second
        {"99999999999S", "", ' ', 3600000, 0},  // no slide waits more than an hour
        {"1S", "{Wait 100}a{Wait 100}b", 'b', 1000, 0},  // not cut short by keys
        {"1S", "{Wait 100}{Right}", 77, 1000, 0},
    };
    for (const auto& c : cases) {
        begin(c.keys);
        const int64_t before = base::clock().nowMs();
        EXPECT_EQ(player::timedAdvance(c.rule), c.key) << c.rule;
        EXPECT_GE(base::clock().nowMs() - before, c.ms) << c.rule;
        // The wait may overrun by less than 500 ms.
        EXPECT_LT(base::clock().nowMs() - before, c.ms + 500) << c.rule;
        EXPECT_EQ(count(events(), "CLICK"), c.clicks) << c.rule;
    }
}

// Enter and space move on; Left or Backspace on the first slide and Right on the last beep and
// stay. Enter on the last slide ends with 13, Esc ends at once with 27, and both return the answer
// that the first other key typed started.
TEST_F(SlidesTest, KeysMoveBetweenSlidesAndEndThePlace) {
    struct {
        const char* keys;
        int slides;
        int key;
        const char* answer;
        int beeps;
    } cases[] = {
        {"{Enter}{Enter}", 2, 13, "", 0},
        {"{Backspace} {Enter}", 2, 13, "", 1},        // nothing before the first slide
        {"{Left}{Right}{Right}{Enter}", 2, 13, "", 2}, // nothing after the last either
        {"{End}{Home}{Esc}", 3, 27, "", 0},           // Esc before the last slide
        {"{End}abc{Enter}", 3, 13, "abc", 0},         // the first key typed starts the answer
        {" sim{Esc}", 2, 27, "sim", 0},
        {"{Enter}", 0, 13, "", 0},                     // no slides: one empty slide
        {"x{Enter}", 0, 13, "x", 0},
    };
    for (const auto& c : cases) {
        begin(c.keys);
        game({{.nome = "Lugar", .slides = c.slides}});
        const player::PlaceResult r = player::showPlace(m_session.jogo, 1);
        EXPECT_EQ(r.key, c.key) << c.keys;
        EXPECT_EQ(r.answer, c.answer) << c.keys;
        EXPECT_EQ(count(events(), "BEEP"), c.beeps) << c.keys;
    }
}

// With no key, the 3S rule on the last slide ends the place after 3000 ms as Enter would: 13 and
// no answer.
TEST_F(SlidesTest, TimedLastSlideEndsThePlaceUnlessAKeyCame) {
    begin("");
    game({{.nome = "Lugar"}});
    slide(1, 1).autoAvanca = "3S";
    const int64_t before = base::clock().nowMs();
    const player::PlaceResult r = player::showPlace(m_session.jogo, 1);
    EXPECT_EQ(r.key, 13);
    EXPECT_EQ(r.answer, "");
    EXPECT_GE(base::clock().nowMs() - before, 3000);
}

// Slides 1 and 2 move on by themselves, so the one queued Enter reaches slide 3, the last.
TEST_F(SlidesTest, AutomaticAdvanceMovesOnBeforeTheLastSlide) {
    begin("{Enter}");
    game({{.nome = "Lugar", .slides = 3}});
    slide(1, 1).autoAvanca = "AUTO";
    slide(1, 2).autoAvanca = "Sim";
    EXPECT_EQ(player::showPlace(m_session.jogo, 1).key, 13);
}

// Lines running together are spoken as one SAY and blank or all-blank lines end it, so "Olá Ana e
// mais" and "fim" are two; "N" or "não" silence the slide, and a quoted fala is spoken even when
// not narrating.
TEST_F(SlidesTest, SlideSpeaksItsLinesOrItsQuotedText) {
    struct {
        bool narrando;
        const char* fala;
        const char* said;
    } cases[] = {
        {true, "", "SAY Olá Ana e mais\nSAY fim\n"},
        {true, "sim", "SAY Olá Ana e mais\nSAY fim\n"},
        {true, "N", ""},
        {true, "não", ""},
        {false, "", ""},
        {false, "\"Ouça $NOME", "SAY Ouça Ana\n"},
        {true, "\"Só isto\"", "SAY Só isto\n"},
    };
    for (const auto& c : cases) {
        begin("{Enter}");
        game({{.nome = "Lugar"}});
        m_session.jogo.narrando = c.narrando;
        slide(1, 1).falaTexto = base::cp1252(c.fala);
        slide(1, 1).linhas = {base::cp1252("Olá $NOME"), "e mais", "", "  ", "fim"};
        script::setScriptVariable("NOME", "Ana");
        // Reading events() here empties what setting up recorded, so only the slide's speech is
        // compared.
        events();
        player::showPlace(m_session.jogo, 1);
        EXPECT_EQ(events(), c.said) << c.fala;
    }
}

// substituteOne takes all after the first $ up to a "." or the end as one name, empty when
// unknown: "$DIR.wav $NOME" gives "sons.wav $NOME", "custa $ 5" gives "custa ".
TEST_F(SlidesTest, VariablesInTexts) {
    begin("");
    script::setScriptVariable("NOME", "Ana");
    script::setScriptVariable("VAZIA", "");
    script::setScriptVariable("DIR", "sons");
    struct {
        const char* text;
        const char* all;
        const char* one;
    } cases[] = {
        {"Olá $NOME", "Olá Ana", "Olá Ana"},
        {"Olá $VAZIA!", "Olá $VAZIA!", "Olá "},  // one reference runs to a "." or the end
        {"$NOME e $NOME.", "Ana e Ana.", "."},  // "NOME e $NOME" is no variable's name
        {"$NOME.", "Ana.", "Ana."},
        {"$DIR.wav $NOME", "sons.wav Ana", "sons.wav $NOME"},
        {"custa $ 5", "custa $ 5", "custa "},
        {"$NOME+f(1)", "Ana+f(1)", ""},  // never evaluated as an expression
        {"sem nada", "sem nada", "sem nada"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::toUtf8(player::substituteAll(base::cp1252(c.text))), c.all) << c.text;
        EXPECT_EQ(base::toUtf8(player::substituteOne(base::cp1252(c.text))), c.one) << c.text;
    }
}

TEST_F(SlidesTest, AnAnswerTypedAtOnceKeepsItsOrder) {
    // The first key ends the slide's wait and is handed back as the answer's first letter:
    // the keys typed with it must stay behind it.
    struct {
        const char* keys;
        int slides;
        int key;
        const char* answer;
    } cases[] = {
        {"abc{Enter}", 1, 13, "abc"},
        {"sim{Esc}", 1, 27, "sim"},
        {"Casa{Enter}", 1, 13, "Casa"},
    };
    // All of a case's keys arrive together; the first, which ends the wait, must still lead the
    // answer.
    m_backendTraits.typedAtOnce = true;
    for (const auto& c : cases) {
        begin(c.keys);
        game({{.nome = "Lugar", .slides = c.slides}});
        const player::PlaceResult r = player::showPlace(m_session.jogo, 1);
        EXPECT_EQ(r.key, c.key) << c.keys;
        EXPECT_EQ(r.answer, c.answer) << c.keys;
    }
}

TEST_F(SlidesTest, WherePicturesAreNotSeenTheSlideIsWrittenAsText) {
    // Slides are written into the 80 × 25 text screen, m_seen keeping one screen per key read.
    m_backendTraits.cellsOnly = true;
    begin("{Enter}x{Enter}");
    game({{.nome = "Lugar", .slides = 2}});
    m_session.jogo.corLetra = "Branco";
    script::setScriptVariable("NOME", "Ana");
    slide(1, 1).titulo = " Primeiro ";
    slide(1, 1).linhas = {base::cp1252("Olá $NOME"), "", "  recuado", "", ""};
    const std::string longLine = "Uma linha comprida " + std::string(60, 'x') + " que continua na seguinte";
    slide(1, 2).titulo = "";
    slide(1, 2).linhas = {longLine};
    m_session.jogo.lugar(1)->corFundo = "Azul";
    m_session.jogo.lugar(1)->corLetra = "Amarelo";
    console::write("escrito antes");
    const uint8_t attribute = console::textAttribute();
    EXPECT_EQ(player::showPlace(m_session.jogo, 1).answer, "x");

    ASSERT_EQ(m_seen.size(), 4u);  // Enter, then x, x again for the answer, Enter
    const console::Screen& first = m_seen[0];
    EXPECT_EQ(first.rowText(0), "Primeiro" + std::string(72, ' '));
    EXPECT_EQ(cells(first, 1, 2, 80), std::string(80, ' '));
    EXPECT_EQ(base::toUtf8(cells(first, 1, 3, 10)), "Olá Ana   ");
    EXPECT_EQ(cells(first, 1, 5, 10), "  recuado ");
    for (int row = 6; row <= 25; ++row) EXPECT_EQ(cells(first, 1, row, 80), std::string(80, ' ')) << row;
    // 0x1E is blue 1 in the high nibble over yellow 14 in the low one: the place's colours win
    // over the game's "Branco".
    EXPECT_EQ(first.attrAt(40, 10), 0x1E) << "yellow on blue, as the picture";
    EXPECT_EQ(first.attrAt(0, 24), attribute) << "the answer row keeps the console's colours";

    // The next slide replaces the text; a long line is broken at a blank; the answer is
    // written on the bottom row as it is typed.
    const console::Screen& second = m_seen[2];
    // "Uma linha comprida " is 19 cells and the x make 79, so the blank fills column 80 and the
    // rest moves to row 2.
    EXPECT_EQ(cells(second, 1, 1, 80), "Uma linha comprida " + std::string(60, 'x') + " ");
    EXPECT_EQ(cells(second, 1, 2, 24), "que continua na seguinte");
    EXPECT_EQ(cells(second, 1, 3, 80), std::string(80, ' '));
    EXPECT_EQ(cells(m_seen[3], 1, 25, 2), "x ");
}

// Shown as a picture, the cells written before stay under it.
TEST_F(SlidesTest, WherePicturesAreSeenTheCellsUnderThemStay) {
    begin("{Enter}");
    game({{.nome = "Lugar"}});
    slide(1, 1).titulo = "Primeiro";
    slide(1, 1).linhas = {"Texto do slide"};
    console::write("escrito antes");
    player::showPlace(m_session.jogo, 1);
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(cells(m_seen[0], 1, 1, 14), "escrito antes ");
    EXPECT_NE(console::picture(), nullptr);
}

// Places 0, 2, −1 and 5000 are outside the one-place game: each returns 27 and beeps once.
TEST_F(SlidesTest, PlaceOutsideTheGameBeeps) {
    begin("");
    game({{.nome = "Um"}});
    for (int place : {0, 2, -1, 5000}) {
        EXPECT_EQ(player::showPlace(m_session.jogo, place).key, 27) << place;
        EXPECT_EQ(count(events(), "BEEP"), 1) << place;
    }
}

}  // namespace
}  // namespace player_test
