#pragma once

// The ".jog" game file: an INI-like text in code page 1252 with CR LF line ends. The reader
// is strict (a key its section does not know stops the load at that line); the writer
// writes sections and keys in one fixed order.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "model/game.h"
#include "model/game_session.h"

namespace storage {

// Larger files are refused before they are read: no real game comes near this.
constexpr int64_t kMaxGameFileBytes = int64_t(128) << 20;
// Values are cut to this many characters, as games have always been read.
constexpr size_t kMaxValueLength = 999;

struct LoadError {
    int line = 0;          // 1-based; 0 when the file could not be opened or read
    std::string content;   // the offending line, code page 1252, without its line end
    std::string reason;    // for logs and the game checker, in Portuguese
    bool missingPlace = false;  // a slide of a place that does not exist
};

// Reads the file (system path) into `game` section by section, as loading always has:
// sections the file lacks keep what they held, and what was read before an error stays.
// Silent.
base::Expected<void, LoadError> readGameFile(const std::string& systemPath, model::TJogo& game);

// The same for the file's bytes already in memory (code page 1252 or UTF-8, as a file).
base::Expected<void, LoadError> readGameText(std::string_view bytes, model::TJogo& game);

// The whole file as the writer writes it: code page 1252, CR LF.
std::string writeGameText(const model::TJogo& game);

// platform::writeFileAtomically, answering with the error (none when the file was replaced).
std::error_code writeFileAtomically(const std::string& systemPath, const std::string& bytes);

// Reads the named game into the session as loadGame does, silently: a new game first, then
// the file, and the comment count of what was read (kept after an error too).
base::Expected<void, LoadError> readGame(model::GameSession& session, const std::string& name);

// Reads the named game (code page 1252, relative to the current folder, which is the game's
// folder while a game is open) into the session, starting from a new game: the reader fills
// in only what the file gives, and nothing of a game opened before may show through. Keeps
// the name as the session's file name. On failure says why (the line and its content), waits
// for Enter and returns false.
bool loadGame(model::GameSession& session, const std::string& name);
// Writes the session's game to its file; says "Arquivo gravado" or the write error.
bool saveGame(model::GameSession& session);
// Asks for a new file name (".jog" added when missing), then saveGame().
bool saveGameAs(model::GameSession& session);

}  // namespace storage
