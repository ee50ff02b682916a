#pragma once

// Choosing where a game lives: every game has its own folder under the games root, holding its
// ".jog" file and the media, pictures and programs it uses. These dialogues change the
// process's current folder to the game's, so that every relative name inside the game is
// resolved against it; the main menu goes back to the games root before each action.
//
// Folder paths here are system paths (UTF-8, '/'); names shown and typed are code page 1252.

#include <string>
#include <string_view>
#include <vector>

namespace storage {

// The folder of the game being played or edited (system path), or empty.
std::string& gameFolder();

// The folders under `gamesRoot` (system path), sorted by name as the file chooser sorts, so
// that every machine offers them in the same order. System names (UTF-8).
std::vector<std::string> gameFolderNames(const std::string& gamesRoot);

// An arrow menu of the folders under `gamesRoot`; changes into the chosen one and returns its
// full path (also kept in gameFolder()), or empty after Esc or a folder that cannot be entered.
std::string chooseGameFolder(const std::string& gamesRoot);

// Settles the game file name `name` (code page 1252) in the current folder: a folder with a
// single ".jog" file opens it whatever `name` held; an empty name is asked for. ".jog" is added
// when missing. A file that does not exist may be created empty, with a new game in memory.
// True when the file is ready to load.
bool chooseGameFile(std::string& name);

// Asks for the name of a folder to create for a new game (an arrow key offers the existing
// ones instead), creates it or agrees to reuse it, and changes into it. The full path of the
// folder, or empty. A typed name is relative to the current folder.
std::string createGameFolder(const std::string& gamesRoot);

// The plain files of the current folder matching `mask`, sorted by name and joined with "|";
// empty when none. Uses the file chooser's list, so no list may be open meanwhile.
std::string listFiles(std::string_view mask);

// One option list from several joined listFiles results: no "|" at either end and none doubled.
std::string cleanOptionList(std::string_view text);

}  // namespace storage
