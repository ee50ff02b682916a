#pragma once

// Everything an author can learn about a game without playing it: the game checker's findings
// (targets, reachability, files) and, after them, the structure check of every program the game
// runs, each error with its file, its line and who runs that file. The check command prints
// these; the editor shows them.

#include <string>
#include <vector>

#include "model/game.h"

namespace script {

// Findings (code page 1252, Portuguese, one per entry) for `game`, loaded from the file
// `gameFile` (its name only, code page 1252: it names the game's program file) in the folder
// `gameFolder` (a system path; empty for the current folder). Reads only; runs nothing.
std::vector<std::string> checkGameAndPrograms(const model::TJogo& game, const std::string& gameFolder,
                                              const std::string& gameFile);

}  // namespace script
