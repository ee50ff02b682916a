/*
 * Dispatches a check by the file's name: programs get the script structure check, anything else is
 * loaded as a game and checked together with the programs it uses. Each finding goes out as one
 * UTF-8 line, and an empty list prints a single "nothing found" line. The exit status follows the
 * same three outcomes in both paths.
 */
#include "app/check_command.h"

#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "model/game.h"
#include "script/game_check.h"
#include "script/script_check.h"
#include "storage/game_checker.h"
#include "storage/game_file.h"

namespace app {

namespace {

using base::cp1252;

// The text is held in cp1252 and converted to UTF-8 only here, with the newline added after
// conversion.
void printLine(std::FILE* out, const std::string& cp1252Text) {
    std::string line = base::toUtf8(cp1252Text) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
}

// Programs are ".pro" files; ".cmd" files are older programs with one rule of their own.
bool isProgramFile(const std::string& systemPath) {
    // Upper-cased first, so "jogo.pro", "JOGO.Pro" and "x.cmd" all count as programs.
    const std::string name = base::upperCaseText(base::fromSystemPath(systemPath));
    return name.ends_with(".PRO") || name.ends_with(".CMD");
}

int checkProgram(const std::string& systemPath, std::FILE* out) {
    auto findings = script::checkScriptFile(systemPath);
    if (!findings) {
        printLine(out, "Erro na leitura do script \"" + base::fromSystemPath(systemPath) + "\"");
        std::fflush(out);
        return 2;
    }
    for (const script::ScriptFinding& finding : *findings) printLine(out, script::describeFinding(finding));
    if (findings->empty()) printLine(out, cp1252("Nenhum problema encontrado."));
    std::fflush(out);
    return findings->empty() ? 0 : 1;
}

int checkGame(const std::string& systemPath, std::FILE* out) {
    // Names given on Windows may differ in letter case from the file on disk.
    const std::string path = base::resolveExisting(base::fromSystemPath(systemPath));
    model::TJogo game;
    model::resetGeneralData(game);
    model::resetModel(game);
    if (auto loaded = storage::readGameFile(path, game); !loaded) {
        printLine(out, storage::describeLoadError(loaded.error()));
        std::fflush(out);
        return 2;
    }
    // The checker gets the folder and file name of the resolved path, not of the name as typed.
    const std::vector<std::string> findings =
        script::checkGameAndPrograms(game, base::parentPath(path), base::fromSystemPath(base::fileName(path)));
    for (const std::string& finding : findings) printLine(out, finding);
    if (findings.empty()) printLine(out, cp1252("Nenhum problema encontrado."));
    std::fflush(out);
    return findings.empty() ? 0 : 1;
}

}  // namespace

int runCheck(const std::string& systemPath, std::FILE* out) {
    // Only the name decides: a missing file without a program ending goes to checkGame and returns
    // 2 when it fails to load.
    return isProgramFile(systemPath) ? checkProgram(systemPath, out) : checkGame(systemPath, out);
}

}  // namespace app
