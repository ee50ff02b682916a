#pragma once

// Loaded scripts and their structure check. A script is kept as its source lines; one pass
// after loading matches every block with its FIM, defines labels and functions, performs
// IMPORTA, and writes into each line where control goes next. A script runs only once that
// pass has succeeded, and the pass is not repeated while the script stays loaded.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "script/lex.h"
#include "script/symbol_table.h"

namespace script {

constexpr int kSlots = 128;           // 0 is the interactive slot, files go in 1..127
constexpr int kMaxOpenBlocks = 8196;  // the nesting limit of the structure check

// The host's routine behind CHAMA REMOTO.
using RemoteCallback = std::function<std::string(const std::string& request)>;

struct ScriptLine {
    std::string text;  // without its line end
    int32_t physicalLines = 1;
    SymtbEntry* function = nullptr;  // the user function whose body holds the line
    SymtbEntry* command = nullptr;   // the command found for the first word, looked up once
    bool statement = false;          // the first word is no command: assignment or call
    int32_t jump = 0;
    int32_t next = 0;
    std::shared_ptr<const LineTokens> tokens;  // scanned on first use

    const std::shared_ptr<const LineTokens>& scanned() {
        if (!tokens) tokens = scanLine(text);
        return tokens;
    }
};

struct ScriptSlot {
    bool free = true;
    std::string path;  // the real file (system path), letter case kept: the key
    std::string name;  // the file name, upper-cased, for messages
    bool checked = false;
    std::vector<ScriptLine> lines;  // [0] is the interactive line; 1..count the file's
    int32_t count = 0;
    RemoteCallback remote;
    int32_t currentLine = 0;
    int32_t nextLine = 0;
    bool failed = false;
    bool returned = false;
    bool trace = false;
    bool stop = false;
    bool terminated = false;
    int32_t ioStatus = 0;
};

extern std::array<ScriptSlot, kSlots> g_slots;
inline ScriptSlot& slot(int index) { return g_slots[static_cast<size_t>(index)]; }

// The slot holding this file, or the first free slot after loading it; -1 when the file does
// not open or no slot is free (`why`, when given, then says which).
int findOrLoadScript(std::string_view fileName, std::error_code* why = nullptr);
// Loads `text` into a free slot as the content of the file `fileName` (named as IMPORTA names
// files), whether or not the file exists: the slot is that file's, so that an IMPORTA of the
// file finds it (a program checked before it is saved). -1 when the file is loaded already or
// no slot is free.
int loadScriptAs(std::string_view fileName, std::string_view text);
// Loads text (code page 1252 or UTF-8, any line ends) into a free slot as if read from the
// file `name`: tests and the interactive tools. -1 when no slot is free.
int loadScriptText(std::string_view name, std::string_view text);
void unloadScript(int index);
// The structure check; reports its first error and fails there.
bool checkScript(int index);

// The source-line rules: empty lines become one blank, "&" continuation lines join the last
// line that was not one (and stay as lines of their own), and in ".CMD" files a "SE" line
// right after a "SENAO" line joins it.
std::vector<ScriptLine> splitScriptLines(std::string_view text, bool cmdFile);

}  // namespace script
