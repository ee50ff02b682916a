#pragma once

// `ludomar --check=JOGO.jog` and `--check=PROGRAMA.pro`: batch runs for authors, with no
// window, no speech and no key to wait for. A game is loaded as the program does and the
// checker's findings printed, the syntax of the programs it uses included; a program gets the
// structure check that runs before every script.

#include <cstdio>
#include <string>

namespace app {

// Checks the game or program file (a system path; a name ending in ".pro" or ".cmd" is a
// program) and prints the findings, one a line, in UTF-8 to `out`. Returns the exit status:
// 0 nothing found, 1 findings, 2 the file could not be read (or the game did not load).
int runCheck(const std::string& systemPath, std::FILE* out);

}  // namespace app
