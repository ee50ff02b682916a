/*
 * Tests the .jog game file: readGameFile parses its sectioned key=value text into a TJogo,
 * writeGameText renders one back, and loadGame, saveGame and saveGameAs wrap them with spoken
 * messages through the scripted console. Test files are written as on Windows, in code page 1252
 * with CR LF. The fixture fixes the wall clock and moves into the test folder so relative names
 * resolve there. Tests that speak call start() with the keys to be typed before loading or saving,
 * then read the recorded events. The cases cover byte-exact saving, lenient reading, limits, line
 * ends, block boundaries, load errors and failed saves.
 */
#include "storage/game_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../console/console_fixture.h"
#include "base/clock.h"
#include "base/text.h"
#include "model/game.h"
#include "model/game_session.h"
#include "model/messages.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

using base::cp1252;

// Test files are written as they would be on Windows: code page 1252 with CR LF.
std::string crlf(std::string_view utf8Lines) {
    // Every LF gets a CR in front, so inputs should use bare '\n'.
    std::string out;
    for (char c : cp1252(utf8Lines)) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string readAll(const std::string& path) {
    // Binary mode keeps CR LF intact for byte-for-byte comparisons.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const std::string& path, std::string_view bytes) {
    // Writing with an explicit size sends the bytes exactly as given, with no text translation.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class GameFileTest : public widget_test::ScriptedConsoleTest {
protected:
    void SetUp() override {
        ScriptedConsoleTest::SetUp();
        // A fixed clock makes the creation and version dates that newGame fills in match
        // kNewGameFile.
        base::clock().setWallStart(*base::parseLocalTimestamp("2026-12-06T10:00:00"));
        m_oldDir = fs::current_path();
        // Names like "novo.jog" given to the session resolve inside m_dir; TearDown moves back
        // before the base teardown runs.
        fs::current_path(m_dir);
        m_session.newGame();
    }
    void TearDown() override {
        fs::current_path(m_oldDir);
        ScriptedConsoleTest::TearDown();
    }
    model::GameSession m_session;

    // Reads `utf8Lines` (CR LF, code page 1252) into a fresh game.
    base::Expected<void, storage::LoadError> read(std::string_view utf8Lines, model::TJogo& game) {
        writeBytes(m_dir + "/t.jog", crlf(utf8Lines));
        return storage::readGameFile(m_dir + "/t.jog", game);
    }
    // The event line the console records when the message with this code is spoken.
    std::string said(std::string_view code) { return "SAY " + base::toUtf8(model::messageText(code)) + "\n"; }
    // What was said, without the recordings of punctuation the speech layer plays between.
    std::string sayings() {
        std::istringstream in(events());
        std::string out, line;
        while (std::getline(in, line))
            if (line.starts_with("SAY ")) out += line + "\n";
        return out;
    }

    fs::path m_oldDir;
};

// The exact text a new game saves, before crlf; it holds one place and the default model.
const char* const kNewGameFile =
    "[DADOS GERAIS]\n"
    "NOME DO JOGO=Jogo experimental\n"
    "AUTOR=Projeto OUVIRA - KAV/ORBE\n"
    "DATA DE CRIAÇÃO=6/12/2026 - Domingo\n"
    "VERSÃO=1.0\n"
    "DATA DA VERSÃO=6/12/2026 - Domingo\n"
    "\n"
    "[MODELO]\n"
    "LUGARES=1\n"
    "FONTE DO TEXTO=Arial,24,NÃO\n"
    "COR DO FUNDO=Preto\n"
    "COR DA LETRA=Branco\n"
    "NARRANDO=SIM\n"
    "\n"
    "[LUGAR 1]\n"
    "NOME=Capa\n"
    "NÚMERO DE SLIDES=0\n";

TEST_F(GameFileTest, NewGameIsSavedByteForByte) {
    // No keys are scripted: saving asks nothing, and the only event is ZUARQOK.
    start("");
    m_session.fileName = "novo.jog";
    EXPECT_TRUE(storage::saveGame(m_session));
    EXPECT_EQ(readAll(m_dir + "/novo.jog"), crlf(kNewGameFile));
    EXPECT_EQ(events(), said("ZUARQOK"));
}

// A game that uses every field, with the values that are easiest to lose.
void fillRichGame(model::TJogo& g) {
    // Chosen to be easy to lose. The name holds '=', and only the third comment is set. The score
    // is negative, slide 2 and place 9 are empty, and places 1 and 3 to 8 are absent. The text
    // lines include empty, padded and "x=y" entries.
    model::resetGeneralData(g);
    model::resetModel(g);
    g.dadosGerais.nomeJogo = "Aventura na floresta - parte 1=a";
    g.dadosGerais.script = "jogo.pro";
    g.dadosGerais.comentarios[3] = cp1252("só a terceira");
    g.fundo = "fundo.jpg";
    g.fonte = {"Verdana", 30, false};
    g.corFundo = "Azul";
    g.corLetra = "Vermelho";
    g.narrando = false;
    g.aleatorio = true;
    g.nLugares = 9;
    auto& p = g.lugares[2] = model::newPlace();
    p->nome = "Entrada";
    p->categoria = "perguntas";
    p->respostaEsperada = "sim|n\xE3o";
    p->memoriaResposta = "$resp";
    p->lugarOk = "Sala|FIM";
    p->lugarErro = "perguntas,Sala,2";
    p->pontuacao = -15;
    p->terminador = true;
    p->scriptEntrada = "a.pro:ENTRA";
    p->scriptSaida = "a.pro:SAI";
    p->midia = "musica.mp3";
    p->corFundo = "Verde";
    p->corLetra = "Amarelo";
    p->fundo = "f.png";
    p->imagemA = "a.bmp";
    p->imagemB = "b.bmp";
    p->nSlides = 3;
    auto& s = p->slides[1] = model::newSlide();
    s->figura = "x.png";
    s->posicaoFigura = "cima esquerda";
    s->midia = "a.wav|b.wav";
    s->esperaMidia = false;
    s->efeito = "CRESCER";
    s->autoAvanca = "500MS";
    s->falaTexto = "\"ol\xE1\"";
    s->posicaoTexto = "baixo";
    s->linhas = {"primeira", "", "  com blancos  ", "", "x=y"};
    p->slides[3] = model::newSlide();
    g.lugares[9] = model::newPlace();
}

TEST_F(GameFileTest, SaveThenLoadKeepsEveryField) {
    model::TJogo original;
    fillRichGame(original);
    writeBytes(m_dir + "/r.jog", storage::writeGameText(original));
    model::TJogo loaded;
    ASSERT_TRUE(storage::readGameFile(m_dir + "/r.jog", loaded));
    // Reading back must give an equal game, and writing it again the same text.
    EXPECT_TRUE(model::sameGame(original, loaded));
    // And the second generation is the same text.
    EXPECT_EQ(storage::writeGameText(loaded), storage::writeGameText(original));
}

TEST_F(GameFileTest, OnlyTheThirdCommentWritesLinesTwoToFive) {
    writeBytes(m_dir + "/t.jog", crlf("[DADOS GERAIS]\nCOMENTÁRIOS3=meio\n"));
    start("");
    // A file naming only COMENTÁRIOS3 leaves three comments, so the writer emits the numbered keys
    // 2 to 5, empty or not, but not the first, unnumbered key.
    ASSERT_TRUE(storage::loadGame(m_session, "t.jog"));
    EXPECT_EQ(m_session.nComentarios, 3);
    const std::string text = storage::writeGameText(m_session.jogo);
    EXPECT_EQ(text.find(cp1252("COMENTÁRIOS=")), std::string::npos);
    EXPECT_NE(text.find(cp1252("COMENTÁRIOS2=\r\nCOMENTÁRIOS3=meio\r\nCOMENTÁRIOS4=\r\nCOMENTÁRIOS5=\r\n")),
              std::string::npos);
}

TEST_F(GameFileTest, ReaderAcceptsWhatOldEditorsWrote) {
    model::TJogo g;
    // Leniency on display. Lines starting with ';' and blank-only lines are skipped, and keys
    // match in any case with spaces trimmed. A value keeps its trailing space and any later '=',
    // and an en dash becomes a hyphen. Unknown DESCRICAO is ignored, and [LUGAR 7] raises the
    // place count to 7.
    ASSERT_TRUE(read("; comentário\n"
                     "[DADOS GERAIS]\n"
                     "  data de criação  =1/1/2000\n"
                     "Nome do jogo=a=b \n"
                     "   \n"
                     "AUTOR=Ana – Bia\n"
                     "[MODELO]\n"
                     "LUGARES=3\n"
                     "FONTE DO TEXTO=Verdana\n"
                     "narrando=\n"
                     "[LUGAR  7 ]\n"
                     "DESCRICAO=ignorada\n"
                     "PONTUAÇÃO=muitos\n"
                     "TERMINADOR=sim\n"
                     "NÚMERO DE SLIDES=2\n"
                     "[slide 7 2]\n"
                     "0=um\n"
                     "9=dois\n"
                     "3=\n"
                     "ESPERA MÍDIA=s\n",
                     g));
    EXPECT_EQ(g.dadosGerais.dataCriacao, "1/1/2000");
    EXPECT_EQ(g.dadosGerais.nomeJogo, "a=b ");
    EXPECT_EQ(g.dadosGerais.autor, "Ana - Bia");
    // A font with only a name gets size 20, not bold; an empty NARRANDO leaves narration on.
    EXPECT_EQ(g.fonte, (model::TFonteLetras{"Verdana", 20, false}));
    EXPECT_TRUE(g.narrando);
    EXPECT_EQ(g.nLugares, 7);
    EXPECT_EQ(g.lugar(4), nullptr);
    ASSERT_NE(g.lugar(7), nullptr);
    // PONTUAÇÃO that is not a number reads as 0 instead of failing.
    EXPECT_EQ(g.lugar(7)->pontuacao, 0);
    EXPECT_TRUE(g.lugar(7)->terminador);
    ASSERT_NE(g.lugar(7)->slide(2), nullptr);
    // Slide lines are kept in the order they appear, whatever number their key carries.
    EXPECT_EQ(g.lugar(7)->slide(2)->linhas, (std::vector<std::string>{"um", "dois", ""}));
    EXPECT_FALSE(g.lugar(7)->slide(2)->esperaMidia);  // only a capital S or 1
    // Places 4 to 6 are skipped when saving.
    const std::string text = storage::writeGameText(g);
    EXPECT_EQ(text.find("[LUGAR 4]"), std::string::npos);
    EXPECT_NE(text.find("[LUGAR 7]\r\n"), std::string::npos);
}

TEST_F(GameFileTest, NumbersAtTheirLimitsAndPointsThatAreNotNumbers) {
    // Each case checks one place field through a pointer to member: 50 slides is the top accepted,
    // spaces are trimmed, and 4294967297 is out of int range, so it gives 0 and not 1.
    struct { const char* line; int model::TLugar::*field; int value; } cases[] = {
        {"NÚMERO DE SLIDES=50", &model::TLugar::nSlides, 50},
        {"NÚMERO DE SLIDES= 0 ", &model::TLugar::nSlides, 0},
        {"PONTUAÇÃO=-2147483648", &model::TLugar::pontuacao, -2147483648},
        {"PONTUAÇÃO=4294967297", &model::TLugar::pontuacao, 0},  // not 1: no wrapping
        {"PONTUAÇÃO=12abc", &model::TLugar::pontuacao, 0},
    };
    for (auto c : cases) {
        model::TJogo g;
        ASSERT_TRUE(read(std::string("[LUGAR 1]\n") + c.line + "\n", g)) << c.line;
        EXPECT_EQ((*g.lugar(1)).*c.field, c.value) << c.line;
    }
    model::TJogo g;
    // 1000 places and 50 slides per place are the highest numbers accepted.
    ASSERT_TRUE(read("[MODELO]\nLUGARES=1000\n[LUGAR 1000]\n[SLIDE 1000 50]\n", g));
    EXPECT_EQ(g.nLugares, 1000);
    EXPECT_NE(g.lugar(1000)->slide(50), nullptr);
}

TEST_F(GameFileTest, FontValueForms) {
    // A missing or non-numeric size gives 20; a lone second part is taken as the bold flag; "SIM"
    // or "1" mean bold, and "não", "0" or nothing mean not.
    struct { const char* value; model::TFonteLetras font; } cases[] = {
        {"Verdana", {"Verdana", 20, false}},
        {"Arial,28,SIM", {"Arial", 28, true}},
        {"Arial, 16 ,1", {"Arial", 16, true}},
        {"Arial,grande,SIM", {"Arial", 20, true}},
        {"Arial,SIM", {"Arial", 20, true}},
        {"Arial,12,n\xE3o", {"Arial", 12, false}},
        {"Arial,12,0", {"Arial", 12, false}},
        {"Arial,12,", {"Arial", 12, false}},
    };
    for (auto c : cases) {
        model::TJogo g;
        // The values are code page 1252 and read() converts from UTF-8, so they are turned into
        // UTF-8 first.
        ASSERT_TRUE(read(std::string("[MODELO]\nFONTE DO TEXTO=") + base::toUtf8(c.value) + "\n", g)) << c.value;
        EXPECT_EQ(g.fonte, c.font) << c.value;
    }
}

TEST_F(GameFileTest, ValuesAreCutTo999Characters) {
    model::TJogo g;
    // A 1200-character value keeps only its first 999 characters.
    ASSERT_TRUE(read("[DADOS GERAIS]\nAUTOR=" + std::string(1200, 'a') + "\n", g));
    EXPECT_EQ(g.dadosGerais.autor.size(), 999u);
}

TEST_F(GameFileTest, UnixLineEndsAndUtf8FilesLoadToo) {
    // UTF-8 input is converted to code page 1252, as "A\xE7\xE3o" shows, and a lone LF ends a
    // line.
    writeBytes(m_dir + "/u.jog", "[DADOS GERAIS]\nNOME DO JOGO=Ação\n[LUGAR 1]\nNOME=Sala\n");
    model::TJogo g;
    ASSERT_TRUE(storage::readGameFile(m_dir + "/u.jog", g));
    EXPECT_EQ(g.dadosGerais.nomeJogo, "A\xE7\xE3o");
    ASSERT_NE(g.lugar(1), nullptr);
    EXPECT_EQ(g.lugar(1)->nome, "Sala");
}

TEST_F(GameFileTest, OldMacintoshLineEndsSplitLinesToo) {
    // Lines count as: 1 header, 2 AUTOR, 3 empty, 4 [LUGAR 1] ending in CR LF, 5 NOME, 6 the
    // unknown key COR.
    writeBytes(m_dir + "/mac.jog", "[DADOS GERAIS]\rAUTOR=Ana\r\r[LUGAR 1]\r\nNOME=Sala\rCOR=x\r");
    model::TJogo g;
    auto r = storage::readGameFile(m_dir + "/mac.jog", g);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().line, 6);  // every lone CR counts a line, as CR LF counts one
    EXPECT_EQ(r.error().content, "COR=x");
    EXPECT_EQ(g.dadosGerais.autor, "Ana");
}

// Big files are read a block at a time: lines, CR LF pairs and UTF-8 letters that a block
// boundary cuts in two come out whole.
TEST_F(GameFileTest, BigFilesReadTheSameWhereverTheBlocksEnd) {
    // An ASCII letter, a code page 1252 byte, and a two-byte UTF-8 letter in a file converted
    // entirely to UTF-8; all must read back as code page 1252.
    struct { const char* letter; bool utf8; const char* read; } cases[] = {
        {"a", false, "a"}, {"\xE7", false, "\xE7"}, {"ç", true, "\xE7"}};
    for (auto c : cases) {
        for (size_t pad = 0; pad < 4; ++pad) {
            std::string text = cp1252("[DADOS GERAIS]\r\nAUTOR=") + (c.utf8 ? "\xE7" : c.letter) +
                               cp1252("\r\n[LUGAR 1]\r\nNOME=x\r\nNÚMERO DE SLIDES=1\r\n[SLIDE 1 1]\r\n");
            if (c.utf8) text = base::toUtf8(text);
            // Comment lines push one text line across the 256 KiB boundary at several offsets.
            const size_t boundary = 256 * 1024;
            while (text.size() + 200 < boundary) text += ";" + std::string(98, '-') + "\r\n";
            // The filler leaves the text at 256 KiB − 43 + pad bytes, so the letter's first byte
            // falls at offset 256 KiB − 1 + pad; with pad 0 a two-byte letter straddles the
            // boundary.
            text += ";" + std::string(boundary - text.size() - 46 + pad, '-') + "\r\n";
            text += "0=" + std::string(40, 'b') + c.letter + "\r\n1=fim\r\n";
            writeBytes(m_dir + "/b.jog", text);
            model::TJogo g;
            ASSERT_TRUE(storage::readGameFile(m_dir + "/b.jog", g)) << c.letter << pad;
            ASSERT_NE(g.lugar(1), nullptr);
            ASSERT_NE(g.lugar(1)->slide(1), nullptr);
            EXPECT_EQ(g.lugar(1)->slide(1)->linhas, (std::vector<std::string>{std::string(40, 'b') + c.read, "fim"}))
                << c.letter << pad;
            EXPECT_EQ(g.dadosGerais.autor, c.read);
        }
    }
}

TEST_F(GameFileTest, AModelSectionAfterThePlacesEmptiesThem) {
    model::TJogo g;
    // The model section clears the places read before it, and LUGARES=1 alone creates none.
    ASSERT_TRUE(read("[LUGAR 1]\nNOME=a\n[MODELO]\nLUGARES=1\n", g));
    EXPECT_EQ(g.nLugares, 1);
    EXPECT_EQ(g.lugar(1), nullptr);
}

TEST_F(GameFileTest, BadLinesFailTheLoadAtThatLine) {
    // Line numbers count from 1, and content is the raw line. Failures include: a key before any
    // section, a space before '[', and COMENTÁRIOS1, since the first comment has no number. So do
    // out-of-range or empty counts, unlike points or NARRANDO. A slide of a place not yet read
    // also sets missingPlace.
    struct { const char* file; int line; const char* content; bool missingPlace = false; } cases[] = {
        {"[LUGAR 1]\nNOME=a\nCOR=Azul\n", 3, "COR=Azul"},
        {"[DADOS GERAIS]\n=x\n", 2, "=x"},
        {"[DADOS GERAIS]\n\nsem igual\n", 3, "sem igual"},
        {"[DADOS GERAIS]\nCOMENTÁRIOS1=x\n", 2, "COMENTÁRIOS1=x"},
        {"NOME=a\n", 1, "NOME=a"},
        {" [MODELO]\n", 1, " [MODELO]"},
        {"[MODELO]\n[outra]\n", 2, "[outra]"},
        {"[MODELO]\nLUGARES=três\n", 2, "LUGARES=três"},
        {"[MODELO]\nLUGARES=1001\n", 2, "LUGARES=1001"},
        {"[MODELO]\nLUGARES=-1\n", 2, "LUGARES=-1"},
        {"[MODELO]\nLUGARES=4294967297\n", 2, "LUGARES=4294967297"},
        {"[LUGAR 1]\nNÚMERO DE SLIDES=51\n", 2, "NÚMERO DE SLIDES=51"},
        {"[LUGAR 1]\nNÚMERO DE SLIDES=\n", 2, "NÚMERO DE SLIDES="},
        {"[LUGAR 0]\n", 1, "[LUGAR 0]"},
        {"[LUGAR 1001]\n", 1, "[LUGAR 1001]"},
        {"[LUGAR x]\n", 1, "[LUGAR x]"},
        {"[LUGAR 1]\n[SLIDE 1 51]\n", 2, "[SLIDE 1 51]"},
        {"[LUGAR 1]\n[SLIDE 1]\n", 2, "[SLIDE 1]"},
        {"[LUGAR 1]\n[SLIDE 2 1]\n0=x\n", 2, "[SLIDE 2 1]", true},
    };
    for (auto c : cases) {
        model::TJogo g;
        auto r = read(c.file, g);
        ASSERT_FALSE(r) << c.file;
        EXPECT_EQ(r.error().line, c.line) << c.file;
        EXPECT_EQ(r.error().content, cp1252(c.content)) << c.file;
        EXPECT_EQ(r.error().missingPlace, c.missingPlace) << c.file;
    }
}

TEST_F(GameFileTest, WhatWasReadBeforeAnErrorStays) {
    model::TJogo g;
    g.corLetra = "antes";
    // Only the place whose section failed is dropped; values read before it stay in the game.
    ASSERT_FALSE(read("[DADOS GERAIS]\nAUTOR=Ana\n[LUGAR 2]\nNOME=b\nCOR=x\n", g));
    EXPECT_EQ(g.dadosGerais.autor, "Ana");
    EXPECT_EQ(g.corLetra, "antes");  // no model section: the old model stays
    EXPECT_EQ(g.lugar(2), nullptr);  // the place that failed is not stored
}

TEST_F(GameFileTest, HugeFilesAreRefusedUnread) {
    const std::string path = m_dir + "/grande.jog";
    writeBytes(path, "[DADOS GERAIS]\n");
    fs::resize_file(path, storage::kMaxGameFileBytes + 1);  // sparse: costs no disk
    model::TJogo g;
    auto r = storage::readGameFile(path, g);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().line, 0);
}

TEST_F(GameFileTest, LoadErrorIsSpokenWithLineAndContentThenWaitsForEnter) {
    writeBytes(m_dir + "/ruim.jog", crlf("[LUGAR 1]\nNOME=a\nCOR=Azul\n"));
    // The stray "x" does not end the wait; only Enter does. The error is spoken, then the line
    // number and its content, then ZUAPTENT.
    start("x{Enter}");
    EXPECT_FALSE(storage::loadGame(m_session, "ruim.jog"));
    EXPECT_EQ(sayings(), said("ZUERRARQ") + said("ZULINHA") + "SAY 3\n" + said("ZUCONTEU") + "SAY COR=Azul\n" +
                            said("ZUAPTENT"));
}

TEST_F(GameFileTest, SlideOfAMissingPlaceIsSaidFirst) {
    // A slide of a missing place is announced with ZULSLINV before the usual error message.
    writeBytes(m_dir + "/ruim.jog", crlf("[SLIDE 4 1]\n"));
    start("{Enter}");
    EXPECT_FALSE(storage::loadGame(m_session, "ruim.jog"));
    EXPECT_TRUE(sayings().starts_with(said("ZULSLINV") + said("ZUERRARQ") + said("ZULINHA") + "SAY 1\n"));
}

TEST_F(GameFileTest, AMissingFileIsOnlyAReadError) {
    start("");
    // Without a line to report nothing more is spoken, and no Enter is awaited.
    EXPECT_FALSE(storage::loadGame(m_session, "nada.jog"));
    EXPECT_EQ(events(), said("ZUERRARQ"));
}

TEST_F(GameFileTest, WhatIsNotAFileIsRefusedAtOnce) {
    // A FIFO must not leave the load waiting for a writer that never comes.
    ASSERT_EQ(mkfifo((m_dir + "/fila.jog").c_str(), 0600), 0);
    fs::create_directories(m_dir + "/pasta.jog");
    for (const char* name : {"/fila.jog", "/pasta.jog"}) {
        model::TJogo g;
        auto r = storage::readGameFile(m_dir + name, g);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().line, 0) << name;
    }
}

TEST_F(GameFileTest, NamesFromWindowsFindTheFile) {
    fs::create_directories(m_dir + "/Sub");
    writeBytes(m_dir + "/Sub/Jogo.jog", crlf("[LUGAR 2]\nNOME=achou\n"));
    start("");
    // Backslashes and a different letter case still find Sub/Jogo.jog, and the session keeps the
    // name as typed.
    EXPECT_TRUE(storage::loadGame(m_session, "SUB\\JOGO.JOG"));
    ASSERT_NE(m_session.jogo.lugar(2), nullptr);
    EXPECT_EQ(m_session.jogo.lugar(2)->nome, "achou");
    EXPECT_EQ(m_session.fileName, "SUB\\JOGO.JOG");
}

// The reader fills in only what the file gives: loading starts from a new game, so nothing
// of the game opened before shows through a file that lacks some of its sections.
TEST_F(GameFileTest, LoadingStartsFromANewGame) {
    fillRichGame(m_session.jogo);
    m_session.nComentarios = 3;
    writeBytes(m_dir + "/pouco.jog", crlf("[LUGAR 2]\nNOME=Sala\n"));
    start("");
    ASSERT_TRUE(storage::loadGame(m_session, "pouco.jog"));
    const model::TJogo& g = m_session.jogo;
    // Everything the file lacks comes from the new game: its name, place 1 "Capa", and a place
    // count raised to 2 by [LUGAR 2].
    EXPECT_EQ(g.dadosGerais.nomeJogo, "Jogo experimental");
    EXPECT_EQ(g.dadosGerais.script, "");
    EXPECT_EQ(m_session.nComentarios, 0);
    EXPECT_EQ(g.nLugares, 2);
    ASSERT_NE(g.lugar(1), nullptr);
    EXPECT_EQ(g.lugar(1)->nome, "Capa");
    EXPECT_EQ(g.lugar(2)->nome, "Sala");
    EXPECT_EQ(g.lugar(9), nullptr);
    EXPECT_EQ(g.fundo, "");
    EXPECT_FALSE(g.aleatorio);
}

TEST_F(GameFileTest, AFailedSaveLeavesTheOldFileIntact) {
    const std::string old = crlf("[DADOS GERAIS]\nNOME DO JOGO=antigo\n");
    writeBytes(m_dir + "/j.jog", old);
    m_session.fileName = "j.jog";
    start("");
    // Only the next save's write step fails; it speaks ZUERRCRI, the old bytes stay, and no file
    // starting with ".j.jog" is left in the folder.
    platform::failNextFileStep(platform::FileStep::write);
    EXPECT_FALSE(storage::saveGame(m_session));
    EXPECT_EQ(events(), said("ZUERRCRI"));
    EXPECT_EQ(readAll(m_dir + "/j.jog"), old);
    for (const auto& e : fs::directory_iterator(m_dir))
        EXPECT_FALSE(e.path().filename().string().starts_with(".j.jog")) << "left behind: " << e.path();
    // The next save goes through.
    EXPECT_TRUE(storage::saveGame(m_session));
    EXPECT_EQ(readAll(m_dir + "/j.jog"), crlf(kNewGameFile));
}

TEST_F(GameFileTest, SaveAsAddsTheExtensionUnlessPresent) {
    struct { const char* keys; const char* name; } cases[] = {
        {"aventura{Enter}", "aventura.jog"},
        {"  Quiz.JOG {Enter}", "Quiz.JOG"},
    };
    for (auto c : cases) {
        start(c.keys);
        EXPECT_TRUE(storage::saveGameAs(m_session)) << c.keys;
        EXPECT_EQ(m_session.fileName, c.name);
        EXPECT_EQ(readAll(m_dir + "/" + c.name), crlf(kNewGameFile));
    }
}

TEST_F(GameFileTest, SaveAsWithNoNameGivesUp) {
    m_session.fileName = "antes.jog";
    // An empty name gives up with ZUDESIST and keeps the earlier file name.
    start("{Enter}");
    EXPECT_FALSE(storage::saveGameAs(m_session));
    EXPECT_EQ(m_session.fileName, "antes.jog");
    EXPECT_TRUE(events().ends_with(said("ZUDESIST")));
}

// A player who cannot see the screen learns from the first slide what key moves the game on:
// it waits for one, and nothing else has said so yet.
TEST(SampleGames, TheFirstSlideSaysWhichKeyMovesOn) {
    // Every .jog under the source tree's data/jogos must load and have a line containing "Enter"
    // on slide 1 of place 1.
    for (const auto& entry : fs::recursive_directory_iterator(LUDOMAR_SOURCE_DIR "/data/jogos")) {
        if (entry.path().extension() != ".jog") continue;
        model::TJogo game;
        ASSERT_TRUE(storage::readGameFile(entry.path().string(), game)) << entry.path();
        const model::TSlide* first = game.lugar(1) ? game.lugar(1)->slide(1) : nullptr;
        ASSERT_NE(first, nullptr) << entry.path();
        bool says = false;
        for (const std::string& line : first->linhas) says = says || line.find("Enter") != std::string::npos;
        EXPECT_TRUE(says) << entry.path();
    }
}

}  // namespace
