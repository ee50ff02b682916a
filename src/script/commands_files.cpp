// Files, folders, programs and waiting.
//
// Failures of the system (a file that does not open, a folder that cannot be made) set the
// script's I/O status and let the script go on, so that it can test them with CHECA; a line
// written wrongly fails and stops the script.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/clock.h"
#include "base/paths.h"
#include "base/text.h"
#include "console/config.h"
#include "console/console.h"
#include "console/speech.h"
#include "platform/files.h"
#include "platform/process.h"
#include "script/command.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expr.h"
#include "script/files.h"

namespace script {

namespace {

namespace fs = std::filesystem;

// Long waits go in steps of this size, each one letting the console pump its events and the
// interpreter hear Ctrl+F12.
constexpr int kWaitStepMs = 100;

void setStatus(int status) { currentSlot().ioStatus = status; }

void skipComma() {
    if (tok().kind() == TK_COMMA) scanToken();
}

// A non-empty string expression at the current token, or nothing (the caller reports).
std::optional<std::string> readText() {
    if (atLineEnd() || isAmpersand()) return std::nullopt;
    ScriptValue v = evalExpression(1);
    if (!v.isString() || v.text().empty()) return std::nullopt;
    return v.text();
}

// Stores into the variable named at the current token.
bool storeInVariable(ScriptValue value) {
    if (tok().kind() != TK_IDENT) {
        reportError(msg("Esperava o nome de uma variável"));
        return false;
    }
    AssignTarget target;
    if (!parseTarget(target, true)) return false;
    return assignTarget(target, std::move(value));
}

// Lets `ms` pass in steps. A virtual clock lets it pass at once: stepped, a wait of years
// would take as long to count as a real one of hours. The keys are looked at after it, as
// after every step, so a Ctrl+F12 typed meanwhile is still heard.
void waitMs(int64_t ms) {
    if (ms > 0 && base::clock().isVirtual()) {
        base::clock().sleepMs(ms);
        console::processEvents();
        pollWaitStep();
        return;
    }
    while (ms > 0) {
        const int step = static_cast<int>(std::min<int64_t>(ms, kWaitStepMs));
        console::delayMs(step);
        ms -= step;
        pollWaitStep();
    }
}

// --- ABRE, FECHA, CHECA, OBSERVA ----------------------------------------------------------------

bool commandAbre() {
    const bool mute = isWord("MUDO");
    if (mute) scanToken();
    int n = 0;
    if (!readDescriptorNumber(n)) return false;
    skipComma();
    const std::optional<std::string> name = readText();
    if (!name) {
        reportError(msg("Esperava um nome de arquivo"));
        return false;
    }
    const bool append = isAmpersand();
    if (append) scanToken();
    if (descriptorInUse(n)) {
        setStatus(1);
        reportError(msg("O descritor #") + std::to_string(n) + msg(" já está aberto"));
        return false;
    }
    if (!openFileDescriptor(n, *name, append ? 'A' : 'L')) {
        setStatus(1);
        if (!mute) reportError(msg("Erro na abertura do arquivo ") + *name);
        return true;
    }
    setStatus(0);
    return true;
}

// Closing a descriptor that is not open tells the same as a close that failed: the script
// believed it held something.
bool commandFecha() {
    int n = 0;
    if (!readDescriptorNumber(n)) return false;
    const bool ok = descriptorInUse(n) && closeDescriptor(n);
    setStatus(ok ? 0 : 1);
    if (!ok) reportError("Erro no fechamento do arquivo #" + std::to_string(n));
    return true;
}

bool commandCheca() { return storeInVariable(ScriptValue::integer(currentSlot().ioStatus)); }

bool commandObserva() {
    bool waiting = false;
    if (isWord("TECLADO")) {
        scanToken();
        waiting = console::keyPressed();
    } else {
        int n = 0;
        if (!readDescriptorNumber(n)) return false;
        setStatus(descriptorInUse(n) ? 0 : 1);
        waiting = descriptorDataReady(n);
    }
    skipComma();
    return storeInVariable(ScriptValue::integer(waiting ? 1 : 0));
}

// --- BUSCA ---------------------------------------------------------------------------------------

// BUSCA [DIR] pattern variable starts a search: the variable receives the first name (the
// name alone, without the pattern's folder) that matches in the pattern's folder (the current
// folder when the pattern names none), plain files or, with DIR, folders, in name order.
// BUSCA PROXIMO variable gives the next one. When there is no more, the variable receives the
// empty text and the status is 1; a name found sets it to 0.
bool commandBusca() {
    const bool proximo = isWord("PROXIMO");
    if (proximo) {
        scanToken();
        if (!searchActive() || tok().kind() != TK_IDENT || isWord("DIR")) {
            reportError(msg("Uso indevido do modificador PRÓXIMO"));
            return false;
        }
    } else {
        const bool folders = isWord("DIR");
        if (folders) scanToken();
        const std::optional<std::string> pattern = readText();
        if (!pattern) {
            reportError(msg("Esperava cadeia com padrão de busca"));
            return false;
        }
        skipComma();
        startSearch(*pattern, folders);
    }
    const std::optional<std::string> found = nextMatch();
    setStatus(found ? 0 : 1);
    return storeInVariable(ScriptValue::string(found.value_or("")));
}

// --- DIR, REMOVE, RENOMEIA, REPLICA --------------------------------------------------------------

bool commandDir() {
    enum { make, remove, change } action;
    if (isWord("CRIA"))
        action = make;
    else if (isWord("REMOVE"))
        action = remove;
    else if (isWord("TROCA"))
        action = change;
    else {
        reportError("Esperava CRIA, REMOVE ou TROCA");
        return false;
    }
    scanToken();
    const std::optional<std::string> name = readText();
    if (!name) {
        reportError("Esperava um nome");
        return false;
    }
    std::error_code ec;
    bool ok = false;
    if (action == make) {
        ok = fs::create_directory(resolveForWriting(*name), ec) && !ec;
    } else {
        const std::string path = base::resolveExisting(*name);
        if (fs::is_directory(path, ec)) {
            // Only an empty folder goes, and never a file by this command.
            if (action == remove) {
                fs::remove(path, ec);
                ok = !ec;
            } else {
                ok = platform::changeDirectory(path).has_value();
            }
        }
    }
    setStatus(ok ? 0 : 1);
    if (!ok) reportError(msg("Erro no processamento do diretório ") + *name);
    return true;
}

bool commandRemove() {
    const std::optional<std::string> name = readText();
    if (!name) {
        reportError("Esperava um nome de arquivo");
        return false;
    }
    const std::string path = base::resolveExisting(*name);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    const bool ok = !ec && (fs::is_regular_file(st) || fs::is_symlink(st)) && fs::remove(path, ec) && !ec;
    setStatus(ok ? 0 : 1);
    if (!ok) reportError("Erro no apagamento do arquivo " + *name);
    return true;
}

// An existing file under the new name is kept: renaming over it would lose it without a word.
bool commandRenomeia() {
    const std::optional<std::string> from = readText();
    skipComma();
    const std::optional<std::string> to = from ? readText() : std::nullopt;
    if (!from || !to) {
        reportError("Esperava dois nomes de arquivos para o comando RENOMEIA");
        return false;
    }
    const std::string oldPath = base::resolveExisting(*from);
    std::string newPath = resolveForWriting(*to);
    std::error_code ec;
    bool ok = fs::exists(fs::symlink_status(oldPath, ec));
    if (ok && fs::exists(fs::symlink_status(newPath, ec))) {
        // The new name found the file itself: only its letter case changes, as written.
        ok = fs::equivalent(oldPath, newPath, ec) && !ec;
        newPath = base::joinPath(base::parentPath(newPath), base::fileName(base::toSystemPath(*to)));
    }
    if (ok) ok = platform::moveFile(oldPath, newPath).has_value();
    setStatus(ok ? 0 : 1);
    return true;
}

bool commandReplica() {
    const std::optional<std::string> from = readText();
    skipComma();
    const std::optional<std::string> to = from ? readText() : std::nullopt;
    if (!from || !to) {
        reportError("Esperava nomes de arquivos para o comando REPLICA");
        return false;
    }
    const CopyResult result = copyFile(*from, *to);
    setStatus(result == CopyResult::ok ? 0 : 1);
    if (result == CopyResult::readFailed) reportError("Erro na leitura do arquivo " + *from);
    if (result == CopyResult::writeFailed) reportError("Erro na escrita do arquivo " + *to);
    return true;
}

// --- ESPERA --------------------------------------------------------------------------------------

// Other programs' windows cannot be seen from here; the console's own title is the one window
// a script can wait for.
bool windowTitled(const std::string& text) {
    return base::upperCaseText(console::windowTitle()).find(base::upperCaseText(text)) != std::string::npos;
}

bool commandEspera() {
    const ScriptValue count = atLineEnd() ? ScriptValue() : toInteger(evalExpression(1));
    if (!count.isInteger()) {
        reportError(msg("Esperava o número de segundos"));
        return false;
    }
    const int64_t n = count.integerValue();
    if (isWord("MS")) {
        scanToken();
        waitMs(n);
        setStatus(0);
        return true;
    }
    if (atLineEnd()) {
        waitMs(n * 1000);
        setStatus(0);
        return true;
    }
    ScriptValue title = evalExpression(1);
    if (!title.isString()) {
        reportError("Esperava o nome da janela");
        return false;
    }
    // Under the virtual clock the whole time passes in one jump, with one look before and one
    // after it.
    const bool stepped = !base::clock().isVirtual();
    for (int64_t left = n * 1000;;) {
        if (windowTitled(title.text())) {
            setStatus(0);
            return true;
        }
        if (left <= 0) break;
        const int64_t step = stepped ? std::min<int64_t>(left, kWaitStepMs) : left;
        waitMs(step);
        left -= step;
    }
    setStatus(1);
    return true;
}

// --- EXECUTA -------------------------------------------------------------------------------------

// The program, then its parameters split at blanks, double quotes keeping a parameter whole.
struct CommandText {
    std::string program;
    std::vector<std::string> parameters;
};

CommandText splitCommand(std::string_view text) {
    CommandText out;
    text = base::trimBlanks(text);
    if (text.starts_with('"')) {
        const size_t close = text.find('"', 1);
        out.program = std::string(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        text = close == std::string_view::npos ? std::string_view() : text.substr(close + 1);
    } else {
        const size_t blank = text.find(' ');
        out.program = std::string(text.substr(0, blank));
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank);
    }
    std::string word;
    bool quoted = false, any = false;
    for (const char c : base::trimBlanks(text)) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.parameters.push_back(std::move(word));
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) out.parameters.push_back(std::move(word));
    return out;
}

// What the shell would start: a program in the current folder (or at the path given), one
// found along PATH, or, for a document, the program configured for its extension or else the
// desktop's opener.
std::vector<std::string> programArguments(const CommandText& command) {
    std::string path = base::resolveExisting(command.program);
    std::error_code ec;
    const bool here = fs::is_regular_file(path, ec);
    if (here && path.find('/') == std::string::npos) path = "./" + path;
    std::vector<std::string> argv;
    const bool runnable = here && (fs::status(path, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
    if (here && !runnable) {
        const size_t dot = command.program.rfind('.');
        const std::string extension =
            dot == std::string::npos ? std::string() : base::upperCaseText(command.program.substr(dot + 1));
        const std::string opener = extension.empty() ? std::string() : console::readConfig("OUVIRA", "PROG." + extension);
        return {opener.empty() ? std::string("xdg-open") : base::toSystemPath(opener), path};
    }
    argv.push_back(here ? path : base::toUtf8(command.program));
    for (const std::string& p : command.parameters) argv.push_back(base::toUtf8(p));
    return argv;
}

// The pause that lets the user's attention come back from the other program.
int returnPauseMs() {
    const std::string text(base::trimBlanks(console::readConfig("OUVIRA", "TEMPOESPERAPROGVOLTAR")));
    const std::optional<int32_t> ms = parseIntegerText(text);
    return ms && *ms >= 0 && *ms <= 1000 ? *ms : 1000;
}

// A program waited for: when the wait is cut short (Ctrl+F12, the line budget) it lives on by
// itself.
class WaitedProcess {
public:
    explicit WaitedProcess(int pid) : m_pid(pid) {}
    WaitedProcess(const WaitedProcess&) = delete;
    WaitedProcess& operator=(const WaitedProcess&) = delete;
    ~WaitedProcess() {
        if (!m_ended) platform::releaseProcess(m_pid);
    }
    void waitForEnd() {
        // With the real clock the console's delay is the wait; with the virtual clock time
        // passes at once, so the real wait is the child's own.
        const int realMs = base::clock().isVirtual() ? kWaitStepMs : 0;
        while (!platform::waitForProcess(m_pid, realMs)) {
            console::delayMs(kWaitStepMs);
            pollWaitStep();
        }
        m_ended = true;
    }

private:
    int m_pid;
    bool m_ended = false;
};

bool commandExecuta() {
    const std::optional<std::string> text = readText();
    const CommandText command = text ? splitCommand(*text) : CommandText{};
    if (command.program.empty()) {
        reportError("Esperava um comando");
        return false;
    }
    const bool detached = isAmpersand();
    if (detached) scanToken();
    console::waitWhileSpeaking();
    const std::vector<std::string> argv = programArguments(command);
    const std::optional<int> pid = platform::launchProcess(argv);
    if (!pid) return false;
    if (detached) {
        platform::releaseProcess(*pid);
        return true;
    }
    WaitedProcess(*pid).waitForEnd();
    waitMs(returnPauseMs());
    return true;
}

constexpr CommandBinding kCommands[] = {
    {"ABRE", commandAbre},         {"BUSCA", commandBusca},     {"CHECA", commandCheca},
    {"DIR", commandDir},           {"ESPERA", commandEspera},   {"EXECUTA", commandExecuta},
    {"FECHA", commandFecha},       {"OBSERVA", commandObserva}, {"REMOVE", commandRemove},
    {"RENOMEIA", commandRenomeia}, {"REPLICA", commandReplica},
};

}  // namespace

std::span<const CommandBinding> fileCommands() { return kCommands; }

}  // namespace script
