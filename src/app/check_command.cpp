#include "app/check_command.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "base/paths.h"
#include "base/text.h"
#include "model/game.h"
#include "script/compile.h"
#include "script/errors.h"
#include "script/interp.h"
#include "script/lex.h"
#include "script/ovscript.h"
#include "storage/game_checker.h"
#include "storage/game_file.h"

namespace app {

namespace {

using base::cp1252;

void printLine(std::FILE* out, const std::string& cp1252Text) {
    std::string line = base::toUtf8(cp1252Text) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string trimmed(std::string_view text) { return std::string(base::trimBlanks(text)); }

// Programs are ".pro" files; ".cmd" files are older programs with one rule of their own.
bool isProgramFile(const std::string& systemPath) {
    const std::string name = base::upperCaseText(base::fromSystemPath(systemPath));
    return name.ends_with(".PRO") || name.ends_with(".CMD");
}

// --- the structure check, caught instead of printed -----------------------------------------

// The scanner's printer is a plain function, so what both reporters gather goes through here.
std::vector<ScriptError>* g_gathered = nullptr;

void gather(int line, std::string_view message) {
    const script::ScriptSlot& s = script::slot(script::interp().currentSlot);
    // Messages without a line of their own belong to the line being checked.
    if (line <= 0) line = s.currentLine;
    g_gathered->push_back({s.name, line, std::string(message)});
}

// Installs the two reporters for its lifetime; afterwards the interpreter is reset, which
// unloads what the check loaded and puts the printing reporter back.
class GatheredErrors {
public:
    explicit GatheredErrors(std::vector<ScriptError>& into) {
        script::scriptReset();
        g_gathered = &into;
        // The check parses some expressions with the error output off; it means them unsaid.
        script::setErrorSink([](int line, std::string_view message) {
            if (script::interp().errorOutput) gather(line, message);
        });
        // The scanner's messages are printed even then.
        script::setScannerMessagePrinter([](int32_t line, std::string_view message) { gather(line, message); });
    }
    ~GatheredErrors() {
        script::setScannerMessagePrinter(nullptr);
        script::scriptReset();
        g_gathered = nullptr;
    }
    GatheredErrors(const GatheredErrors&) = delete;
    GatheredErrors& operator=(const GatheredErrors&) = delete;
};

// Scripts name the files they import relative to the current folder, which in play is the
// game's folder.
class InFolder {
public:
    explicit InFolder(const std::string& folder) {
        std::error_code ec;
        m_before = std::filesystem::current_path(ec);
        if (!ec && !folder.empty()) m_moved = (std::filesystem::current_path(folder, ec), !ec);
    }
    ~InFolder() {
        std::error_code ec;
        if (m_moved) std::filesystem::current_path(m_before, ec);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path m_before;
    bool m_moved = false;
};

int checkProgram(const std::string& systemPath, std::FILE* out) {
    const std::string name = base::fromSystemPath(systemPath);
    auto errors = checkScriptSyntax(systemPath);
    if (!errors) {
        printLine(out, "Erro na leitura do script " + inQuotes(name));
        std::fflush(out);
        return 2;
    }
    for (const ScriptError& error : *errors) printLine(out, describeScriptError(error));
    if (errors->empty()) printLine(out, cp1252("Nenhum problema encontrado."));
    std::fflush(out);
    return errors->empty() ? 0 : 1;
}

// --- the programs a game uses ----------------------------------------------------------------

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
std::vector<std::string> checkGamePrograms(const model::TJogo& game, const std::string& folder,
                                           const std::string& gameFile) {
    GamePrograms programs(folder, gameFile);
    programs.gather(game);
    std::vector<std::string> findings;
    for (const ProgramUse& use : programs.uses()) {
        const std::string file = base::fromSystemPath(base::fileName(use.path));
        std::string users;
        for (const std::string& user : use.users) users += (users.empty() ? "" : "; ") + user;
        auto errors = checkScriptSyntax(use.path);
        if (!errors) {
            findings.push_back(cp1252("Programa ") + inQuotes(file) + cp1252(": não foi possível lê-lo (usado por: ") +
                               users + ").");
            continue;
        }
        for (const ScriptError& error : *errors)
            // The file's own name as it is on disk; a file it imports, as the check names it.
            findings.push_back(cp1252("Programa ") +
                               inQuotes(error.script == base::upperCaseText(file) ? file : error.script) +
                               ", linha " + std::to_string(error.line) + ": " + error.message +
                               cp1252(" (usado por: ") + users + ").");
    }
    return findings;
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
    const std::string folder = base::parentPath(path);
    const std::string gameFile = base::fromSystemPath(base::fileName(path));
    std::vector<std::string> findings = storage::checkGame(game, folder, gameFile);
    for (std::string& finding : checkGamePrograms(game, folder, gameFile)) findings.push_back(std::move(finding));
    for (const std::string& finding : findings) printLine(out, finding);
    if (findings.empty()) printLine(out, cp1252("Nenhum problema encontrado."));
    std::fflush(out);
    return findings.empty() ? 0 : 1;
}

}  // namespace

std::optional<std::vector<ScriptError>> checkScriptSyntax(const std::string& systemPath) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(systemPath, ec);
    if (ec) return std::nullopt;
    std::vector<ScriptError> errors;
    const InFolder folder(full.parent_path().string());
    const GatheredErrors gathered(errors);
    const int index = script::findOrLoadScript(base::fromSystemPath(full.filename().string()));
    if (index < 0) return std::nullopt;
    if (!script::checkScript(index) && errors.empty()) {
        // A few faults stop the check without a message of their own (a word after SENÃO
        // that is not SE): the line still has to be named.
        const script::ScriptSlot& s = script::slot(index);
        const int line = s.currentLine;
        const std::string text = line >= 1 && line <= s.count ? trimmed(s.lines[size_t(line)].text) : std::string();
        errors.push_back({s.name, line, cp1252("Erro de estrutura em ") + inQuotes(text)});
    }
    return errors;
}

std::string describeScriptError(const ScriptError& error) {
    return "Erro no script " + error.script + ", linha " + std::to_string(error.line) + ": " + error.message;
}

int runCheck(const std::string& systemPath, std::FILE* out) {
    return isProgramFile(systemPath) ? checkProgram(systemPath, out) : checkGame(systemPath, out);
}

}  // namespace app
