#include "script/script_check.h"

#include <array>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "platform/files.h"
#include "script/command.h"
#include "script/compile.h"
#include "script/errors.h"
#include "script/expr.h"
#include "script/interp.h"
#include "script/lex.h"
#include "script/native.h"
#include "script/symbol_table.h"

namespace script {

namespace {

// One piece of the interpreter's state moved to the heap for the length of a check, with a
// fresh value in its place; it is moved back at the end, so the containers inside it (a
// script's lines, the stack's values) come back at their old addresses.
template <typename T>
class SetAside {
public:
    SetAside(T& live, std::unique_ptr<T> fresh) : m_live(live), m_saved(std::make_unique<T>()) {
        *m_saved = std::move(live);
        live = std::move(*fresh);
    }
    ~SetAside() { m_live = std::move(*m_saved); }
    SetAside(const SetAside&) = delete;
    SetAside& operator=(const SetAside&) = delete;

private:
    T& m_live;
    std::unique_ptr<T> m_saved;
};

using Slots = std::array<ScriptSlot, kSlots>;

std::unique_ptr<Slots> freeSlots() {
    auto slots = std::make_unique<Slots>();
    // Every slot keeps its line 0 (the interactive line) from the start.
    for (ScriptSlot& s : *slots) s.lines.resize(1);
    return slots;
}

// The caller's interpreter set aside, and a fresh one in its place for the length of a check:
// no script loaded, the built-ins alone in the symbol table, the messages going to `sink`.
// Unlike a reset it leaves alone what the check never touches (open files, TEMPO's count).
class FreshInterpreter {
public:
    explicit FreshInterpreter(ErrorSink sink)
        : m_state(interp(), std::make_unique<InterpState>()),
          m_slots(g_slots, freeSlots()),
          m_scanner(tokenRec(), std::make_unique<TokenRec>()),
          m_depth(expressionDepth(), std::make_unique<int>(0)) {
        registerCommands();
        registerNativeEntries();
        m_sink = setErrorSink(std::move(sink));
    }
    ~FreshInterpreter() { setErrorSink(std::move(m_sink)); }
    FreshInterpreter(const FreshInterpreter&) = delete;
    FreshInterpreter& operator=(const FreshInterpreter&) = delete;

private:
    SetAside<InterpState> m_state;
    SetAside<Slots> m_slots;
    SetAside<TokenRec> m_scanner;
    SetAside<int> m_depth;
    SymbolTableSetAside m_symbols;
    ErrorSink m_sink;
};

// What the check reports, gathered with the script and line it belongs to.
ErrorSink gatherInto(std::vector<ScriptFinding>& findings) {
    return [&findings](int line, std::string_view message, MessageOrigin origin) {
        // The check reads some expressions with the error output off and means their messages
        // unsaid; the scanner's messages are said even then.
        if (origin == MessageOrigin::Language && !interp().errorOutput) return;
        const ScriptSlot& s = slot(interp().currentSlot);
        // Messages without a line of their own belong to the line being checked.
        if (line <= 0) line = s.currentLine;
        findings.push_back({s.name, line, std::string(message)});
    };
}

// Loads the program into the fresh interpreter (its slot, or -1 and why not) and checks it.
template <typename Load>
base::Expected<std::vector<ScriptFinding>, std::error_code> checkProgram(const std::string& systemPath, Load load) {
    std::error_code why;
    const std::filesystem::path full = std::filesystem::absolute(systemPath, why);
    if (why) return base::unexpected(why);
    std::vector<ScriptFinding> findings;
    try {
        // Scripts name the files they import relative to the current folder, which in play is
        // the game's folder.
        const platform::FolderScope folder(full.parent_path().string());
        if (folder.error()) return base::unexpected(folder.error());
        const FreshInterpreter fresh(gatherInto(findings));
        const int index = load(base::fromSystemPath(full.filename().string()), why);
        if (index < 0) return base::unexpected(why);
        if (!checkScript(index) && findings.empty()) {
            // A few faults stop the check without a message of their own (a word after SENÃO
            // that is not SE): the line still has to be named.
            const ScriptSlot& s = slot(index);
            const int line = s.currentLine;
            const std::string text =
                line >= 1 && line <= s.count ? std::string(base::trimBlanks(s.lines[size_t(line)].text)) : std::string();
            findings.push_back({s.name, line, base::cp1252("Erro de estrutura em \"") + text + "\""});
        }
    } catch (const std::bad_alloc&) {
        return base::unexpected(std::make_error_code(std::errc::not_enough_memory));
    }
    return findings;
}

}  // namespace

base::Expected<std::vector<ScriptFinding>, std::error_code> checkScriptFile(const std::string& systemPath) {
    return checkProgram(systemPath,
                        [](const std::string& name, std::error_code& why) { return findOrLoadScript(name, &why); });
}

base::Expected<std::vector<ScriptFinding>, std::error_code> checkScriptText(const std::string& systemPath,
                                                                            std::string_view text) {
    return checkProgram(systemPath, [text](const std::string& name, std::error_code& why) {
        const int index = loadScriptAs(name, text);
        if (index < 0) why = std::make_error_code(std::errc::too_many_files_open);
        return index;
    });
}

std::string describeFinding(const ScriptFinding& finding) {
    return "Erro no script " + finding.script + ", linha " + std::to_string(finding.line) + ": " + finding.message;
}

}  // namespace script
