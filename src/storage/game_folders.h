#pragma once

// Choosing where a game lives: every game has its own folder under the games root, holding its
// ".jog" file and the media, pictures and programs it uses. While a game is open the
// process's current folder is the game's, so that every relative name inside the game is
// resolved against it; the main menu goes back to the games root before each action. Both
// moves go through enterGameFolder and leaveGame, and nothing else moves the program's
// current folder for a game.
//
// Folder paths here are system paths (UTF-8, '/'); names shown and typed are code page 1252.

#include <string>
#include <string_view>
#include <vector>

#include "model/game_session.h"

namespace storage {

// Makes `systemPath` the session's folder and the process's current folder. False, with
// nothing changed, when the folder cannot be entered.
bool enterGameFolder(model::GameSession& session, const std::string& systemPath);
// Closes the session's file and goes back to the games root, as between two actions of the
// main menu. False when the root cannot be entered.
bool leaveGame(model::GameSession& session, const std::string& gamesRoot);

// Choose a folder under `gamesRoot`, choose its game file, load it: how a game is opened for
// playing and for editing. Says why when it gives up; true with the game in the session and
// the game's folder current.
bool openGame(model::GameSession& session, const std::string& gamesRoot);
// The same for a game file named by its path (the command line): its folder is entered, the
// file settled as chooseGameFile settles it, and loaded.
bool openGameFile(model::GameSession& session, const std::string& systemPath);

// The folders under `gamesRoot` (system path), sorted by name as the file chooser sorts, so
// that every machine offers them in the same order. System names (UTF-8).
std::vector<std::string> gameFolderNames(const std::string& gamesRoot);

// An arrow menu of the folders under `gamesRoot`; the chosen one's full path, or empty after
// Esc.
std::string chooseGameFolder(const std::string& gamesRoot);

// Settles the game file name `name` (code page 1252) in the current folder: a folder with a
// single ".jog" file opens it whatever `name` held; an empty name is asked for. ".jog" is added
// when missing. A file that does not exist may be created empty (loading it gives a new game).
// True when the file is ready to load.
bool chooseGameFile(std::string& name);

// Asks for the name of a folder to create for a new game (an arrow key offers the existing
// ones instead), creates it or agrees to reuse it, and enters it for the session. The full
// path of the folder, or empty. A typed name is relative to the current folder.
std::string createGameFolder(model::GameSession& session, const std::string& gamesRoot);

// The plain files of the current folder matching `mask`, sorted by name and joined with "|";
// empty when none. Uses the file chooser's list, so no list may be open meanwhile.
std::string listFiles(std::string_view mask);

// One option list from several joined listFiles results: no "|" at either end and none doubled.
std::string cleanOptionList(std::string_view text);

}  // namespace storage
