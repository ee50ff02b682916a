/*
 * Tests the message catalogue, where each code maps to a fixed code-page-1252 text and anything
 * else passes through unchanged, and the console helpers that write, speak, ask and clear using
 * those texts. The catalogue tests call the model functions directly. The SpokenMessages fixture
 * builds a headless console with scripted keys, a null audio output and a transcript file, so each
 * test can compare screen rows, the cursor and what was said or played. The last test scans the
 * program sources for quoted codes and checks each one against the catalogue.
 */
#include "model/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "base/clock.h"
#include "base/text.h"
#include "base/transcript.h"
#include "console/config.h"
#include "console/console.h"
#include "console/menu.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "platform/audio.h"
#include "platform/headless_backend.h"
#include "platform/key_script.h"
#include "../console/console_fixture.h"

namespace fs = std::filesystem;

namespace {

// The codes as the catalogue has always listed them; ZUERROES was added after the others.
const std::vector<std::string> kCatalogueOrder = {
    "ZUINIC", "ZUVERSAO", "ZUFIM", "ZUJOGCRIB", "ZUJOGAR", "ZUCRIAR", "ZUEDITAR", "ZUBAIXAR",
    "ZUNOMJOG", "ZUNOMNOV", "ZUASSMES", "ZUDESTRU", "ZUDESIST", "ZUERRCRI", "ZUARQOK", "ZUNAOGRV",
    "ZUNAOTEM", "ZUDIRNAO", "ZUESCPAS", "ZUDIRATU", "ZUDIRACR", "ZUDIREXI", "ZUERCRIA",
    "ZUERACED", "ZUOPPRIN", "ZUOPCAO", "ZUOPSET", "ZUAJP_R2", "ZUAJP_D", "ZUAJP_C", "ZUAJP_E",
    "ZUAJP_P", "ZUAJP_S", "ZUAJP_N", "ZUAJP_I", "ZUAJP_G", "ZUAJP_X", "ZUAJP_A", "ZUAJP_ES",
    "ZUCONFAL", "ZUERRARQ", "ZULINHA", "ZUCONTEU", "ZULSLINV", "ZUEDILOC", "ZUEDISET", "ZUF1F9",
    "ZUOPCOES", "ZUAJU_I", "ZUAJU_E", "ZUAJU_M", "ZUAJU_R", "ZUAJU_V", "ZUAJU_S", "ZUAJU_PX",
    "ZUAJU_X", "ZUOPINV", "ZUTITLUG", "ZUANTDEP", "ZUSEMSLD", "ZUCRIAUT", "ZUEDISLI", "ZUSLISET",
    "ZUAJS_I", "ZUAJS_M", "ZUAJS_R", "ZUAJS_E", "ZUAJS_D", "ZUAJS_V", "ZUEDSLID", "ZULUGINV",
    "ZUCONREM", "ZUNAOIMP", "ZUEDNLUG", "ZUSLDINV", "ZUTITSLD", "ZUNAOEXI", "ZUQUERCR",
    "ZUINFMOV", "ZUSLDMAX", "ZUCNFFIM", "ZUCNFABN", "ZUAPTENT", "ZUAUTOR", "ZU_NOME", "ZU_AUTOR",
    "ZU_CRIAC", "ZU_VERS", "ZU_DATA", "ZU_COMEN1", "ZU_COMEN2", "ZU_COMEN3", "ZU_COMEN4",
    "ZU_COMEN5", "ZU_IMG", "ZU_FONTE", "ZU_TFONT", "ZU_NEGRI", "ZU_ALEAT", "ZU_NARRA", "ZUC_NOME",
    "ZUC_CATE", "ZUC_RESP", "ZUC_LUOK", "ZUC_LERR", "ZUC_JOGT", "ZUC_PONT", "ZUC_MID", "ZUC_CFND",
    "ZUC_CLET", "ZUG_IMGF", "ZUC_MEMR", "ZUC_SCIN", "ZUC_SCOUT", "ZUSL_TIT", "ZUSL_FIG",
    "ZUSL_PFG", "ZUSL_MID", "ZUSL_ESP", "ZUSL_AVN", "ZUSL_EFT", "ZUSL_FAL", "ZUSL_PTX", "ZUSL_T1",
    "ZUSL_T2", "ZUSL_T3", "ZUSL_T4", "ZUSL_T5", "ZUSL_T6", "ZUSL_T7", "ZUSL_T8", "ZUSL_T9",
    "ZUSL_T10", "ZUCHAEDI", "ZUERREDI", "ZUPROAVN", "ZUOPPROG", "ZUAUTOPG", "ZUEDITPG",
    "ZUATIVPG", "ZUDESAPG", "ZUPRGNSL", "ZUNOMPRG", "ZUPRGNAO", "ZUARQJAX", "ZUSETPRG",
    "ZUPRGINB", "ZUERRESC", "ZUPGMNEX", "ZUAPROVT", "ZUERRPGM", "ZUCATEXC", "ZUERCONT",
    "ZUFIMJOG", "ZUOK", "ZUIMPORT", "ZUMIDNAO", "ZUERSELP", "ZUPASMID", "ZUNEXIST", "ZUSMAIS",
    "ZUF9TOCA", "ZUFINENT", "ZUCOP", "ZUREESCR", "ZUERRCOP", "ZUCNTSEL", "ZUNARQCP", "ZUINFROT",
    "ZUINFRTS", "ZUASSUMR", "ZUNAOROT", "ZUCONMAN", "ZUDGNALT", "ZUARNACE", "ZUGERALT",
    "ZUROTCRG", "ZUDADIGN", "ZUPRGINC", "ZUERESCR", "ZUROTEXI", "ZUROTCRI", "ZUCATNEX",
    "ZUAUTPRG", "ZUCRIPRG", "ZUEDIPRG", "ZUASSPRG", "ZUINBPRG", "ZUOPROT", "ZUAJR_C", "ZUAJR_I",
    "ZUAJR_E", "ZUAJR_G", "ZUNUMQST", "ZUNUMQSP", "ZUNUMLUG", "ZUMODNAO", "ZUTIPROT", "ZUTIP_PR",
    "ZUTIP_PS", "ZUTIP_EX", "ZUTIP_GA", "ZUTIP_VZ", "ZUDESIMP", "ZUEXEMPL", "ZUQUETXT",
    "ZUCNFPRO", "ZUPROIGN", "ZULEGADO", "ZUVOUIMP", "ZUCRISCR", "ZUPROREG", "ZUEROTEI",
    "ZULGNAOR", "ZUMINITE", "ZUIMPFIM", "ZUERRSCP", "ZU_LINHA", "ZUBABXND", "ZUBAERRO",
    "ZUBA_BXD", "ZUBAARQE", "ZUBACATE", "ZUERSERV", "ZUEXTARQ", "ZUOLIMPO", "ZUGAIA", "ZUCAOS",
    "ZUESCJOG",
    "ZUERROES"};

// Pins the catalogue's exact length and order, so a code that is added, dropped, renamed or moved
// fails here. The set then shows that no code appears twice in the expected list.
TEST(MessageCatalogue, HoldsEveryCodeOnceInCatalogueOrder) {
    EXPECT_EQ(kCatalogueOrder.size(), 230u);
    EXPECT_EQ(model::messageCodes(), kCatalogueOrder);
    std::set<std::string> unique(kCatalogueOrder.begin(), kCatalogueOrder.end());
    EXPECT_EQ(unique.size(), kCatalogueOrder.size());
    for (const std::string& code : kCatalogueOrder) {
        EXPECT_TRUE(model::isMessageCode(code)) << code;
        EXPECT_FALSE(model::messageText(code).empty()) << code;
        // The rule is a "ZU" prefix and at most nine characters; "ZU_COMEN1" is exactly nine.
        EXPECT_TRUE(code.starts_with("ZU") && code.size() <= 9) << code;
    }
}

// Each text is compared byte for byte, including the trailing blanks left for a value or key
// written after it.
TEST(MessageCatalogue, TextsAreCodePage1252WordForWord) {
    struct { const char* code; const char* text; } cases[] = {
        {"ZUFIMJOG", "Fim do Jogo"},
        {"ZUVERSAO", "Vers\xE3o "},                                  // a value follows
        {"ZUCNFFIM", "Confirma fim? "},                               // the key follows
        {"ZUJOGCRIB", "Op\xE7\xE3o: Jogar, Criar, Editar ou Baixar? "},
        {"ZUNARQCP", " arquivos copiados."},                          // after the count
        {"ZUROTEXI", "Sobrescrevendo roteiro.  Confirma? "},          // two blanks inside
        {"ZUERESCR", "Erro de escritano arquivo."},                   // as users know it
        {"ZUSL_PFG", "Posi\xE7" "ao da figura"},
        {"ZUAJU_E", "E - editar caracter\xEDsticas do lugar"},
        {"ZUBA_BXD", "O seu jogo foi baixado com sucesso."},
        {"ZUBACATE", "Categoria: Olimpo, Gaia, Caos? "},
        {"ZUVOUIMP", "Vou importar, confirma (s/n)? "},
        {"ZUSMAIS", "Use as setas e a tecla + para selecionar os arquivos."},
        {"ZU_COMEN1", "Coment\xE1rios: 1"},
        {"ZU_COMEN2", "2"},
        {"ZUSL_T10", "Texto 10"},
        {"ZU_LINHA", "Linha "},
        {"ZULINHA", "O problema est\xE1 na linha "},
    };
    // The ZUSL_PFG literal is split because a hex escape takes every hex digit that follows it, so
    // an unsplit "\xE7ao" would run the letter a into the escape.
    for (auto c : cases) EXPECT_EQ(model::messageText(c.code), c.text) << c.code;
}

// Lookup is exact and case sensitive. Lowercase, padded, partial and unknown codes, the empty
// string and even a code's own text all come back unchanged and are not codes.
TEST(MessageCatalogue, AnythingElseStandsForItself) {
    for (const char* text : {"zufimjog", "ZUFIMJOG ", " ZUFIMJOG", "ZU", "", "ZUNADA",
                             "Texto qualquer", "Fim do Jogo"}) {
        EXPECT_EQ(model::messageText(text), text) << '"' << text << '"';
        EXPECT_FALSE(model::isMessageCode(text)) << '"' << text << '"';
    }
}

// Both texts are in the same code page as the catalogue.
TEST(MessageCatalogue, YesNoTexts) {
    EXPECT_EQ(model::yesNoText(true), "SIM");
    EXPECT_EQ(model::yesNoText(false), "N\xC3O");
}

// The message operations on a headless console with the silent engine: the screen shows
// what was written, the transcript what a listener heard.
class SpokenMessages : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX of the template in place, so each test gets its own directory.
    // Recordings named by code go in sons; names starting with an underscore are looked up in
    // letras, which the written ini names as DIRLETRAS.
    void SetUp() override {
        char tmpl[] = "/tmp/ludomar-messages-XXXXXX";
        m_dir = mkdtemp(tmpl);
        m_sounds = m_dir + "/sons";
        m_letters = m_dir + "/letras";
        fs::create_directories(m_sounds);
        fs::create_directories(m_letters);
        std::ofstream(m_dir + "/Ouvira.ini") << "[TRADUTOR]\nDIRLETRAS=" << m_letters << "\n";
        // Of these locations, only the first exists.
        console::setConfigLocations({m_dir + "/Ouvira.ini", m_dir + "/none/Ouvira.ini", m_dir});
        base::clock().reset();
        base::clock().setVirtual(true);
        // The null output gives speech and sounds something to play on without a device.
        m_audio = std::move(*platform::openAudioOutput("null"));
        // The transcript collects the SAY and SOUND lines that transcript() reads back.
        base::transcript::open(m_dir + "/transcript");
    }
    // Speech and the wave player are reset before the console they run on, and the transcript is
    // closed before its directory is removed.
    void TearDown() override {
        console::resetSpeech();
        console::resetWavePlayer();
        console::resetConsole();
        console::configureConsole({});
        base::transcript::close();
        base::clock().reset();
        fs::remove_all(m_dir);
    }
    // A key script that does not parse leaves the backend with no keys. The backend sits in a
    // shared_ptr so the factory lambda stays copyable; the first call moves it out, and any later
    // call would get an empty pointer.
    void start(std::string_view keys = {}) {
        auto script = platform::parseKeyScript(keys);
        auto backend = std::make_shared<std::unique_ptr<platform::HeadlessBackend>>(
            std::make_unique<platform::HeadlessBackend>(script.value_or(std::vector<platform::ScriptedKey>{})));
        console::ConsoleSetup setup;
        setup.audio = m_audio.get();
        setup.makeBackend = [backend](const console::VideoSettings&) -> std::unique_ptr<platform::DisplayBackend> {
            return std::move(*backend);
        };
        // A key script that runs out fails the case instead of hanging it.
        setup.onShutdown = [] { throw widget_test::ConsoleClosed{}; };
        console::configureConsole(std::move(setup));
        console::speechStartup();
        console::speechInit(0, m_sounds);
        // Reading the transcript once moves m_seen past whatever start-up said, so each test sees
        // only its own output.
        transcript();
    }
    // What was said and played since the last call (the engine's pieces left out).
    std::string transcript() {
        std::ifstream in(m_dir + "/transcript");
        std::stringstream s;
        s << in.rdbuf();
        std::string all = s.str();
        // min keeps substr in range if the file is shorter than what was already seen; for
        // example, with m_seen at 40 and a 30-byte file, the tail is empty.
        std::istringstream fresh(all.substr(std::min(m_seen, all.size())));
        m_seen = all.size();
        std::string heard, line;
        while (std::getline(fresh, line))
            if (line.starts_with("SAY ") || line.starts_with("SOUND ")) heard += line + "\n";
        return heard;
    }
    // n counts from 1. The line is cut after its last non-blank; on an all-blank row
    // find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the empty string.
    std::string row(int n) {
        std::istringstream rows(console::screenText());
        std::string line;
        for (int i = 0; i < n; ++i) std::getline(rows, line);
        return line.substr(0, line.find_last_not_of(' ') + 1);
    }

    std::string m_dir, m_sounds, m_letters;
    std::unique_ptr<platform::AudioOutput> m_audio;
    // Bytes of the transcript file already returned by transcript().
    size_t m_seen = 0;
};

// The second argument counts line ends. With 0 the cursor stays after the text, so ZUFIMJOG
// continues row 1; with 2 the cursor ends on row 3, column 1; with -1 nothing is written. The
// screen reads back as UTF-8, while the catalogue holds code-page-1252 bytes.
TEST_F(SpokenMessages, WriteMessageEndsLinesOrWritesNothing) {
    start();
    model::writeMessage("ZUVERSAO", 0);
    model::writeMessage("ZUFIMJOG", 2);
    EXPECT_EQ(row(1), "Vers\xC3\xA3o Fim do Jogo");
    EXPECT_EQ(console::cursorRow(), 3);
    EXPECT_EQ(console::cursorColumn(), 1);
    model::writeMessage("ZUFIMJOG", -1);
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(console::cursorRow(), 3);
    EXPECT_EQ(transcript(), "");  // writing is silent
}

// speakMessage writes the way writeMessage does and also says the text when no recording exists.
// Free text is spoken as given.
TEST_F(SpokenMessages, SpeaksTheTextWithoutARecording) {
    start();
    model::speakMessage("ZUFIMJOG", 1);
    EXPECT_EQ(row(1), "Fim do Jogo");
    EXPECT_EQ(transcript(), "SAY Fim do Jogo\n");
    model::speakMessage("ZUDESIST", -1);  // not written, still spoken
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(transcript(), "SAY Desistiu\n");
    model::speakMessage("Texto livre", 0);
    EXPECT_EQ(transcript(), "SAY Texto livre\n");
}

// A recording named after the code replaces speech, and the text is still written. Only a code
// that has a file gets a SOUND line.
TEST_F(SpokenMessages, PlaysTheRecordingInsteadAndStillWrites) {
    widget_test::writeRecording(m_sounds + "/ZUINIC.wav");
    widget_test::writeRecording(m_letters + "/_bip.wav");
    start();
    model::speakMessage("ZUINIC", 1);
    EXPECT_EQ(row(1), "Ludomar - editor de jogos educacionais");
    EXPECT_EQ(transcript(), "SOUND ZUINIC\n");
    model::speakMessage("_bip", 0);  // underscore names live with the letters
    EXPECT_EQ(transcript(), "SOUND _bip\n");
    model::speakMessage("ZUFIM", 0);  // no recording of this one
    EXPECT_EQ(transcript(), "SAY Fim do Ludomar\n");
}

// The typed key is echoed after the question and returned in upper case. Afterwards the
// background, the attribute's bits from 4 up, is back to 0.
TEST_F(SpokenMessages, AskMessageReturnsTheKeyUpperCased) {
    start("s");
    EXPECT_EQ(model::askMessage("ZUCNFFIM", 1, 1), 'S');
    EXPECT_EQ(row(1), "Confirma fim? s");
    EXPECT_EQ(console::cursorRow(), 3);
    EXPECT_EQ(console::textAttribute() >> 4, 0);
}

// An arrow key returns 0 and writes no line end, so the cursor stays on row 1.
TEST_F(SpokenMessages, AskMessageOnAnArrowStaysOnTheLine) {
    start("{Down}");
    EXPECT_EQ(model::askMessage("ZUJOGCRIB", 2, 1), 0);
    EXPECT_EQ(console::cursorRow(), 1);
    EXPECT_EQ(console::textAttribute() >> 4, 0);
}

// attrAt takes a zero-based column and row. "Confirma fim? " is 14 characters long, so column 14
// holds the echoed key.
TEST_F(SpokenMessages, AskMessageSpeaksOnItsBackground) {
    start("n");
    model::askMessage("ZUCNFFIM", 0, 4);
    // The question's cells carry the asked background; the echoed key is back on 0.
    EXPECT_EQ(console::screen().attrAt(0, 0) >> 4, 4);
    EXPECT_EQ(console::screen().attrAt(14, 0) >> 4, 0);
}

// Down moves from the first item to the second and Enter picks it. select counts from 1, so it
// returns 2, and choiceText gives that item's catalogue text.
TEST_F(SpokenMessages, MenuItemsShowTheirTexts) {
    start("{Down}{Enter}");
    console::Menu menu(1, 1, 12, 5, 4);
    for (const char* code : {"ZUJOGAR", "ZUCRIAR", "ZUEDITAR", "ZUBAIXAR"}) model::menuAddMessage(menu, code);
    EXPECT_EQ(menu.select(), 2);
    EXPECT_EQ(menu.choiceText(), "Criar");
}

// Row 25 gets only 79 characters, so no write reaches the last cell. After the clear, rows 7 to 19
// keep only their first 39 columns, rows 6 and 20 are untouched, and the cursor returns to column
// 5, row 3.
TEST_F(SpokenMessages, ClearRightPanelKeepsTheRestAndTheCursor) {
    start();
    for (int r = 1; r <= 25; ++r) {
        console::moveCursor(1, r);
        console::write(std::string(80, 'x').substr(0, r == 25 ? 79 : 80));
    }
    console::moveCursor(5, 3);
    model::clearRightPanel();
    EXPECT_EQ(console::cursorColumn(), 5);
    EXPECT_EQ(console::cursorRow(), 3);
    EXPECT_EQ(row(6), std::string(80, 'x'));
    EXPECT_EQ(row(7), std::string(39, 'x'));
    EXPECT_EQ(row(19), std::string(39, 'x'));
    EXPECT_EQ(row(20), std::string(80, 'x'));
    console::write("ab");  // the full window is back
    // Two characters written from column 5 leave the cursor at column 7.
    EXPECT_EQ(console::cursorColumn(), 7);
}

}  // namespace

// LUDOMAR_SOURCE_DIR comes from the build. message_texts.cpp is skipped because it holds the
// catalogue itself. The regex's group captures the code without its quotes, and seen counts every
// match across all files.
TEST(MessageCatalogue, EveryCodeTheProgramUsesExists) {
    // Every quoted "ZU…" in the sources outside the catalogue itself must be a code of it.
    const std::regex quoted("\"(ZU[A-Z0-9_]+)\"");
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(LUDOMAR_SOURCE_DIR) + "/src")) {
        if (!entry.is_regular_file() || entry.path().filename() == "message_texts.cpp") continue;
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it, ++seen)
            EXPECT_TRUE(model::isMessageCode((*it)[1].str())) << (*it)[1] << " in " << entry.path();
    }
    EXPECT_GT(seen, 10);  // the start-up and the main menu use a dozen at least
}
