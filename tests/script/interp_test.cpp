#include <gtest/gtest.h>

#include "script/interp.h"
#include "script_fixture.h"

namespace {

using script_test::ScriptTest;

struct Case {
    const char* name;
    const char* source;
    const char* output;
    int code = script::RUN_OK;
};

// Whole scripts and what they write: the control flow of the language, case by case.
TEST_F(ScriptTest, ControlFlow) {
    const Case cases[] = {
        {"while", "x := 1\nENQUANTO x <= 3\n  ESCREVE \"linha\", x\n  x := x + 1\nFIM ENQUANTO\n",
         "linha 1\nlinha 2\nlinha 3\n"},
        {"if else chain",
         "PARA n DE 1 ATE 3\n SE n = 1\n  ESCREVE \"um\"\n SENÃO SE n = 2\n  ESCREVE \"dois\"\n SENAO\n"
         "  ESCREVE \"outro\"\n FIM SE\nFIM PARA\n",
         "um\ndois\noutro\n"},
        {"one-line if", "SE 1 = 1 ENTÃO ESCREVE \"sim\"\nSE 1 = 2 ESCREVE \"não\"\n", "sim\n"},
        {"function skipped from above, called with fewer arguments",
         "ESCREVE \"antes\"\nFUNCAO f(a, b)\n  ESCREVE TIPO2\n  RETORNA a\nFIM FUNCAO\nESCREVE \"depois\"\n",
         "antes\ndepois\n"},
        {"function result and locals",
         "FUNCAO adiciona(a, b) : total := 0\n  total := a + b\n  RETORNA total\nFIM FUNCAO\nESCREVE adiciona(2, 3)\n", "5\n"},
        {"missing argument is undefined",
         "FUNCAO f(a, b)\n  RETORNA b\nFIM FUNCAO\nESCREVE f(1)\n", "indefinido\n"},
        {"reaching FIM FUNCAO gives undefined", "FUNCAO f()\n  x := 1\nFIM FUNCAO\nESCREVE f()\n", "indefinido\n"},
        {"for over a string", "PARA c EM \"abc\"\n  ESCREVE c\nFIM PARA\nESCREVE c\n", "a\nb\nc\nindefinido\n"},
        {"for downwards needs DECRESCENDO",
         "PARA i DE 5 ATE 1\n  ESCREVE i\nFIM PARA\nPARA i DE 3 ATE 1 DECRESCENDO\n  ESCREVE i\nFIM PARA\n",
         "3\n2\n1\n"},
        {"for over a list and a range",
         "PARA e EM [10, 20]\n  ESCREVE e\nFIM PARA\nPARA k EM 2 .. 3\n ESCREVE k\nFIM PARA\n", "10\n20\n2\n3\n"},
        {"repeat", "REPETE i 3\n  ESCREVE i\nFIM REPETE\n", "1\n2\n3\n"},
        {"break and continue",
         "PARA i DE 1 ATE 6\n  SE i = 2 CONTINUA\n  SE i = 4 QUEBRA\n  ESCREVE i\nFIM PARA\nESCREVE i\n",
         "1\n3\nindefinido\n"},
        {"continuation lines", "ESCREVE 1\n& + 2\n& + 3\n", "6\n"},
        {"labels and DESVIA", "DESVIA @fim\nESCREVE \"pulado\"\n@fim: ESCREVE \"fim\"\n", "fim\n"},
        {"CHAMA and RETORNA", "CHAMA @sub\nESCREVE \"voltou\"\nTERMINA\n@sub\nESCREVE \"sub\"\nRETORNA\n",
         "sub\nvoltou\n"},
        {"top-level RETORNA ends the script", "ESCREVE 1\nRETORNA\nESCREVE 2\n", "1\n"},
        {"TERMINA with a text", "TERMINA \"tchau\"\nESCREVE 2\n", "tchau\n"},
        {"TERMINA MUDO", "TERMINA MUDO\n", ""},
    };
    for (const Case& c : cases) {
        begin("");
        auto r = run(c.source);
        const std::string written = output();
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << written;
        if (c.code == script::RUN_OK) EXPECT_EQ(written, c.output) << c.name;
    }
}

}  // namespace

namespace {

// LE JSON from the keyboard: lines until an empty one, announced and closed aloud.
TEST_F(ScriptTest, ReadsJsonTypedAtTheKeyboard) {
    begin("{{\"nome\": \"Ana\",{Enter}\"notas\": [7, 9]}}{Enter}{Enter}");
    auto r = run("LE JSON d\nESCREVE d.nome, d.notas[1]\n");
    EXPECT_EQ(r.code, script::RUN_OK);
    const std::string written = output();
    EXPECT_NE(written.find("Leitura de JSON. Termine com uma linha em branco."), std::string::npos) << written;
    EXPECT_NE(written.find("Fim da leitura de JSON."), std::string::npos) << written;
    EXPECT_NE(written.find("Ana 9\n"), std::string::npos) << written;

    begin("[1, 2{Enter}{Enter}");
    r = run("LE JSON d\n");
    EXPECT_EQ(r.code, script::RUN_FAILED);
    EXPECT_NE(output().find("Erro de leitura; a variável \"D\" não foi alterada"), std::string::npos);
}

}  // namespace

namespace {

// Plain expressions are evaluated from a tree compiled once; the same expression read token by
// token (here: inside a list literal, which is never compiled) must give the same value, the
// same messages and leave the scanner on the same token.
TEST_F(ScriptTest, CompiledExpressionsBehaveAsReadTokenByToken) {
    const char* expressions[] = {
        "1 + 2 * 3 - 4 / 2",   "2 ^ 3 ^ 2",        "7 / 0",          "7 % 0",           "2 ^ 64",
        "-\"abc\"",            "|-5| + |\"casa\"|", "(1 + 2) * -3",   "\"10\" + 5",      "\"a\" + 5",
        "x + 1",               "nada + 1",          "(1 < 2) = 1",      "\"abc\" =* \"ab\"", "> l",
        "2147483647 + 1",      "x * x - x",         "(x)",            "\"007\" = 7",     "- - 3",
    };
    for (const char* e : expressions) {
        begin("");
        const std::string source = std::string("x := 6\nl := [3, 9, 4]\nESCREVE ") + e + "\nESCREVE [" + e + "][0]\n";
        run(source);
        const std::string written = output();
        const size_t half = written.size() / 2;
        // The two ESCREVE lines (and their messages) read alike, line 3 against line 4.
        std::string first = written.substr(0, half), second = written.substr(half);
        const std::string at3 = "linha 3", at4 = "linha 4";
        for (size_t p = first.find(at3); p != std::string::npos; p = first.find(at3, p + 1)) first.replace(p, 7, at4);
        EXPECT_EQ(first, second) << e << "\n" << written;
    }
}

}  // namespace

namespace {

// A width beyond 4096, either way, is taken as 4096: a wild number pads no further.
TEST_F(ScriptTest, EscreveWidthStopsAt4096) {
    const std::string wide(4095, ' ');
    struct {
        const char* item;
        std::string written;
    } cases[] = {
        {"\"x\":5000", "x" + wide},
        {"\"x\":-5000", wide + "x"},
        {"\"x\":4095", "x" + std::string(4094, ' ')},
        {"\"x\":2147483647", "x" + wide},
        {"\"x\":-2147483648", wide + "x"},
        {"\"x\":\"99999999999\"", "x"},  // no number: no padding
    };
    for (const auto& c : cases) {
        begin("");
        const script::RunResult r = run(std::string("ESCREVE ") + c.item + ", \"fim\"\n");
        // Stop at the first that fails: before the bound, the wild widths would fill the memory.
        ASSERT_EQ(r.code, script::RUN_OK) << c.item;
        ASSERT_EQ(output(), c.written + " fim\n") << c.item;
    }
}

}  // namespace

namespace {

// A parameter or local that cannot be declared says so once; the rest of its line is not
// read, so no second message about where the line should end follows.
TEST_F(ScriptTest, ARefusedDeclarationSaysWhyOnce) {
    const std::string refused = "\" é identificador de comando, não pode ser uma variável local ou parâmetro\n";
    struct {
        const char* source;
        std::string written;
    } cases[] = {
        {"FUNCAO f(a, ESCREVE)\n  RETORNA a\nFIM FUNCAO\nESCREVE f(1)\n", "\"ESCREVE" + refused},
        {"FUNCAO f(a) : SE, b\n  RETORNA a\nFIM FUNCAO\nESCREVE f(1)\n", "\"SE" + refused},
        {"FUNCAO f()\n  LOCAL LE, b\nFIM FUNCAO\nESCREVE f()\n", "\"LE" + refused},
        {"FUNCAO f(a : b)\nFIM FUNCAO\nESCREVE f(1)\n", "Já que abriu, favor fechar o parênteses\n"},
    };
    for (const auto& c : cases) {
        begin("");
        EXPECT_EQ(run(c.source).code, script::RUN_FAILED) << c.source;
        const std::string written = output();
        const size_t header = written.find(":\n");
        ASSERT_NE(header, std::string::npos) << written;
        EXPECT_EQ(written.substr(header + 2), c.written) << c.source;
    }
}

}  // namespace

namespace {

// LE INTEIRO stores a number typed at the keyboard as an integer only when it fits; otherwise
// the text stays as typed.
TEST_F(ScriptTest, LeInteiroKeepsTheTextOfANumberThatDoesNotFit) {
    struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"2147483647", "inteiro 2147483647\n"},
        {"99999999999", "cadeia 99999999999\n"},
        {"4294967297", "cadeia 4294967297\n"},
    };
    for (const auto& c : cases) {
        begin(std::string(c.typed) + "{Enter}");
        EXPECT_EQ(run("LE INTEIRO x\nESCREVE TIPO(x), x\n").code, script::RUN_OK) << c.typed;
        const std::string written = output();
        EXPECT_TRUE(written.ends_with(c.written)) << c.typed << "\n" << written;
    }
}

}  // namespace
