#pragma once

// The script language as the rest of the program sees it: reset the interpreter, run a
// script file from its start or from a label, attach the routine that CHAMA REMOTO calls,
// and pass values in and out through "$" variables. Everything runs on the caller's thread
// and returns when the script has ended.

#include <string>
#include <string_view>

#include "script/compile.h"

namespace script {

// Result codes of a run.
enum RunCode : int {
    RUN_OK = 0,          // ran to its end, or ended by TERMINA or a final RETORNA
    RUN_FAILED = 1,      // a line failed, or the run was interrupted
    RUN_UNREADABLE = 2,  // the file did not open, or no slot was free
    RUN_NO_LABEL = 3,    // the label is not in the script
    RUN_BAD_SCRIPT = 4,  // the structure check failed
};

struct RunResult {
    int code = RUN_UNREADABLE;
    int line = 0;         // the slot's current line (0 for codes 2 and 3)
    std::string message;  // the text of that line, or "Erro na leitura do script"
};

void scriptReset();
RunResult runScriptFile(std::string_view fileName, std::string_view label);
RunResult runScriptWithCallback(std::string_view fileName, RemoteCallback routine);
RunResult runLoadedSlot(int slotIndex, std::string_view label, bool unloadAfter, RemoteCallback routine);

// "$" variables; the names are given without their "$".
std::string getScriptVariable(std::string_view name);
void setScriptVariable(std::string_view name, std::string_view value);

// Runs one line of text in the interactive slot, as typed at the interactive line.
bool executeInteractiveLine(std::string_view text);

}  // namespace script
