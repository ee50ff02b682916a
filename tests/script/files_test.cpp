/*
 * Exercises the script commands for files, folders, searches, waits and outside programs by
 * running small scripts and checking what they wrote, the status CHECA reads afterwards, and the
 * files left in the test folder. FilesTest makes m_dir the current folder for each test, so
 * relative names in scripts land there. It restores the old folder and a line budget of 0
 * afterwards. Every run goes through fresh, which resets the interpreter first; ran also demands
 * RUN_OK and returns the output. Two kinds of failure are checked throughout: malformed lines stop
 * the script with RUN_FAILED, while refusals by the system print a message, set the status to 1
 * and let the script go on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/clock.h"
#include "script/files.h"
#include "script/interp.h"
#include "script_fixture.h"

namespace {

namespace fs = std::filesystem;

// Scripts run with the temporary folder as the current folder, as a game's folder is while
// it plays.
class FilesTest : public script_test::ScriptTest {
protected:
    // Saves the folder that was current before the switch, so TearDown can return to it and later
    // tests do not run inside this one's folder.
    void SetUp() override {
        ScriptTest::SetUp();
        m_saved = fs::current_path();
        fs::current_path(m_dir);
    }
    // The budget goes back to 0 so a limit set by a test, such as the 5 or 1000 below, does not
    // carry into the next test.
    void TearDown() override {
        fs::current_path(m_saved);
        script::setLineBudget(0);
        ScriptTest::TearDown();
    }
    // Binary mode keeps "\r\n" exactly as given; the unnamed stream closes at the end of the
    // statement, so the file is complete before a script reads it.
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir + "/" + name, std::ios::binary) << bytes;
    }
    // Reads the whole file in binary, so the "\r\n" line ends that ESCREVE writes can be compared
    // byte for byte.
    std::string bytes(const std::string& name) {
        std::ifstream in(m_dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) { return fs::exists(m_dir + "/" + name); }
    // A run on a fresh interpreter: a script file stays loaded until the reset.
    script::RunResult fresh(std::string_view source) {
        script::scriptReset();
        return run(source);
    }
    // What a script wrote, after a run that must succeed.
    std::string ran(std::string_view source) {
        const script::RunResult r = fresh(source);
        const std::string written = output();
        EXPECT_EQ(r.code, script::RUN_OK) << source << "\n" << written;
        return written;
    }

    fs::path m_saved;
};

TEST_F(FilesTest, WritesAndReadsBackThroughDescriptors) {
    // With &, ABRE opens for appending and creates the file. Each ESCREVE line ends in "\r\n"
    // unless it also ends in &. Traced: "ab" : 4 pads on the right to "ab  " and "c" : -3 pads on
    // the left to "  c", which with the space between items gives "| ab     c". LISTA writes one
    // item per line, or joins the items with the given ";".
    ran("ABRE #3 \"novo.txt\" &\n"
        "ESCREVE #3 \"um\", 2\n"
        "ESCREVE #3 \"sem fim\" &\n"
        "ESCREVE #3 \"|\", \"ab\" : 4, \"c\" : -3\n"
        "ESCREVE #3 LISTA [\"x\", 7]\n"
        "ESCREVE #3 LISTA [\"a\", \"b\"] \";\"\n"
        "FECHA #3\n");
    EXPECT_EQ(bytes("novo.txt"), "um 2\r\nsem fim| ab     c\r\nx\r\n7\r\na;b\r\n");

    // Appending keeps what was there; reading gives the lines back without their ends.
    ran("ABRE #0 \"NOVO.TXT\" &\nESCREVE #0 \"42\"\nFECHA #0\n");
    // NOVO.TXT found novo.txt, so names match regardless of case, and "42" followed the old lines.
    // Traced from the expected text: LE with & takes one character, so c and d hold "s" and "e".
    // LE LISTA gathers lines, starting with the rest of that one, until a line reading "a;b",
    // three in all. INTEIRO reads 42. The last LE finds nothing, so CHECA gives 1 and resto is
    // empty.
    const std::string read = ran(
        "ABRE #1 \"novo.txt\"\n"
        "LE #1 MAIUSC a\nESCREVE a\n"
        "LE #1 c &\nLE #1 d &\nESCREVE c + d\n"
        "LE #1 LISTA l \"a;b\"\nESCREVE |l|, l[0], l[2]\n"
        "LE #1 INTEIRO n\nESCREVE n + 1\n"
        "LE #1 resto\nCHECA s\nESCREVE s, \"[\" + resto + \"]\"\n"
        "FECHA #1\n");
    EXPECT_EQ(read, "UM 2\nse\n3 m fim| ab     c 7\n43\n1 []\n");
}

TEST_F(FilesTest, StatusAfterEachOperation) {
    put("dados.txt", "linha\r\n");
    // Traced: the MUDO open of a missing file sets 1 and prints nothing. The open and the first LE
    // succeed with 0. Reads past the last line set 1 without any message, and the failed LISTA
    // leaves l empty.
    EXPECT_EQ(ran("ABRE MUDO #2 \"nada.txt\"\nCHECA a\n"
                  "ABRE #2 \"dados.txt\"\nCHECA b\n"
                  "LE #2 x\nCHECA c\nLE #2 x\nCHECA d\n"
                  "LE #2 LISTA l\nCHECA e\n"
                  "ESCREVE a, b, c, d, e, |l|\nFECHA #2\n"),
              "1 0 0 1 1 0\n");
}

TEST_F(FilesTest, JsonFromAFile) {
    put("d.json", "{\"nome\": \"Ana\",\r\n \"notas\": [7, 9]}\r\n");
    // The value spans two "\r\n"-ended lines of the file and is read as one.
    EXPECT_EQ(ran("ABRE #4 \"d.json\"\nLE #4 JSON d\nCHECA s\nFECHA #4\nESCREVE s, d.nome, d.notas[1]\n"),
              "0 Ana 9\n");
}

// Mistakes in the line stop the script; what the system refuses sets the status and lets the
// script go on.
TEST_F(FilesTest, FailuresSayWhy) {
    put("dados.txt", "x\r\n");
    struct Case {
        const char* source;
        const char* message;
        bool stops;
    } cases[] = {
        {"ABRE #1 \"nada.txt\"\nESCREVE \"segue\"\n", "Erro na abertura do arquivo nada.txt", false},
        {"ABRE #1 \"dados.txt\"\nABRE #1 \"dados.txt\"\n", "O descritor #1 já está aberto", true},
        {"ABRE 1 \"dados.txt\"\n", "Esperava um descritor de arquivo", true},
        {"ABRE #16 \"dados.txt\"\n", "Descritor de arquivo inválido", true},
        {"ABRE #1\n", "Esperava um nome de arquivo", true},
        {"ABRE #1 \".\"\nESCREVE \"segue\"\n", "Erro na abertura do arquivo .", false},
        {"LE #5 x\n", "Não há arquivo aberto associado ao descritor #5", true},
        {"ABRE #1 \"dados.txt\"\nLE #1 MUDO x\n", "Os modificadores MUDO, SENHA ou EDITA só se aplicam", true},
        {"ABRE #1 \"dados.txt\"\nLE #1 SENHA x\n", "Os modificadores MUDO, SENHA ou EDITA só se aplicam", true},
        {"ESCREVE #5 \"x\"\n", "Erro no processamento do arquivo #5", true},
        // A file opened for reading refuses writes.
        {"ABRE #1 \"dados.txt\"\nESCREVE #1 \"x\"\nCHECA s\nESCREVE \"segue\", s\n",
         "Erro no processamento do arquivo #1", false},
        {"FECHA #7\nESCREVE \"segue\"\n", "Erro no fechamento do arquivo #7", false},
        {"ABRE #1 \"dados.txt\"\nLE #1 JSON x\nCHECA s\nESCREVE \"segue\", s\n", "não foi alterada", false},
    };
    // The message is looked for inside the output, since a header naming the script and line comes
    // before it. A case that stops must never reach the line writing "segue", and one that goes on
    // must.
    for (const Case& c : cases) {
        begin("");
        const script::RunResult r = fresh(c.source);
        const std::string written = output();
        EXPECT_NE(written.find(c.message), std::string::npos) << c.source << "\n" << written;
        EXPECT_EQ(r.code, c.stops ? script::RUN_FAILED : script::RUN_OK) << c.source << "\n" << written;
        EXPECT_EQ(written.find("segue") != std::string::npos, !c.stops) << c.source << "\n" << written;
    }
}

TEST_F(FilesTest, TheResetClosesEveryDescriptor) {
    put("dados.txt", "x\r\n");
    ran("ABRE #9 \"dados.txt\"\n");
    // The run ended with #9 still open; only the reset below closes it.
    EXPECT_TRUE(script::descriptorInUse(9));
    script::scriptReset();
    EXPECT_FALSE(script::descriptorInUse(9));
}

TEST_F(FilesTest, ReplicaCopiesWholeOrNotAtAll) {
    // 200003 bytes, named in the script with other letter case, which still finds it.
    put("origem.txt", std::string(200000, 'a') + "fim");
    EXPECT_EQ(ran("REPLICA \"Origem.TXT\", \"copia.txt\"\nCHECA s\nESCREVE s\n"), "0\n");
    EXPECT_EQ(bytes("copia.txt"), bytes("origem.txt"));

    // A failed copy leaves the destination as it was, and nothing beside it.
    put("copia.txt", "antes");
    // The message comes first, then the script goes on and writes status 1. copia.txt keeps
    // "antes".
    EXPECT_NE(ran("REPLICA \"falta.txt\", \"copia.txt\"\nCHECA s\nESCREVE s\n")
                  .find("Erro na leitura do arquivo falta.txt\n1\n"),
              std::string::npos);
    EXPECT_EQ(bytes("copia.txt"), "antes");
    fs::create_directory(m_dir + "/pasta");
    // A folder cannot be the destination of a copy, and it must be left empty.
    EXPECT_NE(ran("REPLICA \"origem.txt\", \"pasta\"\n").find("Erro na escrita do arquivo pasta"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(m_dir + "/pasta"));
    EXPECT_TRUE(fs::is_empty(m_dir + "/pasta"));
    // After the failed copies, no file named with a dot followed by either destination's name may
    // remain in the folder.
    for (auto& e : fs::directory_iterator(m_dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_FALSE(name.starts_with(".copia") || name.starts_with(".pasta")) << name;
    }

    // With one name only the line is malformed, and the script stops.
    const script::RunResult r = fresh("REPLICA \"origem.txt\"\n");
    EXPECT_EQ(r.code, script::RUN_FAILED);
    EXPECT_NE(output().find("Esperava nomes de arquivos para o comando REPLICA"), std::string::npos);
}

TEST_F(FilesTest, RenomeiaKeepsAnExistingFile) {
    put("a.txt", "A");
    put("b.txt", "B");
    // Renaming onto an existing file is refused with status 1 and, unlike REMOVE below, with no
    // message; b.txt keeps "B".
    EXPECT_EQ(ran("RENOMEIA \"A.TXT\", \"b.txt\"\nCHECA s\nESCREVE s\n"), "1\n");
    EXPECT_EQ(bytes("b.txt"), "B");
    EXPECT_EQ(ran("RENOMEIA \"A.TXT\", \"c.txt\"\nCHECA s\nESCREVE s\n"), "0\n");
    EXPECT_EQ(bytes("c.txt"), "A");
    EXPECT_FALSE(exists("a.txt"));
    // Only the letter case changes: the same file.
    EXPECT_EQ(ran("RENOMEIA \"c.txt\", \"C.TXT\"\nCHECA s\nESCREVE s\n"), "0\n");
    EXPECT_EQ(bytes("C.TXT"), "A");
    // A missing source also gives 1 without a message.
    EXPECT_EQ(ran("RENOMEIA \"nada\", \"outro\"\nCHECA s\nESCREVE s\n"), "1\n");
    EXPECT_EQ(fresh("RENOMEIA \"b.txt\"\n").code, script::RUN_FAILED);
    EXPECT_NE(output().find("Esperava dois nomes de arquivos para o comando RENOMEIA"), std::string::npos);
}

TEST_F(FilesTest, RemoveTakesFilesOnly) {
    put("lixo.txt", "x");
    fs::create_directory(m_dir + "/pasta");
    EXPECT_EQ(ran("REMOVE \"LIXO.txt\"\nCHECA s\nESCREVE s\n"), "0\n");
    EXPECT_FALSE(exists("lixo.txt"));
    // A folder is refused. The message follows the header with the script name and line, and then
    // the script goes on to write status 1.
    EXPECT_EQ(ran("REMOVE \"pasta\"\nCHECA s\nESCREVE s\n"),
              "Erro no script T.PRO, linha 1:\nErro no apagamento do arquivo pasta\n1\n");
    EXPECT_TRUE(exists("pasta"));
    EXPECT_EQ(fresh("REMOVE\n").code, script::RUN_FAILED);
    EXPECT_NE(output().find("Esperava um nome de arquivo"), std::string::npos);
}

TEST_F(FilesTest, DirMakesChangesAndRemovesFolders) {
    // Folder names match regardless of case: "Sub" is created, entered as "sub" and left with
    // "..", and the file written inside lands in Sub.
    ran("DIR CRIA \"Sub\"\nDIR TROCA \"sub\"\nABRE #1 \"dentro.txt\" &\nESCREVE #1 \"oi\"\nFECHA #1\nDIR TROCA \"..\"\n");
    EXPECT_EQ(bytes("Sub/dentro.txt"), "oi\r\n");
    EXPECT_EQ(fs::current_path(), fs::path(m_dir));
    // A folder with something in it stays.
    EXPECT_EQ(ran("DIR REMOVE \"sub\"\nCHECA s\nESCREVE s\n"),
              "Erro no script T.PRO, linha 1:\nErro no processamento do diretório sub\n1\n");
    fs::remove(m_dir + "/Sub/dentro.txt");
    // Once it is empty, the folder is removed, though it is named in upper case.
    EXPECT_EQ(ran("DIR REMOVE \"SUB\"\nCHECA s\nESCREVE s\n"), "0\n");
    EXPECT_FALSE(exists("Sub"));

    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        {"DIR APAGA \"x\"\n", "Esperava CRIA, REMOVE ou TROCA"},
        {"DIR CRIA\n", "Esperava um nome"},
        {"DIR TROCA \"nada\"\nESCREVE \"segue\"\n", "Erro no processamento do diretório nada\nsegue\n"},
        {"DIR TROCA \"t.pro\"\nESCREVE \"segue\"\n", "Erro no processamento do diretório t.pro\nsegue\n"},
        {"DIR CRIA \"letras\"\nESCREVE \"segue\"\n", "Erro no processamento do diretório letras\nsegue\n"},
    };
    // Whether the case stops the script or lets it go on, the current folder must still be m_dir
    // afterwards.
    for (const Case& c : cases) {
        begin("");
        fresh(c.source);
        const std::string written = output();
        EXPECT_NE(written.find(c.message), std::string::npos) << c.source << "\n" << written;
        EXPECT_EQ(fs::current_path(), fs::path(m_dir));
    }
}

TEST(FilePattern, MatchesAsWindowsDoes) {
    struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"som.wav", "*.wav", true},   {"SOM.WAV", "*.wav", true},    {"som.wave", "*.wav", false},
        {"som", "*.*", true},         {"a.b.c", "*.c", true},        {"abc", "a?c", true},
        {"ac", "a?c", false},         {"aXbXc", "a*b*c", true},      {"aXbX", "a*b*c", false},
        {"", "*", true},              {"x", "", false},              {"\xC7\xC3O", "\xE7\xE3o", true},  // ÇÃO
        {"mississippi", "*sip*", true}, {"abab", "*ab", true},
    };
    // The whole name must match, and letters compare regardless of case. "*.*" also matches a name
    // without a dot, and an empty pattern does not match "x". "*sip*" against mississippi needs a
    // star to give way after a partial match.
    for (auto c : cases) EXPECT_EQ(script::matchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(FilesTest, BuscaWalksTheMatchesInNameOrder) {
    put("b.wav", "");
    put("a.WAV", "");
    put("c.txt", "");
    fs::create_directories(m_dir + "/sons.wav");
    put("sons.wav/d.wav", "");
    // Traced: plain BUSCA gives files only, a.WAV before b.wav, though the folder sons.wav also
    // matches. A third PROXIMO finds nothing, which gives an empty name and status 1. BUSCA DIR
    // gives the folder instead. A pattern with a folder part searches inside that folder and gives
    // only the name d.wav.
    EXPECT_EQ(ran("BUSCA \"*.wav\" n\nCHECA s\nESCREVE n, s\n"
                  "BUSCA PROXIMO n\nESCREVE n\n"
                  "BUSCA PROXIMO n\nCHECA s\nESCREVE \"[\" + n + \"]\", s\n"
                  "BUSCA DIR \"*.WAV\" n\nESCREVE n\n"
                  "BUSCA \"SONS.WAV\\*\" n\nESCREVE n\n"
                  "BUSCA \"*.mp3\" n\nCHECA s\nESCREVE \"[\" + n + \"]\", s\n"),
              "a.WAV 0\nb.wav\n[] 1\nsons.wav\nd.wav\n[] 1\n");

    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        {"BUSCA PROXIMO n\n", "Uso indevido do modificador PRÓXIMO"},
        {"BUSCA \"*\" n\nBUSCA PROXIMO DIR n\n", "Uso indevido do modificador PRÓXIMO"},
        {"BUSCA n\n", "Esperava cadeia com padrão de busca"},
        {"BUSCA 3 n\n", "Esperava cadeia com padrão de busca"},
    };
    // With no search under way, a bare PROXIMO is misused; even after a search, PROXIMO cannot
    // take DIR.
    for (const Case& c : cases) {
        begin("");
        script::scriptReset();
        EXPECT_EQ(fresh(c.source).code, script::RUN_FAILED) << c.source;
        EXPECT_NE(output().find(c.message), std::string::npos) << c.source;
    }
}

TEST_F(FilesTest, EsperaLetsTheTimePass) {
    struct Case {
        const char* source;
        int64_t ms;
        const char* written;
    } cases[] = {
        {"ESPERA 2\nCHECA s\nESCREVE s\n", 2000, "0\n"},
        {"ESPERA 250 MS\n", 250, ""},
        {"ESPERA 0\n", 0, ""},
        {"ESPERA -5\n", 0, ""},
        // No other program's window can be seen: the whole time passes, and it was not found.
        {"ESPERA 3 \"Bloco de notas\"\nCHECA s\nESCREVE s\n", 3000, "1\n"},
    };
    // Each wait must take at least its time and less than 500 ms more. The count is in seconds, or
    // in milliseconds with MS, and zero or a negative count passes no time. Waiting for a window
    // takes the whole time and sets status 1.
    for (const Case& c : cases) {
        begin("");
        const int64_t before = base::clock().nowMs();
        const std::string written = ran(c.source);
        const int64_t passed = base::clock().nowMs() - before;
        EXPECT_GE(passed, c.ms) << c.source;
        EXPECT_LT(passed, c.ms + 500) << c.source;
        EXPECT_EQ(written, c.written) << c.source;
    }
    // With no count, or with a text in place of one, the script stops.
    for (const char* source : {"ESPERA\n", "ESPERA \"x\"\n"}) {
        begin("");
        EXPECT_EQ(fresh(source).code, script::RUN_FAILED);
        EXPECT_NE(output().find("Esperava o número de segundos"), std::string::npos) << source;
    }
    begin("");
    // A second argument must be the window's name as text.
    EXPECT_EQ(fresh("ESPERA 1 2\n").code, script::RUN_FAILED);
    EXPECT_NE(output().find("Esperava o nome da janela"), std::string::npos);
}

TEST_F(FilesTest, EsperaHearsCtrlF12) {
    begin("{Wait 1500}{Ctrl+F12}");
    const script::RunResult r = fresh("ESPERA 3600\nESCREVE \"depois\"\n");
    EXPECT_EQ(r.code, script::RUN_FAILED);
    const std::string written = output();
    EXPECT_NE(written.find("interrompida na linha 1"), std::string::npos) << written;
    EXPECT_EQ(written.find("depois"), std::string::npos);
}

// Under the virtual clock a wait passes in one jump, however long. Every step of a wait
// counts against the line budget, which here stands in for a deadline: counted in steps, the
// longest waits would outlast any test.
TEST_F(FilesTest, EsperaOfAnyLengthPassesAtOnceUnderTheVirtualClock) {
    ASSERT_TRUE(base::clock().isVirtual());
    // The largest int count times 1000 is done in int64_t, since the product, 2147483647000 ms,
    // does not fit in an int.
    struct Case {
        const char* source;
        int64_t ms;
    } cases[] = {
        {"ESPERA 2147483647\n", int64_t{2147483647} * 1000},
        {"ESPERA 2147483647 MS\n", int64_t{2147483647}},
        {"ESPERA 2147483647 \"Bloco de notas\"\nCHECA s\nESCREVE s\n", int64_t{2147483647} * 1000},
    };
    for (const Case& c : cases) {
        begin("");
        script::setLineBudget(1000);
        const int64_t before = base::clock().nowMs();
        const std::string written = ran(std::string(c.source) + "ESCREVE \"depois\"\n");
        const int64_t passed = base::clock().nowMs() - before;
        EXPECT_NE(written.find("depois"), std::string::npos) << c.source << written;
        EXPECT_GE(passed, c.ms) << c.source;
        EXPECT_LT(passed, c.ms + 500) << c.source;
    }
    // A Ctrl+F12 typed while it passes still ends the script, before the next line.
    begin("{Wait 1500}{Ctrl+F12}");
    script::setLineBudget(1000);
    const script::RunResult r = fresh("ESPERA 2147483647\nESCREVE \"depois\"\n");
    EXPECT_EQ(r.code, script::RUN_FAILED);
    const std::string written = output();
    EXPECT_NE(written.find("interrompida na linha 1"), std::string::npos) << written;
    EXPECT_EQ(written.find("depois"), std::string::npos);
}

TEST_F(FilesTest, ExecutaWaitsForTheProgramThenPauses) {
    // Appends to Ouvira.ini in the current folder a 300 ms pause after the program returns. The
    // program itself sleeps 200 ms, and the check asks only for at least 300 ms in all.
    std::ofstream(m_dir + "/Ouvira.ini", std::ios::app) << "[OUVIRA]\nTEMPOESPERAPROGVOLTAR=300\n";
    const int64_t before = base::clock().nowMs();
    // The single-quoted text carries double quotes through to sh. The script reads feito.txt right
    // after EXECUTA, so the wait for the program must already be over.
    ran("EXECUTA 'sh -c \"sleep 0.2; echo pronto > feito.txt\"'\nABRE #1 \"feito.txt\"\nLE #1 x\nESCREVE x\n");
    EXPECT_EQ(bytes("feito.txt"), "pronto\n");
    EXPECT_GE(base::clock().nowMs() - before, 300);

    // The program's name may be quoted, and is looked for in the current folder first.
    put("meu prog", "#!/bin/sh\necho \"$1|$2\" > saida.txt\n");
    fs::permissions(m_dir + "/meu prog", fs::perms::owner_all);
    // Inside a double-quoted literal "" stands for one quote, so the command is "MEU PROG" "a b"
    // c. The name matches meu prog in the current folder regardless of case. The arguments are a b
    // and c; the double space makes no empty argument.
    ran("EXECUTA \"\"\"MEU PROG\"\" \"\"a b\"\"  c\"\n");
    EXPECT_EQ(bytes("saida.txt"), "a b|c\n");

    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        {"EXECUTA\n", "Esperava um comando"},
        {"EXECUTA \"   \"\n", "Esperava um comando"},
        {"EXECUTA \"programa-que-nao-existe-em-lugar-algum\"\n", ""},
    };
    // The last case's empty message is found in any output, so that case checks only that the run
    // stops.
    for (const Case& c : cases) {
        begin("");
        EXPECT_EQ(fresh(c.source).code, script::RUN_FAILED) << c.source;
        EXPECT_NE(output().find(c.message), std::string::npos) << c.source;
    }
}

TEST_F(FilesTest, ExecutaNeverHangsOnAProgramThatDoesNotEnd) {
    // With "&" the command does not wait at all.
    const int64_t before = base::clock().nowMs();
    ran("EXECUTA \"sleep 5\" &\n");
    // With &, the run must end in under 100 ms, well before the 5 s sleep.
    EXPECT_LT(base::clock().nowMs() - before, 100);

    begin("{Wait 300}{Ctrl+F12}");
    script::RunResult r = fresh("EXECUTA \"sleep 5\"\nESCREVE \"depois\"\n");
    EXPECT_EQ(r.code, script::RUN_FAILED);
    EXPECT_NE(output().find("interrompida na linha 1"), std::string::npos);

    begin("");
    // The wait for the program counts against the 5-line budget and ends the run with the limit
    // message, long before 5 s.
    script::setLineBudget(5);
    r = fresh("EXECUTA \"sleep 5\"\n");
    EXPECT_EQ(r.code, script::RUN_FAILED);
    EXPECT_NE(output().find("Limite de linhas executadas excedido"), std::string::npos);
}

TEST_F(FilesTest, ObservaTellsWhatWaits) {
    put("dados.txt", "x\r\n");
    begin("{Wait 0}a");
    // OBSERVA TECLADO gives 1 while the typed a is waiting, and 0 once LE MUDO with & has taken
    // it.
    EXPECT_EQ(ran("OBSERVA TECLADO k\nLE MUDO x &\nOBSERVA TECLADO v\nABRE #1 \"dados.txt\"\nOBSERVA #1 f\n"
                  "ESCREVE k, v, f\n"),
              "1 0 0\n");
    // Without a descriptor after OBSERVA, the line is malformed and the script stops.
    EXPECT_EQ(fresh("OBSERVA k\n").code, script::RUN_FAILED);
    EXPECT_NE(output().find("Esperava um descritor de arquivo"), std::string::npos);
}

}  // namespace
