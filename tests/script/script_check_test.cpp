// The structure check as a plain call: what it finds, and that the interpreter the caller was
// using is untouched by it, whatever that interpreter had loaded or was running.

#include "script/script_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "script/compile.h"
#include "script/ovscript.h"
#include "script_fixture.h"

namespace {

using script::ScriptFinding;
using script_test::ScriptTest;
namespace fs = std::filesystem;

// Findings as "NAME:line: message" in UTF-8, for readable expectations.
std::vector<std::string> shown(const std::vector<ScriptFinding>& findings) {
    std::vector<std::string> lines;
    for (const ScriptFinding& f : findings)
        lines.push_back(base::toUtf8(f.script) + ":" + std::to_string(f.line) + ": " + base::toUtf8(f.message));
    return lines;
}

std::vector<std::string> checkFile(const std::string& path) {
    auto findings = script::checkScriptFile(path);
    EXPECT_TRUE(findings) << path << ": " << findings.error().message();
    return findings ? shown(*findings) : std::vector<std::string>{"unreadable"};
}

class ScriptCheck : public ScriptTest {
protected:
    // A game folder apart from the current folder, as the editor has it.
    std::string inGame(const std::string& name, std::string_view utf8) {
        fs::create_directories(m_dir + "/jogo/sub");
        return file("jogo/" + name, utf8);
    }
};

TEST_F(ScriptCheck, FindsWhatTheCheckBeforeARunWouldSayInItsOrder) {
    struct {
        const char* name;
        const char* source;
        std::vector<std::string> findings;
    } cases[] = {
        {"clean", "SE 1\n  ESCREVE 1\nFIM SE\n", {}},
        {"an open block, at the last line", "ESCREVE 1\nSE 1\n  x := 1\n",
         {"T.PRO:3: Faltou finalizar o comando SE, iniciado na linha 2"}},
        {"stops at the first error", "FIM SE\nQUEBRA\n", {"T.PRO:1: Comando FIM sobrando"}},
        // The scanner reports through the same sink, before the check's own message.
        {"a scanner message then the check's", "SE 1 \x85 2\n  x := 1\nFIM SE\n",
         {"T.PRO:1: Caractere inválido (#133)", "T.PRO:1: Esperava um comando simples na mesma linha do comando SE"}},
        {"a fault without a message of its own", "SE 1\nSENÃO 5\nFIM SE\n",
         {"T.PRO:2: Erro de estrutura em \"SENÃO 5\""}},
    };
    for (const auto& c : cases) EXPECT_EQ(checkFile(inGame("t.pro", c.source)), c.findings) << c.name;
    EXPECT_EQ(output(), "") << "the check writes nothing";
}

TEST_F(ScriptCheck, ImportsAreFoundBesideTheProgramAndTheirErrorsNameTheImportedFile) {
    inGame("sub/lib.pro", "FUNCAO f()\n");
    inGame("ciclo.pro", "IMPORTA volta \"t.pro\"\n");
    const std::string program = inGame("t.pro", "IMPORTA lib \"sub/lib.pro\"\nIMPORTA c \"ciclo.pro\"\nFIM SE\n");
    const std::vector<std::string> expected = {
        "LIB.PRO:1: Faltou finalizar o comando FUNCAO, iniciado na linha 1",
        "T.PRO:1: O script \"sub/lib.pro\" apresenta erros sintáticos",
        // A cycle is said where it closes; the file where that happens is not refused for it.
        "CICLO.PRO:1: Importação circular do script \"t.pro\"",
        "T.PRO:3: Comando FIM sobrando",
    };
    EXPECT_EQ(checkFile(program), expected);
    // Nothing the first check loaded or defined is left for the second to trip over.
    EXPECT_EQ(checkFile(program), expected);
}

TEST_F(ScriptCheck, ATextIsCheckedAsTheFileItWillBecome) {
    // What is on disk does not count; the folder and the name do.
    const std::string path = inGame("t.pro", "ESCREVE 1\n");
    inGame("lib.pro", "QUEBRA\n");
    auto findings = script::checkScriptText(path, "IMPORTA lib \"lib.pro\"\nIMPORTA eu \"T.PRO\"\n");
    ASSERT_TRUE(findings);
    EXPECT_EQ(shown(*findings), (std::vector<std::string>{
                                    "LIB.PRO:1: Comando QUEBRA fora de um comando iterativo",
                                    "T.PRO:1: O script \"lib.pro\" apresenta erros sintáticos",
                                    "T.PRO:2: Importação circular do script \"T.PRO\"",
                                }));
    // A program not yet saved anywhere.
    findings = script::checkScriptText(m_dir + "/jogo/novo.cmd", "SE 1\n  x := 1\nSENÃO\nSE 2\n  x := 2\nFIM SE\n");
    ASSERT_TRUE(findings);
    EXPECT_TRUE(findings->empty()) << shown(*findings)[0];
}

TEST_F(ScriptCheck, SaysWhyAProgramCannotBeChecked) {
    auto missing = script::checkScriptFile(m_dir + "/jogo/sumido.pro");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    auto noFolder = script::checkScriptText(m_dir + "/sem_pasta/t.pro", "ESCREVE 1\n");
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.error(), std::errc::no_such_file_or_directory);
}

TEST_F(ScriptCheck, LeavesTheCallersInterpreterAsItWas) {
    const fs::path folderBefore = fs::current_path();
    // The caller has a program loaded, run once, with a global of its own and a "$" variable.
    const std::string mine = file("meu.pro",
                                  "contador := 41\n"
                                  "TERMINA MUDO\n"
                                  "@de_novo\n"
                                  "ESCREVE mais_um(contador)\n"
                                  "FUNCAO mais_um(n)\n"
                                  "  RETORNA n + 1\n"
                                  "FIM FUNCAO\n");
    const int index = script::findOrLoadScript(mine);
    ASSERT_GT(index, 0);
    ASSERT_EQ(script::runLoadedSlot(index, {}, false, nullptr).code, script::RUN_OK) << output();
    script::setScriptVariable("NOME", "Ana");

    // The checked program has the same name and function, and makes a function of the "$"
    // variable, which the caller's interpreter would refuse: the check has one of its own.
    const std::string other = inGame("meu.pro", "FUNCAO mais_um(n)\nFIM FUNCAO\nFUNCAO $nome()\nFIM FUNCAO\nFIM SE\n");
    EXPECT_EQ(checkFile(other), (std::vector<std::string>{"MEU.PRO:5: Comando FIM sobrando"}));

    EXPECT_EQ(fs::current_path(), folderBefore);
    EXPECT_EQ(script::findOrLoadScript(mine), index) << "still loaded in its slot";
    for (int i = 1; i < script::kSlots; ++i)
        EXPECT_EQ(script::slot(i).free, i != index) << "slot " << i << " " << script::slot(i).path;
    EXPECT_EQ(script::getScriptVariable("NOME"), "Ana");
    // Its function and global are still defined: it runs on from its label.
    EXPECT_EQ(script::runLoadedSlot(index, "@de_novo", false, nullptr).code, script::RUN_OK);
    EXPECT_EQ(output(), "42\n");
    // In the caller's interpreter that function is refused, and the interpreter's sink prints
    // again: the language's messages and the scanner's.
    EXPECT_FALSE(script::checkScript(script::loadScriptText("x.pro", "FUNCAO $nome()\nFIM FUNCAO\n")));
    EXPECT_EQ(output(), "Erro no script X.PRO, linha 1:\n"
                        "\"$nome\" já é um identificador de variável; não pode ser nome de função\n");
    run("ESCREVE \"aberta\n");
    EXPECT_EQ(output(), "Erro na linha 1: Faltou delimitar o fim da cadeia\naberta\n");
}

TEST_F(ScriptCheck, CanBeCalledByTheHostInTheMiddleOfARun) {
    // A host routine (CHAMA REMOTO) checks a program while the caller's script stands inside a
    // function, between two parts of one line: the run goes on as if nothing had happened.
    const std::string program = inGame("t.pro", "FIM SE\n");
    std::vector<std::string> seen;
    const std::string path = file("g.pro",
                                  "FUNCAO f(a)\n"
                                  "  LOCAL b\n"
                                  "  b := a * 2\n"
                                  "  CHAMA REMOTO \"x\" r\n"
                                  "  ESCREVE r\n"
                                  "  RETORNA b + a\n"
                                  "FIM FUNCAO\n"
                                  "ESCREVE f(5)\n"
                                  "ESCREVE f(1)\n");
    auto r = script::runScriptWithCallback(path, [&](const std::string&) {
        seen = checkFile(program);
        return std::string("ok");
    });
    EXPECT_EQ(r.code, script::RUN_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"T.PRO:1: Comando FIM sobrando"}));
    EXPECT_EQ(output(), "ok\n15\nok\n3\n");
}

}  // namespace
