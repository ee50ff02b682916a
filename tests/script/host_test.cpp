#include <gtest/gtest.h>

#include "script/interp.h"
#include "script/value.h"
#include "script_fixture.h"

namespace {

using script_test::ScriptTest;

// What the rest of the program gets back from a run: the code, the line and its text.
TEST_F(ScriptTest, RunsReportCodeLineAndText) {
    struct {
        const char* name;
        const char* source;
        const char* label;
        int code;
        int line;
        const char* message;
    } cases[] = {
        {"ends", "x := 1\nESCREVE x\n", "", script::RUN_OK, 3, ""},
        // The run stands on the line after the one that ended it.
        {"TERMINA MUDO", "ESCREVE 1\nTERMINA MUDO\nESCREVE 2\n", "", script::RUN_OK, 3, "ESCREVE 2"},
        {"a failing line", "x := 1\nESCREVE y\nz := 2 +\n", "", script::RUN_FAILED, 3, "z := 2 +"},
        {"no such label", "@a\nESCREVE 1\n", "b", script::RUN_NO_LABEL, 0, "Erro na leitura do script"},
        {"from a label", "ESCREVE 1\n@b\nESCREVE 2\n", "@b", script::RUN_OK, 4, ""},
        {"structure", "ESCREVE 1\nFIM SE\n", "", script::RUN_BAD_SCRIPT, 2, "FIM SE"},
    };
    for (auto& c : cases) {
        begin("");
        const script::RunResult r = run(c.source, c.label);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
    begin("");
    const script::RunResult missing = script::runScriptFile(m_dir + "/nada.pro", "");
    EXPECT_EQ(missing.code, script::RUN_UNREADABLE);
    EXPECT_EQ(missing.line, 0);
    EXPECT_EQ(missing.message, "Erro na leitura do script");
}

TEST_F(ScriptTest, VariablesPassBetweenHostAndScripts) {
    EXPECT_EQ(script::getScriptVariable("NUNCA"), "");
    script::setScriptVariable("RESPOSTA", "");
    EXPECT_EQ(script::getScriptVariable("RESPOSTA"), "");
    script::setScriptVariable("LUGAR", "Sala");
    // A quote typed by a player stays text: it never ends the value and runs the rest as script.
    // (A quote at either end is taken off, as the literal the value once became would have.)
    script::setScriptVariable("NOME", "Ana\" + TAMANHO(1) + \"");
    auto r = run("ESCREVE $LUGAR\nESCREVE $NOME\n$PONTOS := 7\n");
    EXPECT_EQ(r.code, script::RUN_OK);
    EXPECT_EQ(output(), "Sala\nAna\" + TAMANHO(1) + \n");
    EXPECT_EQ(script::getScriptVariable("PONTOS"), "7");
}

TEST_F(ScriptTest, RemoteCallsReachTheHostRoutine) {
    std::string asked;
    const std::string path = file("g.pro", "CHAMA REMOTO \"Sala\" status\nESCREVE status\n");
    auto r = script::runScriptWithCallback(path, [&](const std::string& request) {
        asked = request;
        return std::string("$OK$");
    });
    EXPECT_EQ(r.code, script::RUN_OK);
    EXPECT_EQ(asked, "Sala");
    EXPECT_EQ(output(), "$OK$\n");

    begin("");
    r = run("CHAMA REMOTO \"x\"\nESCREVE \"segue\"\n");
    EXPECT_EQ(r.code, script::RUN_OK);
    EXPECT_EQ(output(), "Erro no script T.PRO, linha 1:\nRotina externa não foi definida\nsegue\n");

    // Without a text to pass, the line fails and the routine is not called.
    for (const char* source : {"CHAMA REMOTO\nESCREVE \"nunca\"\n", "CHAMA REMOTO \"a\" - 1 status\n"}) {
        begin("");
        int calls = 0;
        r = script::runScriptWithCallback(file("g.pro", source), [&](const std::string&) {
            ++calls;
            return std::string("$OK$");
        });
        EXPECT_EQ(r.code, script::RUN_FAILED) << source;
        EXPECT_EQ(calls, 0) << source;
        EXPECT_EQ(output(), "Erro no script G.PRO, linha 1:\nEsperava uma cadeia\n") << source;
    }
}

// Values made during a run are all given back when it ends: nothing leaks into the next one.
TEST_F(ScriptTest, ValueBodiesReturnToTheirCountAfterARun) {
    const script::ValueCounters before = script::valueCounters();
    auto r = run(
        "FUNCAO f(l)\n  RETORNA l + [\"x\"]\nFIM FUNCAO\nd := {}\nPARA i DE 1 ATE 50\n"
        "  d[\"k\" + i] := f([i, \"a\" + i])\nFIM PARA\nESCREVE |d|\n");
    EXPECT_EQ(r.code, script::RUN_OK);
    EXPECT_EQ(output(), "50\n");
    script::scriptReset();
    const script::ValueCounters after = script::valueCounters();
    EXPECT_EQ(after.bodies, before.bodies);
    EXPECT_EQ(after.listNodes, before.listNodes);
    EXPECT_EQ(after.dictionaryNodes, before.dictionaryNodes);
}

// The call stack's 2048 entries: a recursion without end stops the script with the message.
TEST_F(ScriptTest, EndlessRecursionOverflowsTheCallStack) {
    auto r = run("FUNCAO f(n)\n  RETORNA f(n + 1)\nFIM FUNCAO\nESCREVE f(1)\nESCREVE \"nunca\"\n");
    EXPECT_EQ(r.code, script::RUN_FAILED);
    EXPECT_EQ(output(), "Erro no script T.PRO, linha 2:\nEstouro na pilha de execução\n");
    EXPECT_EQ(script::interp().stackPointer, 0);
}

}  // namespace
