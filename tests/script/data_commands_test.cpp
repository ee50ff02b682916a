/*
 * Runs short scripts of the data, screen and utility commands through the ScriptTest fixture and
 * checks what they write, their result code and the console state they leave. Table-driven tests
 * pass arrays of Case (script and its exact output) to expectOutputs, and arrays of Refusal
 * (script and one line of its message) to expectRefusals. Both helpers call begin("") before each
 * entry, so every script starts afresh and its output is compared alone. The other tests give
 * begin the keys a menu or form will read, or inspect the screen, cursor, clipboard, sounds or
 * random generator directly after run.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "base/random.h"
#include "base/text.h"
#include "console/console.h"
#include "script/ovscript.h"
#include "script_fixture.h"

namespace {

using script_test::ScriptTest;

// One script that must succeed and write exactly output; name only labels the failure messages.
struct Case {
    const char* name;
    const char* source;
    const char* output;
};

// A script that must fail with a message (UTF-8) somewhere in what it wrote.
struct Refusal {
    const char* source;
    const char* message;
};

// Adds the two table runners to ScriptTest, so each test states only its scripts and their
// expected results.
class DataCommandsTest : public ScriptTest {
protected:
    // Every case must end with RUN_OK and write exactly its output, not just contain it; the whole
    // output goes into the message when the code differs.
    void expectOutputs(std::span<const Case> cases) {
        for (const Case& c : cases) {
            // Each case starts with begin("") so nothing one script wrote or defined is carried
            // into the next comparison.
            begin("");
            const script::RunResult r = run(c.source);
            const std::string written = output();
            EXPECT_EQ(r.code, script::RUN_OK) << c.name << "\n" << written;
            EXPECT_EQ(written, c.output) << c.name;
        }
    }
    // Every refusal must end with RUN_FAILED and show its message somewhere in what was written,
    // since the message follows text such as the script and line.
    void expectRefusals(std::span<const Refusal> cases) {
        for (const Refusal& c : cases) {
            begin("");
            const script::RunResult r = run(c.source);
            const std::string written = output();
            EXPECT_EQ(r.code, script::RUN_FAILED) << c.source << "\n" << written;
            // The message must be followed by a newline, so it has to end a line: "Esperava uma
            // cadeia" (MENU ADICIONA 5) would not match if only "Esperava uma cadeia contendo o
            // comando a executar" were written.
            EXPECT_NE(written.find(std::string(c.message) + "\n"), std::string::npos)
                << c.source << "\nwrote: " << written;
        }
    }
};

// Positions here count from 1. COPIA "abcdef" 2 4 gives "bcd", and ranges off the string are
// clipped or empty; TROCA with an end before its start inserts, and past the end appends.
// SUBSTITUI searches from the end, so "aaa" with "aa" → "b" gives "ab", and the "xx" put in for
// "x" is never matched again; an empty pattern changes nothing. Of the four VERSAO lines exactly
// one warning is expected and none fails.
TEST_F(DataCommandsTest, StringCommands) {
    const Case cases[] = {
        {"concatenate", "s := \"ab\"\nCONCATENA s \"cd\"\nESCREVE s\n", "abcd\n"},
        {"join a list with and without a separator",
         "CONCATENA s LISTA [1, \"b\", 3] \", \"\nCONCATENA t, LISTA [1, \"b\"]\nESCREVE s\nESCREVE t\n",
         "1, b, 3\n1b\n"},
        {"copy clips its positions",
         "COPIA a \"abcdef\" 2 4\nCOPIA b \"abc\", 0, 9\nCOPIA c \"abc\" 3 2\nCOPIA d \"abc\" 5 9\n"
         "ESCREVE a, b, \"[\" + c + d + \"]\"\n",
         "bcd abc []\n"},
        {"replace a stretch, insert, append",
         "s := \"abcdef\"\nTROCA s \"XY\" 2 3\nESCREVE s\ns := \"abcdef\"\nTROCA s \"X\" 3 2\nESCREVE s\n"
         "TROCA s \"!\" 90 120\nESCREVE s\n",
         "aXYdef\nabXcdef\nabXcdef!\n"},
        {"substitute from the end, never searching what was put in",
         "s := \"aaa\"\nSUBSTITUI s \"aa\" \"b\"\nESCREVE s\ns := \"xox\"\nSUBSTITUI s \"x\" \"xx\"\nESCREVE s\n"
         "SUBSTITUI s \"\" \"z\"\nESCREVE s\n",
         "ab\nxxoxx\nxxoxx\n"},
        {"split, keeping empty pieces", "SEPARA l \"a, b,,c\" \",\"\nESCREVE LISTA l \"|\"\n", "a| b||c\n"},
        {"split and trim", "SEPARA l \" a , b \" \",\" &\nESCREVE LISTA l \"|\"\n", "a|b\n"},
        {"an empty separator cuts nothing", "SEPARA l \"abc\" \"\"\nESCREVE |l|, l[0]\n", "1 abc\n"},
        {"append a list where it is shared",
         "a := [1]\nb := a\nANEXA a, [2, 3]\nESCREVE LISTA b \",\"\nANEXA a, a\nESCREVE LISTA a \",\"\n",
         "1,2,3\n1,2,3,1,2,3\n"},
        {"destroy", "x := [1]\nDESTROI x\nESCREVE TIPO(x)\n", "indefinido\n"},
        {"version", "VERSAO \"6.3\"\nVERSAO \"6.10\"\nVERSAO \"5\"\nVERSAO \"6,31\"\n",
         "Cuidado: a versão corrente deste interpretador é 6.3\n"},
    };
    expectOutputs(cases);
}

// Strings are single-byte: "ação" converted to UTF-8 grows from 4 to 6 bytes, and ç escapes as %E7
// in URL form and =E7 in quoted-printable. Base64 pads "Ma" to "TWE=" and "M" to "TQ==", and
// decoding drops the blank and CR LF between groups.
TEST_F(DataCommandsTest, Conversions) {
    const Case cases[] = {
        {"UTF-8 both ways", "s := \"ação\"\nCONVERTE s PARA UTF\nESCREVE |s|\nCONVERTE s DE \"utf8\"\nESCREVE s\n",
         "6\nação\n"},
        {"URL", "s := \"a b/ç~\"\nCONVERTE s PARA URL\nESCREVE s\nCONVERTE s DE URL\nESCREVE s\n",
         "a%20b%2F%E7~\na b/ç~\n"},
        {"URL plus and broken escapes", "s := \"a+b%41%zz%4\"\nCONVERTE s DE URL\nESCREVE s\n", "a bA%zz%4\n"},
        {"base64 with its padding",
         "PARA t EM [\"Man\", \"Ma\", \"M\", \"\"]\n s := t\n CONVERTE s PARA MIME\n ESCREVE \"[\" + s + \"]\"\nFIM PARA\n",
         "[TWFu]\n[TWE=]\n[TQ==]\n[]\n"},
        {"base64 decoding skips what is not in the alphabet",
         "s := \"TW Fu\" + CHR(13) + CHR(10) + \"TQ==\"\nCONVERTE s DE MIME\nESCREVE s\n", "ManM\n"},
        {"quoted-printable", "s := \"a=b ç\"\nCONVERTE s PARA QP\nESCREVE s\nCONVERTE s DE QP\nESCREVE s\n",
         "a=3Db =E7\na=b ç\n"},
        {"quoted-printable blank at a line end",
         "s := \"a \" + CHR(13) + CHR(10) + \"b\"\nCONVERTE s PARA QP\nESCREVE POS(\"=20\", s) > 0\n"
         "CONVERTE s DE QP\nESCREVE s = \"a \" + CHR(13) + CHR(10) + \"b\"\n",
         "1\n1\n"},
        {"quoted-printable soft breaks",
         "s := \"\"\nREPETE i 100\n CONCATENA s \"x\"\nFIM REPETE\nt := s\nCONVERTE t PARA QP\n"
         "ESCREVE POS(\"=\" + CHR(13), t) > 0, |t| > 100\nCONVERTE t DE QP\nESCREVE t = s\n",
         "1 1\n1\n"},
    };
    expectOutputs(cases);
}

// DIVIDE truncates towards zero (-7 / 2 = -3) and results wrap at 32 bits, even INT_MIN / -1. On a
// string, only its trailing run of digits changes and keeps its width: "a5" + 123 is "a8", "abc9"
// + 1 is "abc0", "a9b99" + 1 is "a9b00", "abc" stays, and "a00" - 1 borrows to "a99".
TEST_F(DataCommandsTest, Arithmetic) {
    const Case cases[] = {
        {"the four operations",
         "a := 5\nSOMA a 3\nb := 5\nSUBTRAI b 3\nc := 5\nMULTIPLICA c -2\nd := -7\nDIVIDE d 2\nESCREVE a, b, c, d\n",
         "8 2 -10 -3\n"},
        {"a numeric string becomes a number", "x := \"10\"\nSOMA x \"5\"\nESCREVE x, TIPO(x)\n", "15 inteiro\n"},
        {"32-bit wrap-around",
         "x := 2147483647\nSOMA x 1\ny := -2147483647 - 1\nDIVIDE y -1\nESCREVE x, y\n",
         "-2147483648 -2147483648\n"},
        {"digits at the end count with carry and borrow",
         "PARA p EM [[\"abc9\", 1], [\"a19\", 1], [\"a5\", 123], [\"abc\", 1], [\"z99\", -1], [\"a9b99\", 1]]\n"
         " s := p[0]\n SOMA s p[1]\n ESCREVE s\nFIM PARA\n",
         "abc0\na20\na8\nabc\nz98\na9b00\n"},
        {"subtracting borrows",
         "s := \"a10\"\nSUBTRAI s 1\nt := \"a00\"\nSUBTRAI t 1\nu := \"a1\"\nSUBTRAI u -2\nESCREVE s, t, u\n",
         "a09 a99 a3\n"},
    };
    expectOutputs(cases);
}

// Dividing by zero is reported with the script name and line but does not fail the run; x keeps 5,
// as if divided by one.
TEST_F(DataCommandsTest, DivisionByZeroSaysSoAndDividesByOne) {
    const script::RunResult r = run("x := 5\nDIVIDE x 0\nESCREVE x\n");
    EXPECT_EQ(r.code, script::RUN_OK);
    EXPECT_EQ(output(), "Erro no script T.PRO, linha 2:\nDivisão por zero evitada\n5\n");
}

// Plain ORDENA sorts "A" before "a", while MAIUSC ignores case and is stable, so "a" and "A" keep
// their order. Numeric strings sort as text ("10" before "9") unless NUMERICO; integers come
// first. Descending with mixed kinds, integers and strings are each sorted while lists and
// dictionaries keep their order. PROCURA returns the index from the start position or -1: MAIUSC
// finds "B" at 1, PARCIAL finds "ab" at 2, a negative start still finds 5 at 3, "5" matches the
// integer 5, and a start past the end finds nothing.
TEST_F(DataCommandsTest, SortAndSearch) {
    const Case cases[] = {
        {"integers both ways",
         "l := [3, 1, 2]\nORDENA l\nESCREVE LISTA l \",\"\nORDENA l DECRESCENTE\nESCREVE LISTA l \",\"\n", "1,2,3\n3,2,1\n"},
        {"texts, and MAIUSC keeps equal ones in their order",
         "l := [\"b\", \"A\", \"a\"]\nORDENA l\nESCREVE LISTA l \",\"\nm := [\"b\", \"a\", \"A\"]\nORDENA m MAIUSC\n"
         "ESCREVE LISTA m \",\"\n",
         "A,a,b\na,A,b\n"},
        {"numeric strings with and without NUMERICO",
         "l := [\"10\", \"9\", 8]\nORDENA l\nESCREVE LISTA l \",\"\nORDENA l NUMERICO\nESCREVE LISTA l \",\"\n",
         "8,10,9\n8,9,10\n"},
        {"mixed kinds go in groups and keep their own order",
         "l := [\"b\", [7], 2, {}, \"a\", 1, [6]]\nORDENA l DECRESCENTE\nPARA e EM l\n ESCREVE TIPO(e), e\nFIM PARA\n",
         "inteiro 2\ninteiro 1\ncadeia b\ncadeia a\nlista [7]\ndicionário {}\nlista [6]\n"},
        {"sorted where it is shared", "l := [2, 1]\nm := l\nORDENA l\nESCREVE LISTA m \",\"\n", "1,2\n"},
        {"search",
         "l := [\"a\", \"B\", \"ab\", 5]\nPROCURA i, l, 0, \"b\" MAIUSC\nPROCURA j, l, 0, \"b\" PARCIAL\nPROCURA k, l, 1, \"a\"\n"
         "PROCURA m, l, -4, 5\nPROCURA n, l, 0, \"5\"\nPROCURA o, l, 9, \"a\"\nESCREVE i, j, k, m, n, o\n",
         "1 2 -1 3 3 -1\n"},
    };
    expectOutputs(cases);
}

// Each malformed line must fail with its own message; the limits here are TAMANHO 257 for a field
// and a 33rd FORM CAMPO.
TEST_F(DataCommandsTest, MessagesOfMalformedLines) {
    const Refusal cases[] = {
        {"ANEXA a [1]\n", "O comando ANEXA espera listas como argumentos"},
        {"s := 1\nCONCATENA s \"a\"\n", "O comando CONCATENA aplica-se a cadeias"},
        {"CONCATENA s LISTA 5\n", "Esperava uma lista para concatenar"},
        {"s := \"a\"\nCONVERTE s EM URL\n", "Esperava DE ou PARA"},
        {"s := \"a\"\nCONVERTE s PARA\n", "Esperava o código de conversão"},
        {"s := \"a\"\nCONVERTE s PARA Zip\n", "Código de conversão desconhecido: Zip"},
        {"COPIA c [1] 1 2\n", "Operandos inválidos para o comando COPIA"},
        {"COR \"x\"\n", "Esperava o número da COR"},
        {"FUNDO\n", "Esperava o número da COR DE FUNDO"},
        {"CURSOR 1\n", "Esperava valores inteiros para x e y"},
        {"x := 1\nSOMA x \"a\"\n", "O segundo operando do comando SOMA deve ser inteiro"},
        {"s := \"ab\"\nMULTIPLICA s 2\n", "O primeiro operando do comando MULTIPLICA não é inteiro"},
        {"l := [1]\nSUBTRAI l 1\n", "O primeiro operando do comando SUBTRAI não é inteiro"},
        {"ORDENA x\n", "Esperava uma lista para ordenar"},
        {"PROCURA i 5 0 1\n", "O segundo argumento deveria ser uma LISTA"},
        {"PROCURA i, [1], \"a\", 1\n", "O terceiro argumento deveria ser a posição na lista"},
        {"PROCURA i, [1], 0, [1]\n", "O comando PROCURA busca apenas inteiros ou cadeias na lista"},
        {"PROCURA i, [1], 0, 1 PARCIAL\n", "Os modificadores PARCIAL ou MAIUSC aplicam-se apenas à busca de cadeias na lista"},
        {"s := \"a\"\nSUBSTITUI s 1 \"a\"\n", "Esperava três cadeias como argumentos para o comando SUBSTITUI"},
        {"s := 1\nTROCA s \"a\" 1 1\n", "A variável especificada não contém uma cadeia"},
        {"s := \"a\"\nTROCA s 1 1 1\n", "O terceiro argumento deveria ser a nova cadeia"},
        {"s := \"a\"\nTROCA s \"b\" 1\n", "O quarto e quinto argumentos deveriam ser inteiros"},
        {"VERSAO 7\n", "Esperava uma cadeia com o número da versão"},
        {"VERSAO \"6.x\"\n", "6.x não é um número válido de versão"},
        {"TELA MAXIMIZADA\n", "Modificadores inválidos para o comando TELA"},
        {"TELA @x,1\n", "Esperava um valor numérico para a coordenada X no comando TELA"},
        {"TELA \"@1,y\"\n", "Esperava um valor numérico para a coordenada Y no comando TELA"},
        {"TELA CARACTERE c \"a\", 1\n", "Esperava um valor numérico para a coordenada X no comando TELA"},
        {"TELA TAMANHO a\n", "Esperava duas variáveis"},
        {"TRANSFERE x\n", "Esperava DE ou PARA como opção para o comando TRANSFERE"},
        {"TRANSFERE PARA 5\n", "Esperava uma cadeia como texto a TRANSFERIR"},
        {"MENU\n", "Esperava uma opção para o comando MENU"},
        {"MENU Abre\n", "Opção inválida para o comando MENU: Abre"},
        {"MENU CRIA 1, 2\n", "Esperava quatro expressões numéricas para o comando MENU CRIA"},
        {"MENU ADICIONA 5\n", "Esperava uma cadeia"},
        {"FORM\n", "Esperava CRIA, CAMPO, EDITA ou VISUALIZA"},
        {"FORM CAMPO \"Nome\" x\n", "É necessário usar o comando FORM CRIA antes"},
        {"FORM CRIA\nFORM CAMPO 5 x\n", "Esperava o nome do campo"},
        {"FORM CRIA\nFORM CAMPO \"Nome\" TAMANHO 257 x\n", "Tamanho inválido para o campo Nome"},
        {"FORM CRIA\nFORM CAMPO \"Cor\" x LISTA 5\n", "Esperava uma lista de opções"},
        {"FORM CRIA\nFORM CAMPO \"Cor\" x Opcoes\n", "O modificador Opcoes não é aceito pelo comando FORM"},
        {"FORM CRIA\nREPETE i 33\n FORM CAMPO \"c\" x\nFIM REPETE\n", "Número excessivo de campos no formulário"},
        {"CMD 5\n", "Esperava uma cadeia contendo o comando a executar"},
        {"CMD \"FIM\"\n", "O comando \"FIM\" não é válido no comando CMD"},
        {"c := \"CMD c\"\nCMD c\n", "Comandos CMD encadeados em excesso"},
    };
    expectRefusals(cases);
}

// Text run by CMD behaves as a line of the script at that point: it sees and sets the calling
// function's locals, its DESVIA jumps the script, and a nested CMD returns to continue the outer
// line.
TEST_F(DataCommandsTest, CmdRunsTextAsALineOfTheScript) {
    const Case cases[] = {
        {"assignment", "CMD \"x := 2\"\nESCREVE x\n", "2\n"},
        {"a one-line SE inside", "CMD \"SE 1 = 1 ESCREVE 3\"\nESCREVE 4\n", "3\n4\n"},
        {"the function's locals",
         "FUNCAO f(a) : b := 1\n CMD \"b := a + b\"\n RETORNA b\nFIM FUNCAO\nESCREVE f(5)\n", "6\n"},
        {"DESVIA steers the script", "CMD \"DESVIA @fim\"\nESCREVE 1\n@fim\nESCREVE 2\n", "2\n"},
        {"nested, then the script goes on", "c := \"CMD \" + CHR(34) + \"ESCREVE 7\" + CHR(34)\nCMD c\nESCREVE 8\n",
         "7\n8\n"},
    };
    expectOutputs(cases);

    // Its line's result is the command's: a failing text fails the script, as does a token
    // after the text.
    for (const char* source : {"CMD \"COR \" + CHR(34) + \"a\" + CHR(34)\nESCREVE 1\n", "CMD \"x := 1\" 5\nESCREVE 1\n"}) {
        // A refused CMD text, or a stray token after the text, must fail the whole run so the
        // following ESCREVE 1 is never reached.
        begin("");
        EXPECT_EQ(run(source).code, script::RUN_FAILED) << source;
        EXPECT_EQ(output().find("1\n"), std::string::npos) << source;
    }
}

// At the interactive line CMD reports success, and a nested CMD still runs the stored ESCREVE, so
// 7 is written twice before 9.
TEST_F(DataCommandsTest, CmdAtTheInteractiveLineGivesItsLineBack) {
    EXPECT_TRUE(script::executeInteractiveLine("c := \"ESCREVE 7\""));
    EXPECT_TRUE(script::executeInteractiveLine("CMD c"));
    EXPECT_TRUE(script::executeInteractiveLine("CMD \"CMD c\""));
    EXPECT_TRUE(script::executeInteractiveLine("ESCREVE 9"));
    EXPECT_EQ(output(), "7\n7\n9\n");
}

// COR 4 and FUNDO 17 give attribute 0x14: foreground 4 in the low nibble and 1 from the background
// 17 in the high one.
TEST_F(DataCommandsTest, ColoursCursorAndScreen) {
    EXPECT_EQ(run("COR 4\nFUNDO 17\n").code, script::RUN_OK);
    EXPECT_EQ(console::textAttribute(), 0x14);

    begin("");
    const script::RunResult r = run(
        "CURSOR 10, 5\nCURSOR CAPTURA a, b\nTELA @3,4\nCURSOR CAPTURA c, d\nTELA \"@7 8\"\nCURSOR CAPTURA e, f\n"
        "CURSOR 1, 1\nESCREVE \"Olá\" &\nTELA CARACTERE g 3, 1\nTELA ATRIBUTO h 3, 1\nTELA CARACTERE i 81, 1\n"
        "TELA ATRIBUTO j 0, 0\nTELA TAMANHO k, l\nTELA MINIMIZADA\nTELA NORMAL\nCURSOR 1, 3\n"
        "ESCREVE a, b, c, d, e, f, g, h, \"[\" + i + \"]\", j, k, l\n");
    EXPECT_EQ(r.code, script::RUN_OK);
    // Captures read the cursor after CURSOR 10,5, TELA @3,4 and the string form "@7 8". TELA
    // CARACTERE at column 3 of row 1 reads "á" from "Olá", with attribute 15; column 81 gives an
    // empty string and 0,0 gives -1. The screen size reads 80 by 25, and MINIMIZADA and NORMAL
    // both succeed.
    EXPECT_EQ(output(), "Olá10 5 3 4 7 8 á 15 [] -1 80 25\n");
}

// After TELA LIMPA 2, 1 the first two rows are blank and the third still shows "tres"; the
// out-of-range pairs 30, 40 and -5, -1 change nothing and do not fail. The cursor is left at row
// index 1.
TEST_F(DataCommandsTest, ClearingRowsOfTheScreen) {
    const script::RunResult r = run(
        "ESCREVE \"um\"\nESCREVE \"dois\"\nESCREVE \"tres\"\nTELA LIMPA 2, 1\nTELA LIMPA 30, 40\nTELA LIMPA -5, -1\n");
    EXPECT_EQ(r.code, script::RUN_OK);
    const console::Screen& s = console::screen();
    EXPECT_EQ(s.rowText(0), std::string(80, ' '));
    EXPECT_EQ(s.rowText(1), std::string(80, ' '));
    EXPECT_EQ(s.rowText(2).substr(0, 4), "tres");
    EXPECT_EQ(console::cursorRow(), 1);

    begin("");
    // The option also works as a lowercase string, clearing the row written before it.
    EXPECT_EQ(run("ESCREVE \"um\"\nTELA \"limpa\"\n").code, script::RUN_OK);
    EXPECT_EQ(console::screen().rowText(0), std::string(80, ' '));
}

// The first events() drains what earlier setup produced, so only BIPA's sounds are counted: plain
// BIPA gives one BEEP and BIPA 1 one CLICK.
TEST_F(DataCommandsTest, SoundsAndSpelling) {
    events();
    EXPECT_EQ(run("BIPA\nBIPA 1\n").code, script::RUN_OK);
    const std::string heard = events();
    EXPECT_EQ(count(heard, "BEEP"), 1) << heard;
    EXPECT_EQ(count(heard, "CLICK"), 1) << heard;

    begin("");
    // SOLETRA writes no text but must still produce sound events.
    EXPECT_EQ(run("SOLETRA \"ab\", 1\n").code, script::RUN_OK);
    EXPECT_EQ(output(), "");
    EXPECT_FALSE(events().empty());
}

// Each DEBUG line toggles tracing whatever follows the word, so "DEBUG N" switches it off; while
// on, every line is echoed before it runs, including the DEBUG line that switches it off.
TEST_F(DataCommandsTest, DebugTracesTheLinesBetweenItsSwitches) {
    EXPECT_EQ(run("DEBUG\nx := 1\nDEBUG N\ny := 2\nDEBUG\nDEBUG - o resto é ignorado\nz := 3\n").code, script::RUN_OK);
    EXPECT_EQ(output(),
              "Depuração ligada\nx := 1\nDEBUG N\nDepuração desligada\nDepuração ligada\n"
              "DEBUG - o resto é ignorado\nDepuração desligada\n");
}

// With the generator seeded to 7, RANDOMIZA must not reseed it: the next draw equals the first
// draw after the same seed.
TEST_F(DataCommandsTest, RandomizaKeepsAGivenSeed) {
    base::seedRandom(7);
    const int64_t first = base::randomBelow(1'000'000'000);
    base::seedRandom(7);
    EXPECT_EQ(run("RANDOMIZA\n").code, script::RUN_OK);
    EXPECT_EQ(base::randomBelow(1'000'000'000), first);
}

TEST_F(DataCommandsTest, Clipboard) {
    // TRANSFERE DE with no variable writes the clipboard text, giving the second "olá".
    EXPECT_EQ(run("TRANSFERE PARA \"olá\"\nTRANSFERE DE t\nESCREVE t\nTRANSFERE DE\n").code, script::RUN_OK);
    EXPECT_EQ(output(), "olá\nolá\n");
    // The clipboard holds the text in single-byte form, hence the comparison with base::cp1252.
    EXPECT_EQ(console::pasteFromClipboard(100), base::cp1252("olá"));
}

// MENU EXECUTA stores the choice's number, the key that ended it and its text. Enter is stored as
// #13, an extended key such as F1 as #0#59, and a plain key as its code; every key here leaves the
// current choice chosen.
TEST_F(DataCommandsTest, MenuStoresTheChoice) {
    const char* source =
        "MENU CRIA 1, 1, 20, 5\nMENU ADICIONA \"um\"\nMENU ADICIONA \"dois\"\nMENU EXECUTA n, k, t\nMENU TERMINA\n"
        "ESCREVE n, k, t\n";
    const struct {
        const char* keys;
        const char* output;
    } cases[] = {
        {"{Down}{Enter}", "2 #13 dois\n"},
        {"{F1}", "1 #0#59 um\n"},
        {"x", "1 #120 um\n"},
    };
    for (const auto& c : cases) {
        begin(c.keys);
        EXPECT_EQ(run(source).code, script::RUN_OK) << c.keys;
        const std::string written = output();
        EXPECT_NE(written.find(c.output), std::string::npos) << c.keys << "\n" << written;
    }

    // Bounds beyond the screen are brought onto it.
    begin("{Enter}");
    // The bounds 2000000000, -3, 1, 999 are pulled onto the screen, so the menu still opens and
    // Enter picks choice 1.
    EXPECT_EQ(run("MENU CRIA 2000000000, -3, 1, 999\nMENU ADICIONA \"a\"\nMENU EXECUTA n\nESCREVE n\n").code,
              script::RUN_OK);
    EXPECT_NE(output().find("1\n"), std::string::npos);
}

// The keys keep "Ana" in Nome, type 42 into Idade and move the Cor list to "verde". Idade is
// stored as the string "42", not an integer.
TEST_F(DataCommandsTest, FormStoresEveryFieldAsAString) {
    begin("{Enter}42{Down}{F9}{Down}{Enter}{Esc}");
    const script::RunResult r = run(
        "nome := \"Ana\"\nFORM CRIA\nFORM CAMPO \"Nome\" nome\nFORM CAMPO \"Idade\" TAMANHO 3 idade\n"
        "FORM CAMPO \"Cor\", tom LISTA [\"azul\", \"verde\"]\nFORM EDITA\nESCREVE nome, idade, TIPO(idade), tom\n");
    const std::string written = output();
    EXPECT_EQ(r.code, script::RUN_OK) << written;
    EXPECT_NE(written.find("Ana 42 cadeia verde\n"), std::string::npos) << written;
}

// The variables of a form left unfinished by an interpreter that has since been reset are
// gone: running the form stores into none of them.
TEST_F(DataCommandsTest, FormOutlivingItsInterpreterStoresNothing) {
    // This run creates the form and binds x; the begin below resets the interpreter, losing x.
    EXPECT_EQ(run("x := 1\nFORM CRIA\nFORM CAMPO \"Nome\" x\n").code, script::RUN_OK);
    // The form outlives that reset: FORM EDITA still runs and reads "novo", yet x stays undefined
    // because its variable is gone.
    begin("novo{Esc}");
    EXPECT_EQ(run("FORM EDITA\nESCREVE TIPO(x)\n").code, script::RUN_OK);
    EXPECT_NE(output().find("indefinido\n"), std::string::npos);
}

}  // namespace
