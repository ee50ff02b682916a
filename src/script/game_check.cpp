#include "script/game_check.h"

#include <algorithm>
#include <string_view>

#include "base/paths.h"
#include "base/text.h"
#include "script/script_check.h"
#include "storage/game_checker.h"

namespace script {

namespace {

using base::cp1252;

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string trimmed(std::string_view text) { return std::string(base::trimBlanks(text)); }

struct ProgramUse {
    std::string path;                // system path of the file as it is on disk
    std::vector<std::string> users;  // who runs it: "Lugar 3 (Sala), programa de entrada"
};

class GamePrograms {
public:
    GamePrograms(const std::string& folder, const std::string& gameFile) : m_folder(folder) {
        // The game's program file: the game file's name without its last four characters.
        m_defaultProgram = (gameFile.size() >= 4 ? gameFile.substr(0, gameFile.size() - 4) : std::string()) + ".pro";
    }

    void gather(const model::TJogo& game) {
        if (std::string script = trimmed(game.dadosGerais.script); !script.empty())
            use(script, cp1252("Jogo, programa do jogo"));
        for (int p = 1; p <= std::min(game.nLugares, model::MAX_LUGARES); ++p) {
            const model::TLugar* place = game.lugar(p);
            if (!place) continue;
            const std::string at = cp1252("Lugar ") + std::to_string(p) + " (" + place->nome + "), ";
            if (trimmed(place->scriptEntrada).empty())
                use(place->nome + ".pro", at + cp1252("programa de entrada"));  // an old game's own file
            else
                useReference(place->scriptEntrada, at + cp1252("programa de entrada"));
            useReference(place->scriptSaida, at + cp1252("programa de saída"));
        }
    }

    const std::vector<ProgramUse>& uses() const { return m_uses; }

private:
    // "file@label", "@label" or a bare label; the last two are in the game's program file.
    void useReference(const std::string& reference, const std::string& user) {
        const std::string ref = trimmed(reference);
        if (ref.empty()) return;
        std::string file = m_defaultProgram;
        if (size_t at = ref.find('@'); at != std::string::npos)
            if (std::string named = trimmed(ref.substr(0, at)); !named.empty()) file = named;
        use(file, user);
    }

    // Files that do not exist, or are named through a variable, are the game checker's
    // business (or known only in play).
    void use(const std::string& name, const std::string& user) {
        if (name.find('$') != std::string::npos) return;
        const std::string inFolder = m_folder.empty() ? name : base::fromSystemPath(m_folder) + "/" + name;
        const std::string path = base::resolveExisting(inFolder);
        if (!base::fileExists(path) || base::directoryExists(path)) return;
        auto same = std::find_if(m_uses.begin(), m_uses.end(), [&](const ProgramUse& u) { return u.path == path; });
        if (same == m_uses.end()) same = m_uses.insert(m_uses.end(), ProgramUse{path, {}});
        if (std::find(same->users.begin(), same->users.end(), user) == same->users.end())
            same->users.push_back(user);
    }

    std::string m_folder;
    std::string m_defaultProgram;
    std::vector<ProgramUse> m_uses;
};

// One finding per error: the file and line to open, and who runs that file.
void checkPrograms(const model::TJogo& game, const std::string& folder, const std::string& gameFile,
                   std::vector<std::string>& findings) {
    GamePrograms programs(folder, gameFile);
    programs.gather(game);
    for (const ProgramUse& use : programs.uses()) {
        const std::string file = base::fromSystemPath(base::fileName(use.path));
        std::string users;
        for (const std::string& user : use.users) users += (users.empty() ? "" : "; ") + user;
        auto errors = checkScriptFile(use.path);
        if (!errors) {
            findings.push_back(cp1252("Programa ") + inQuotes(file) + cp1252(": não foi possível lê-lo (usado por: ") +
                               users + ").");
            continue;
        }
        for (const ScriptFinding& error : *errors)
            // The file's own name as it is on disk; a file it imports, as the check names it.
            findings.push_back(cp1252("Programa ") +
                               inQuotes(error.script == base::upperCaseText(file) ? file : error.script) +
                               ", linha " + std::to_string(error.line) + ": " + error.message +
                               cp1252(" (usado por: ") + users + ").");
    }
}

}  // namespace

std::vector<std::string> checkGameAndPrograms(const model::TJogo& game, const std::string& gameFolder,
                                              const std::string& gameFile) {
    std::vector<std::string> findings = storage::checkGame(game, gameFolder, gameFile);
    checkPrograms(game, gameFolder, gameFile, findings);
    return findings;
}

}  // namespace script
