#pragma once

// `ludomar --check=JOGO.jog` and `--check=PROGRAMA.pro`: batch runs for authors, with no
// window, no speech and no key to wait for. A game is loaded as the program does and the
// checker's findings printed, the syntax of the programs it uses included; a program gets the
// structure check that runs before every script.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Checks the game or program file (a system path; a name ending in ".pro" or ".cmd" is a
// program) and prints the findings, one a line, in UTF-8 to `out`. Returns the exit status:
// 0 nothing found, 1 findings, 2 the file could not be read (or the game did not load).
int runCheck(const std::string& systemPath, std::FILE* out);

// One error the structure check (or the scanner under it) reports. Code page 1252.
struct ScriptError {
    std::string script;  // the name as the language's messages show it (upper case)
    int line = 0;
    std::string message;
};

// The structure check of a program file (a system path), run in a fresh interpreter from the
// file's folder, as the player runs it from the game's: what it reports, in order (an imported
// file's errors name that file). Writes nothing to the console. Nothing when the file cannot
// be read.
std::optional<std::vector<ScriptError>> checkScriptSyntax(const std::string& systemPath);

// "Erro no script NOME, linha N: mensagem".
std::string describeScriptError(const ScriptError& error);

}  // namespace app
