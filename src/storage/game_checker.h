#pragma once

// The game checker for authors: looks over a loaded game for what would stop or spoil play
// and says, one finding a line, where to go to mend it. Blind authors cannot see a story map,
// so every finding names the place (number and name) and, where it matters, the slide.

#include <string>
#include <vector>

#include "model/game.h"
#include "storage/game_file.h"

namespace storage {

// The load error as one finding (code page 1252): the line number and its content.
std::string describeLoadError(const LoadError& error);

// Findings (code page 1252, Portuguese, one per entry) for `game`, loaded from the file
// `gameFile` (its name only, code page 1252: it names the default program file) in the
// folder `gameFolder` (a system path; empty for the current folder). Reads only: the game's
// files are looked up case-insensitively and the program files are read for their labels.
std::vector<std::string> checkGame(const model::TJogo& game, const std::string& gameFolder,
                                   const std::string& gameFile);

}  // namespace storage
