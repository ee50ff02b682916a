#pragma once

// The structure check of a program as one plain call, for the tools that show an author what
// is wrong before anything runs (the check command, the program editor). The check runs in an
// interpreter of its own, from the program's folder as the player runs programs from the
// game's, and gathers what a run would print before refusing the program: the same words in
// the same order, stopping at a file's first error. Nothing runs and nothing is written to the
// console; the caller's interpreter (what it has loaded, its variables, its error sink) and the
// current folder are as they were afterwards.

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"

namespace script {

// One message of the check, code page 1252.
struct ScriptFinding {
    std::string script;  // the file's name as the language's messages show it (upper case)
    int line = 0;
    std::string message;
};

// Checks the program file at `systemPath` (".cmd" files by their own rule). A file it imports
// is checked too, and its findings name that file. When the file cannot be read (or its folder
// cannot be entered), the system's reason.
base::Expected<std::vector<ScriptFinding>, std::error_code> checkScriptFile(const std::string& systemPath);

// Checks `text` (code page 1252 or UTF-8) as the content of the file at `systemPath`, which
// need not exist or may hold something else: a program editor's text before it is saved.
base::Expected<std::vector<ScriptFinding>, std::error_code> checkScriptText(const std::string& systemPath,
                                                                            std::string_view text);

// "Erro no script NOME, linha N: mensagem", as a run prints it, on one line.
std::string describeFinding(const ScriptFinding& finding);

}  // namespace script
