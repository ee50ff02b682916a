#include <gtest/gtest.h>

#include <filesystem>

#include "script/compile.h"
#include "script/interp.h"
#include "script_fixture.h"

namespace {

// Scripts name the files they import relative to the current folder (a game's folder).
class ModulesTest : public script_test::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        m_oldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override {
        std::filesystem::current_path(m_oldDir);
        ScriptTest::TearDown();
    }
    std::filesystem::path m_oldDir;
};

TEST_F(ModulesTest, ImportedModulesLendTheirGlobalsAndFunctions) {
    file("util.pro", "FUNCAO dobro(n)\n  RETORNA n * 2\nFIM FUNCAO\n");
    const std::string main = file("principal.pro", "IMPORTA u \"util.pro\"\nu.x := 5\nESCREVE u.x, u.dobro(21)\n");
    auto r = script::runScriptFile(main, "");
    EXPECT_EQ(r.code, script::RUN_OK);
    EXPECT_EQ(output(), "5 42\n");
    // The module's globals are its own: the importing script has no "x".
    begin("");
    file("util.pro", "FUNCAO dobro(n)\n  RETORNA n * 2\nFIM FUNCAO\n");
    r = script::runScriptFile(file("p2.pro", "IMPORTA u \"util.pro\"\nu.x := 5\nESCREVE x\n"), "");
    EXPECT_EQ(output(), "Erro no script P2.PRO, linha 3:\nA variável \"X\" não foi inicializada\n\n");
}

// A script that imports itself, or two that import each other, would be checked for ever.
TEST_F(ModulesTest, ImportCyclesAreReportedNotFollowed) {
    const std::string self = file("eu.pro", "IMPORTA m \"eu.pro\"\nESCREVE \"eu\"\n");
    auto r = script::runScriptFile(self, "");
    EXPECT_EQ(r.code, script::RUN_OK);
    EXPECT_EQ(output(), "Erro no script EU.PRO, linha 1:\nImportação circular do script \"eu.pro\"\neu\n");

    begin("");
    file("b.pro", "IMPORTA a \"a.pro\"\nx := 1\n");
    const std::string a = file("a.pro", "IMPORTA b \"b.pro\"\nESCREVE \"a\"\n");
    r = script::runScriptFile(a, "");
    EXPECT_EQ(r.code, script::RUN_OK);
    const std::string written = output();
    EXPECT_NE(written.find("Importação circular do script \"a.pro\""), std::string::npos) << written;
    EXPECT_NE(written.find("a\n"), std::string::npos) << written;
}

// Loaded scripts are found again by their real file: one file is one slot, however its name
// is spelled, and two files whose names differ only in case are two scripts.
TEST_F(ModulesTest, ScriptsAreKeyedByTheirRealFile) {
    const std::string lower = file("m.pro", "ESCREVE \"minúsculo\"\n");
    const int first = script::findOrLoadScript(lower);
    EXPECT_GT(first, 0);
    EXPECT_EQ(script::findOrLoadScript(lower), first);
    EXPECT_EQ(script::findOrLoadScript(m_dir + "/./m.pro"), first);
    EXPECT_EQ(script::findOrLoadScript(m_dir + "/M.PRO"), first);  // no M.PRO: the one m.pro
    const std::string upper = file("M.pro", "ESCREVE \"maiúsculo\"\n");
    const int second = script::findOrLoadScript(upper);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(script::slot(second).name, "M.PRO");

    // 127 files fill the table; the next one finds no slot.
    begin("");
    int last = 0;
    for (int i = 1; i <= 127; ++i) last = script::findOrLoadScript(file("s" + std::to_string(i) + ".pro", "x := 1\n"));
    EXPECT_EQ(last, 127);
    EXPECT_EQ(script::findOrLoadScript(file("demais.pro", "x := 1\n")), -1);
}

}  // namespace
