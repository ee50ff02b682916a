// `ludomar --script`: scripts run from the command line, as authors run them, and the
// interactive line. The real program, headless, with a deadline.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/text.h"
#include "program_run.h"

namespace {

using app_test::ProgramResult;
using app_test::ScratchFolder;

ProgramResult runHeadless(const ScratchFolder& folder, std::vector<std::string> options) {
    options.insert(options.begin(), {"--backend=headless", "--virtual-time", "--audio=null"});
    return folder.run(std::move(options));
}

TEST(ScriptOptions, AreReadFromTheCommandLine) {
    auto file = app::parseCommandLine({"--script=a.pro", "--label=@inicio"});
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->scriptFile, "a.pro");
    EXPECT_EQ(file->label, "@inicio");

    auto interactive = app::parseCommandLine({"--script"});
    ASSERT_TRUE(interactive) << interactive.error();
    ASSERT_TRUE(interactive->scriptFile.has_value());
    EXPECT_EQ(*interactive->scriptFile, "");

    struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--script="}, "precisa de um valor"},
        {{"--label=x"}, "--label só vale com --script=ARQUIVO.pro"},
        {{"--script", "--label=x"}, "--label só vale com --script=ARQUIVO.pro"},
        {{"--script=a.pro", "jogo.jog"}, "não se combina"},
        {{"--script=a.pro", "--check=b.pro"}, "não se combina"},
    };
    for (auto& c : refused) {
        auto cl = app::parseCommandLine(c.args);
        ASSERT_FALSE(cl) << c.args[0];
        EXPECT_NE(cl.error().find(base::fromUtf8(c.message)), std::string::npos) << cl.error();
    }
}

// What a run prints, its status and what it says on standard error, script by script.
TEST(ScriptCommand, PrintsWhatTheRunWritesAndEndsWithItsStatus) {
    struct Case {
        const char* name;
        const char* source;  // UTF-8, written as code page 1252 with CR LF, as old games have it
        std::vector<std::string> extra;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {"a clean run", "ESCREVE \"olá\", 1 + 2\nESCREVE \"a\":3, \"b\"\n", {}, 0, "olá 3\na   b\n", ""},
        {"no line end at the end", "ESCREVE \"sem fim\" &\n", {}, 0, "sem fim", ""},
        {"from a label", "@um\nESCREVE 1\n@dois\nESCREVE 2\n", {"--label=dois"}, 0, "2\n", ""},
        {"a label given with its @ and in another case", "@um\nESCREVE 1\n@dois\nESCREVE 2\n", {"--label=@DOIS"}, 0,
         "2\n", ""},
        {"a failing line", "ESCREVE 1\nx := y\nESCREVE 2\n", {}, 1,
         "1\nErro no script T.PRO, linha 2:\nA variável \"Y\" não foi inicializada\n"
         "Erro no script T.PRO, linha 2:\nExpressão inválida; a variável \"X\" não foi modificada\n",
         ""},
        {"TERMINA", "ESCREVE 1\nTERMINA \"tchau\"\nESCREVE 2\n", {}, 0, "1\ntchau\n", ""},
        {"an unknown label", "ESCREVE 1\n", {"--label=nada"}, 1, "",
         "ludomar: o rótulo \"nada\" não existe no script \"t.pro\"\n"},
        {"a structure error", "ESCREVE 1\nFIM SE\n", {}, 1, "Erro no script T.PRO, linha 2:\nComando FIM sobrando\n",
         "ludomar: O script \"t.pro\" apresenta erros sintáticos (linha 2)\n"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        std::string bytes;
        for (char ch : base::cp1252(c.source)) bytes += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        app_test::writeWhole(folder.path() / "t.pro", bytes);
        std::vector<std::string> options = {"--script=t.pro"};
        options.insert(options.end(), c.extra.begin(), c.extra.end());
        ProgramResult r = runHeadless(folder, options);
        ASSERT_TRUE(r.status) << c.name << ": did not end";
        EXPECT_EQ(*r.status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

TEST(ScriptCommand, AFileThatCannotBeReadSaysSoOnStandardError) {
    ScratchFolder folder;
    ProgramResult r = runHeadless(folder, {"--script=sumido.pro"});
    ASSERT_TRUE(r.status);
    EXPECT_EQ(*r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ludomar: Erro na leitura do script \"sumido.pro\"\n");
}

// The input field redraws itself as keys come; the output has the line as it was finally
// typed, and a script that waits for a key when the key script is used up ends cleanly with
// what it wrote so far.
TEST(ScriptCommand, KeysTypedIntoTheScriptAppearAsTheScreenShowsThem) {
    ScratchFolder folder;
    app_test::writeWhole(folder.path() / "le.pro",
                         "LE \"Nome? \" nome\r\nESCREVE \"Oi,\", nome\r\nLE \"Idade? \" idade\r\nESCREVE \"nunca\"\r\n");
    app_test::writeWhole(folder.path() / "le.keys", "Anx{Backspace}a{Enter}");
    ProgramResult r = runHeadless(folder, {"--keys=le.keys", "--script=le.pro"});
    ASSERT_TRUE(r.status);
    EXPECT_EQ(*r.status, 0);
    EXPECT_EQ(r.out, "Nome? Ana\nOi, Ana\nIdade?");
}

TEST(ScriptCommand, ALineLongerThanTheScreenGoesOnOnTheNextRow) {
    ScratchFolder folder;
    app_test::writeWhole(folder.path() / "t.pro", "ESCREVE \"" + std::string(85, 'x') + "\"\r\n");
    ProgramResult r = runHeadless(folder, {"--script=t.pro"});
    ASSERT_TRUE(r.status);
    EXPECT_EQ(r.out, std::string(80, 'x') + "\n" + std::string(5, 'x') + "\n");
}

// With --speech=none the speech layer plays none of its recordings and the virtual clock
// does not move for speech (TEMPO counts hundredths of a second from the start); a beep the
// script asks for still sounds. The transcript speech, which tests compare, keeps playing
// the recordings into the null output.
TEST(ScriptCommand, SilentSpeechPlaysNoRecordingAndTakesNoTime) {
    struct {
        const char* speech;
        bool silent;
    } cases[] = {{"none", true}, {"transcript", false}};
    for (const auto& c : cases) {
        ScratchFolder folder;
        app_test::writeWhole(folder.path() / "t.pro",
                             "ESCREVE \"fib(32) = 2178309, -5; 007.\"\r\nESCREVE TEMPO\r\nBIPA 0\r\n");
        ProgramResult r = runHeadless(folder, {std::string("--speech=") + c.speech, "--transcript=t.txt",
                                               "--script=t.pro"});
        ASSERT_TRUE(r.status) << c.speech;
        EXPECT_EQ(*r.status, 0) << c.speech;
        const std::string said = app_test::readWhole(folder.path() / "t.txt");
        EXPECT_NE(said.find("SAY fib(32) = 2178309, -5; 007.\n"), std::string::npos) << said;
        EXPECT_NE(said.find("BEEP\n"), std::string::npos) << said;
        if (c.silent) {
            EXPECT_EQ(r.out, "fib(32) = 2178309, -5; 007.\n0\n");
            EXPECT_EQ(said.find("SOUND "), std::string::npos) << said;
            EXPECT_EQ(said.find("SPEAK "), std::string::npos) << said;
        } else {
            EXPECT_NE(r.out, "fib(32) = 2178309, -5; 007.\n0\n");
            EXPECT_NE(said.find("SOUND _trinta\n"), std::string::npos) << said;
        }
    }
}

TEST(InteractiveLine, RunsEachLineAndPrintsItsValue) {
    struct {
        const char* name;
        const char* keys;
        const char* out;
    } cases[] = {
        {"values and variables", "1 + 2{Enter}x := [1, 2]{Enter}x{Enter}ESCREVE \"oi\"{Enter}",
         "1 + 2\n3\nx := [1, 2]\nx\n[1, 2]\nESCREVE \"oi\"\noi\n"},
        {"an empty line ends it", "1{Enter}{Enter}2{Enter}", "1\n1\n\n"},
        {"Esc ends it", "1{Enter}2{Esc}3{Enter}", "1\n1\n2\n"},
        {"an error is said without a header", "y{Enter}", "y\nA variável \"Y\" não foi inicializada\n"},
        {"a script runs from the line", "CHAMA SCRIPT \"s.pro\"{Enter}", "CHAMA SCRIPT \"s.pro\"\nde s.pro\n"},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        app_test::writeWhole(folder.path() / "s.pro", "ESCREVE \"de s.pro\"\r\n");
        app_test::writeWhole(folder.path() / "k.keys", c.keys);
        ProgramResult r = runHeadless(folder, {"--keys=k.keys", "--script"});
        ASSERT_TRUE(r.status) << c.name;
        EXPECT_EQ(*r.status, 0) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

}  // namespace
