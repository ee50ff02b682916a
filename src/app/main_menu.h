#pragma once

// The program's start, its main menu and its end.

#include <string>

#include "app/settings.h"

namespace app {

struct ProgramState {
    ProgramSettings settings;
    std::string gameFile;    // the current game file name (empty: none)
    std::string gameFolder;  // the current game folder
    int editorPlace = 0;     // the editor's current place
};

// Reads the settings, starts speech, greets and moves to the games root.
void startUp(ProgramState& program);
// "Jogar, Criar, Editar ou Baixar?" until Esc.
void mainMenu(ProgramState& program);
// Plays the game named on the command line. False when it could not be played: the program
// then ends at once, without its goodbye.
bool playFromCommandLine(ProgramState& program, const std::string& gameFile);
// Says goodbye, waits a second, stops speech and leaves the window quiet; the program then
// returns from app::run, which closes it.
void shutDown(ProgramState& program);

inline constexpr const char* kVersion = "4.3";
inline constexpr const char* kWindowTitle = "Ludomar";

}  // namespace app
