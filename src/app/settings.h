#pragma once

// The program's own settings (section LUDOMAR of the shared configuration file), read once
// at start and never written back, and the folders they default to.

#include <string>

namespace app {

struct ProgramSettings {
    std::string messageSoundDirectory;  // DIRLUDOMAR: recordings of the messages (system path)
    std::string gameServerUrl;          // URLJOGOS: always ends in exactly one '/'
    std::string gamesRoot;              // DIRJOGOS: a folder per game, and the logo
    std::string mediaDirectory;         // DIRMIDIAS: media offered for import
    std::string modelsDirectory;        // DIRMODELOS: game templates
};

// The game server the program asks when the settings name none.
inline constexpr const char* kDefaultGameServer = "https://jogos.ludomar.org.br/jogos/";

// The user's data folder: $XDG_DATA_HOME/ludomar (~/.local/share/ludomar); empty when there
// is no home folder.
std::string dataDirectory();
// Creates the data folder on the first run and seeds it from the installed data: the sample
// games and the logo, the templates, an empty media library and message-sound folder.
// Existing folders are left as they are. False (after saying why) when it cannot be made.
bool prepareDataDirectory();

// Reads the five settings with their defaults. A value names a folder as the family's files
// do ('\' or '/', any letter case on disk).
ProgramSettings readProgramSettings();

// A URL with exactly one '/' at its end.
std::string withFinalSlash(std::string url);

}  // namespace app
