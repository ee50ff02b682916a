#include "app/check_command.h"

#include "base/paths.h"
#include "base/text.h"
#include "model/game.h"
#include "storage/game_checker.h"
#include "storage/game_file.h"

namespace app {

namespace {

void printLine(std::FILE* out, const std::string& cp1252) {
    std::string line = base::toUtf8(cp1252) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
}

}  // namespace

int runCheck(const std::string& systemPath, std::FILE* out) {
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
    const std::vector<std::string> findings =
        storage::checkGame(game, base::parentPath(path), base::fromSystemPath(base::fileName(path)));
    for (const std::string& finding : findings) printLine(out, finding);
    if (findings.empty()) printLine(out, base::fromUtf8("Nenhum problema encontrado."));
    std::fflush(out);
    return findings.empty() ? 0 : 1;
}

}  // namespace app
