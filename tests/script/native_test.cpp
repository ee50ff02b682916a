/*
 * Tests the script language's built-in functions by running short sources and comparing everything
 * they write. Each Case gets its own begin(""), so its output stands alone, and the run must
 * succeed. SetUp fixes the wall clock so date and time natives give one answer, and the random
 * test seeds the generator. File natives work on files created in m_dir and report failures
 * through slot(0).ioStatus as well as their result.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "base/random.h"
#include "script/compile.h"
#include "script/ovscript.h"
#include "script_fixture.h"

namespace {

using script_test::ScriptTest;

// One script to run: a label shown on failure, the source, and the exact output expected.
struct Case {
    const char* name;
    const char* source;
    const char* output;
};

class NativeTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // A Tuesday morning, so that the date and time natives have one answer.
        base::clock().setWallStart(*base::parseLocalTimestamp("2024-03-05T09:07:03"));
        begin("");
    }

    void expectOutputs(std::span<const Case> cases) {
        for (const Case& c : cases) {
            // A fresh begin per case keeps one case's output or state from reaching the next.
            begin("");
            const script::RunResult r = run(c.source);
            const std::string written = output();
            // The written output goes into the failure message, so a failing run shows its error
            // text.
            EXPECT_EQ(r.code, script::RUN_OK) << c.name << "\n" << written;
            EXPECT_EQ(written, c.output) << c.name;
        }
    }
};

TEST_F(NativeTest, ValuesAndTexts) {
    // Wrong-type or out-of-range arguments give indefinido instead of failing the run. POS returns
    // a 0-based index into a list (-1 when missing) but a 1-based position in a string (0 when
    // missing); INSERE returns 1 on success and clips list positions to the ends; dictionary keys
    // are stored as text.
    const Case cases[] = {
        {"kind words", "ESCREVE TIPO([1, 2]), TIPO(), TIPO(5), TIPO(\"a\"), TIPO({})\n",
         "lista indefinido inteiro cadeia dicionário\n"},
        {"constants", "ESCREVE VERDADEIRO, FALSO, INDEFINIDO\n", "1 0 indefinido\n"},
        {"word after two blanks", "ESCREVE PALAVRA(2, \"um  dois tres\")\n", "dois\n"},
        {"words split by tabs, leading blanks skipped", "ESCREVE PALAVRA(1, \" \tum\tdois\"), PALAVRA(2, \"um\tdois\")\n",
         "um dois\n"},
        {"word out of range", "ESCREVE PALAVRA(4, \"um dois\"), PALAVRA(0, \"um\")\n", "indefinido indefinido\n"},
        {"position in a list", "ESCREVE POS(9, [1, 2]), POS(2, [1, \"2\"]), POS(\"b\", [\"a\", \"b\", \"b\"])\n",
         "-1 1 1\n"},
        {"position in a string", "ESCREVE POS(\"z\", \"abc\"), POS(\"bc\", \"abcbc\"), POS(3, \"123\"), POS(\"\", \"abc\")\n",
         "0 2 3 0\n"},
        {"position in anything else", "ESCREVE POS(1, 5)\n", "indefinido\n"},
        {"characters and codes",
         "ESCREVE CHR(65), CHR(\"66\"), ORD(\"é\"), ORD(\"\"), ORD(5), CHR(300), CHR(\"x\")\n",
         "A B 233 indefinido indefinido indefinido indefinido\n"},
        {"negation", "ESCREVE NAO(0), NAO(5), NAO(\"0\"), NAO(\"x\")\n", "1 0 1 indefinido\n"},
        {"integer conversion", "ESCREVE INTEIRO(\"$1F\"), INTEIRO(\" -7\"), INTEIRO(\"abc\"), INTEIRO([1])\n",
         "31 -7 indefinido indefinido\n"},
        {"upper case with accents", "ESCREVE MAIUSC(\"ação ü\"), MAIUSC(12)\n", "AÇÃO Ü 12\n"},
        {"trim blanks and controls", "ESCREVE \"<\" + TRIM(CHR(7) + \"  a b \" + CHR(9) + CHR(13)) + \">\"\n", "<a b>\n"},
        {"size", "ESCREVE TAMANHO(-5), TAMANHO(\"abc\"), TAMANHO({\"a\": 1}), TAMANHO([1, 2])\n", "5 3 1 2\n"},
        {"keys", "ESCREVE CHAVES({\"a\": 1, 7: 2}), CHAVES(5)\n", "[a, 7] indefinido\n"},
        {"deep copy is independent",
         "a := [1, [2]]\nb := DUPLICA(a)\nb[1][0] := 9\nc := a\nc[0] := 5\nESCREVE a, b, DUPLICA(3)\n",
         "[5, [2]] [1, [9]] indefinido\n"},
        {"insert into a list, position clipped",
         "l := [1, 3]\nESCREVE INSERE(l, 1, 2), INSERE(l, 99, 4), INSERE(l, -5, 0), INSERE(l, \"x\", 7), l\n",
         "1 1 1 0 [0, 1, 2, 3, 4]\n"},
        {"insert into a dictionary",
         "d := {}\nESCREVE INSERE(d, 7, \"x\"), INSERE(d, \"k\", 1), INSERE(d, \"k\", 2), INSERE(d, [1], 1), d\n",
         "1 1 1 indefinido {\"7\" : \"x\", \"k\" : 2}\n"},
        {"insert into anything else", "ESCREVE INSERE(5, 1, 1)\n", "indefinido\n"},
        {"remove from a list", "l := [1, 2, 3]\nESCREVE RETIRA(l, 1), l, RETIRA(l, 5), RETIRA(l, -1)\n",
         "2 [1, 3] indefinido indefinido\n"},
        {"remove from a dictionary", "d := {\"a\": 1, 5: 2}\nESCREVE RETIRA(d, \"a\"), RETIRA(d, 5), RETIRA(d, \"z\"), d\n",
         "1 2 indefinido {}\n"},
        {"map over a list", "ESCREVE MAP(\"tipo\", [1, \"a\", []]), MAP(\"MAIUSC\", [\"é\"]), MAP(\"TAMANHO\", [])\n",
         "[inteiro, cadeia, lista] [É] []\n"},
        {"map refuses what is not a one-argument native",
         "FUNCAO f(x)\n RETORNA x\nFIM FUNCAO\nESCREVE MAP(\"POS\", [1]), MAP(\"DATA\", [1]), MAP(\"f\", [1]), "
         "MAP(\"nada\", [1]), MAP(\"TIPO\", 5)\n",
         "indefinido indefinido indefinido indefinido indefinido\n"},
    };
    // Each case runs on its own, in table order.
    expectOutputs(cases);
}

TEST_F(NativeTest, ClockNatives) {
    const Case cases[] = {
        {"date without parentheses", "ESCREVE DATA\n", "05/03/2024\n"},
        {"time and weekday", "ESCREVE HORA(), DIA\n", "09:07:03 Terça\n"},
    };
    expectOutputs(cases);

    // TEMPO counts hundredths from the reset, on the program's clock.
    script::scriptReset();
    // 1234 ms on the program's clock becomes 123 hundredths, the remainder dropped.
    base::clock().sleepMs(1234);
    // Discards earlier output so only the interactive line is checked.
    output();
    // Runs on the interpreter left by the reset above, without starting a new one.
    script::executeInteractiveLine("ESCREVE TEMPO, TIPO(TEMPO)");
    EXPECT_EQ(output(), "123 cadeia\n");
}

TEST_F(NativeTest, RandomStaysInRange) {
    // A fixed seed makes the draws repeat on every run.
    base::seedRandom(7);
    // Any draw outside 0..5 would write "fora", so the expected output holds only the two final
    // values.
    run("REPETE i 300\n r := RAND(-6)\n SE r < 0 OU r > 5\n  ESCREVE \"fora\", r\n FIM SE\n"
        "FIM REPETE\nESCREVE RAND(0), RAND(1)\n");
    EXPECT_EQ(output(), "0 0\n");
    // All six faces turn up: the range is not cut short.
    begin("");
    // Each distinct draw becomes one key, so the size counts how many faces appeared in 300 draws.
    run("v := {}\nREPETE i 300\n v[RAND(6)] := 1\nFIM REPETE\nESCREVE TAMANHO(v)\n");
    EXPECT_EQ(output(), "6\n");
}

TEST_F(NativeTest, ParenthesesRequired) {
    // CONTEUDO used without parentheses must fail the run.
    const auto r = run("x := CONTEUDO\n");
    EXPECT_EQ(r.code, script::RUN_FAILED);
    EXPECT_NE(output().find("A função \"CONTEUDO\" deve ser invocada com ()"), std::string::npos);
}

TEST_F(NativeTest, OpeningDescriptors) {
    const std::string path = m_dir + "/saida.txt";
    std::ofstream(m_dir + "/vazio.txt");
    // Descriptor 16 gives indefinido; "#1" is accepted as 1; the mode letter may be lowercase; a
    // mode of "X" or a number gives indefinido; and "VAZIO.TXT" finds "vazio.txt".
    const std::string source = "ESCREVE ABREARQ(16, \"" + path + "\", \"E\")\n" +
                               "ESCREVE ABREARQ(#1, \"" + path + "\", \"e\"), ABREARQ(1, \"" + path + "\", \"E\")\n" +
                               "ESCREVE ABREARQ(2, \"" + path + "\", \"X\"), ABREARQ(2, \"" + path + "\", 1)\n" +
                               "ESCREVE ABREARQ(3, \"" + m_dir + "/VAZIO.TXT\", \"L\"), FIMARQ(#3), FDA(3)\n" +
                               "ESCREVE FIMARQ(4), FIMARQ(16)\n";
    EXPECT_EQ(run(source).code, script::RUN_OK);
    // After reopening descriptor 1, 4 has never been opened and gives 0, while 16 gives
    // indefinido.
    EXPECT_EQ(output(), "indefinido\n1 0\nindefinido indefinido\n1 1 1\n0 indefinido\n");
    EXPECT_TRUE(std::filesystem::exists(path));

    // A file that does not open gives 0 and a failed status the calling script can read.
    begin("");
    // The parent folder does not exist, so the open fails.
    run("ESCREVE ABREARQ(5, \"" + m_dir + "/falta/x.txt\", \"L\")\n");
    EXPECT_EQ(output(), "0\n");
    // The failed open leaves status 1 for the calling script to read.
    EXPECT_EQ(script::slot(0).ioStatus, 1);
}

TEST_F(NativeTest, FileContents) {
    const std::string lines = file("linhas.txt", "um\ndois\n\ntrês");
    // Written in binary, so the CRLF line ends and UTF-8 bytes reach the file unchanged.
    std::ofstream(m_dir + "/dados.json", std::ios::binary) << "{\"nome\": \"Jo\xC3\xA3o\",\r\n \"notas\": [7, 9]}\r\n";
    const std::string json = m_dir + "/dados.json";
    // "lista" and 0 split the file into lines and keep the empty one; an unknown mode gives
    // indefinido; the JSON mode ignores case.
    struct { std::string source; const char* output; } runs[] = {
        {"ESCREVE CONTEUDO(\"" + lines + "\", \"lista\")\n", "[um, dois, , três]\n"},
        {"ESCREVE CONTEUDO(\"" + lines + "\", 0)\n", "[um, dois, , três]\n"},
        {"ESCREVE CONTEUDO(\"" + lines + "\", \"xml\")\n", "indefinido\n"},
        {"d := CONTEUDO(\"" + json + "\", \"Json\")\nESCREVE d.nome, d.notas[1]\n", "João 9\n"},
        // The scanner comes back to the calling line after the file's text was evaluated.
        {"ESCREVE CONTEUDO(\"" + json + "\", \"JSON\").notas + [1], \"fim\"\n", "[7, 9, 1] fim\n"},
    };
    for (const auto& r : runs) {
        begin("");
        EXPECT_EQ(run(r.source).code, script::RUN_OK) << r.source;
        EXPECT_EQ(output(), r.output) << r.source;
    }

    begin("");
    // A missing file gives indefinido and leaves the system error code in ioStatus.
    run("ESCREVE CONTEUDO(\"" + m_dir + "/nada.txt\", \"LISTA\")\n");
    EXPECT_EQ(output(), "indefinido\n");
    EXPECT_EQ(script::slot(0).ioStatus, ENOENT);
}

TEST_F(NativeTest, DirectoryListing) {
    const std::string folder = m_dir + "/pasta";
    std::filesystem::create_directories(folder + "/sub");
    std::ofstream(folder + "/b.txt");
    std::ofstream(folder + "/a.txt");
    std::ofstream(folder + "/.oculto");
    std::ofstream(folder + "/ma\xC3\xA7\xC3\xA3.txt");  // maçã, named in UTF-8 on disk
    // DIR lists folders and arq lists files; TUDO and a numeric mode list both, and a missing
    // folder gives an empty list.
    const std::string source = "ESCREVE DIRETORIO(\"" + folder + "\", \"DIR\")\n" +
                               "ESCREVE DIRETORIO(\"" + folder + "\", \"arq\")\n" +
                               "ESCREVE DIRETORIO(\"" + folder + "\", \"TUDO\")\n" +
                               "ESCREVE DIRETORIO(\"" + folder + "\", 5)\n" +
                               "ESCREVE DIRETORIO(\"" + folder + "/falta\", \"TUDO\")\n";
    EXPECT_EQ(run(source).code, script::RUN_OK);
    // Entries are sorted, and the dot file is included.
    const std::string all = "[.oculto, a.txt, b.txt, maçã.txt, sub]\n";
    EXPECT_EQ(output(), "[sub]\n[a.txt, b.txt, maçã.txt]\n" + all + all + "[]\n");

    begin("");
    run("ESCREVE DIRETORIO(\"" + folder + "\", \"X\")\n");
    // An unknown mode writes a message and then lists everything, as TUDO does.
    EXPECT_EQ(output(), "Argumento inválido para a função DIRETÓRIO: X\n" + all);
}

}  // namespace
