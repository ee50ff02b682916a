#include "script/ovscript.h"

#include <new>

#include "base/text.h"
#include "script/expr.h"
#include "script/interp.h"
#include "script/lex.h"
#include "script/screen.h"

namespace script {

namespace {

constexpr const char* kReadError = "Erro na leitura do script";

// The interpreter as it stood before a run, put back when an abort unwinds through it.
struct SavedState {
    int32_t slot, frameBase, stackPointer;
    SymtbEntry* function;
    bool errorOutput;
    int depth;
    TokenRec token;

    SavedState() {
        InterpState& s = interp();
        slot = s.currentSlot;
        frameBase = s.frameBase;
        stackPointer = s.stackPointer;
        function = s.currentFunction;
        errorOutput = s.errorOutput;
        depth = expressionDepth();
        token = tokenRec();
    }
    void restore() const {
        InterpState& s = interp();
        while (s.stackPointer > stackPointer) s.stack[static_cast<size_t>(s.stackPointer--)] = CallStackEntry{};
        s.currentSlot = slot;
        s.frameBase = frameBase;
        s.currentFunction = function;
        s.errorOutput = errorOutput;
        s.checkMode = false;
        expressionDepth() = depth;
        tokenRec() = token;
    }
};

bool interactive(std::string_view text) {
    ScriptSlot& s = slot(0);
    s.free = false;
    ScriptLine& line = s.lines[0];
    line.text = text.empty() ? std::string(" ") : std::string(text);
    line.tokens.reset();
    line.command = nullptr;
    line.statement = false;
    interp().currentSlot = 0;
    return executeLine(0, 0);
}

}  // namespace

void scriptReset() { resetInterpreter(); }

RunResult runLoadedSlot(int index, std::string_view label, bool unloadAfter, RemoteCallback routine) {
    RunResult r;
    r.message = kReadError;
    if (index < 0) return r;
    ScriptSlot& s = slot(index);
    auto finish = [&](RunResult result) {
        if (unloadAfter) unloadScript(index);
        return result;
    };
    if (!checkScript(index)) {
        r.code = RUN_BAD_SCRIPT;
        r.line = s.currentLine;
        r.message = s.currentLine >= 1 && s.currentLine <= s.count ? s.lines[static_cast<size_t>(s.currentLine)].text
                                                                   : std::string();
        return finish(r);
    }
    int32_t start = 1;
    if (!label.empty()) {
        start = labelLine(index, nullptr, label);
        if (start <= 0) {
            r.code = RUN_NO_LABEL;
            return finish(r);
        }
    }
    s.remote = std::move(routine);
    const SavedState saved;
    bool ok;
    try {
        ok = runScript(index, start);
    } catch (const ScriptAbort& abort) {
        saved.restore();
        ok = false;
        if (!s.terminated) printLine(abort.message);
    } catch (const std::bad_alloc&) {
        // A script that asks for more memory than there is ends; the program goes on.
        saved.restore();
        ok = false;
        printLine(base::cp1252("Memória insuficiente"));
    }
    interp().currentSlot = saved.slot;
    s.remote = nullptr;
    r.code = ok ? RUN_OK : RUN_FAILED;
    r.line = s.currentLine;
    r.message = s.currentLine >= 1 && s.currentLine <= s.count ? s.lines[static_cast<size_t>(s.currentLine)].text
                                                               : std::string();
    return finish(r);
}

RunResult runScriptFile(std::string_view fileName, std::string_view label) {
    return runLoadedSlot(findOrLoadScript(fileName), label, false, nullptr);
}

RunResult runScriptWithCallback(std::string_view fileName, RemoteCallback routine) {
    return runLoadedSlot(findOrLoadScript(fileName), {}, false, std::move(routine));
}

bool executeInteractiveLine(std::string_view text) {
    const SavedState saved;
    try {
        return interactive(text);
    } catch (const ScriptAbort& abort) {
        saved.restore();
        printLine(abort.message);
        return false;
    }
}

std::string getScriptVariable(std::string_view name) {
    // A host routine reads variables while the script that called it is still running: the
    // reading line must leave that script's slot and token as they were.
    const SavedState saved;
    InterpState& st = interp();
    st.errorOutput = false;
    // A variable never set fails the line and leaves "$_" as the last read left it: that
    // would hand back someone else's value.
    const bool read = executeInteractiveLine("$_ := $" + std::string(name));
    saved.restore();
    if (!read) return {};
    SymtbEntry* result = lookupSymbol(0, nullptr, "$_", false);
    if (!result || result->kind != SK_VARIABLE) return {};
    const ScriptValue& v = result->variable().value;
    return v.isInvalid() || v.isUndefined() ? std::string() : toText(v);
}

void setScriptVariable(std::string_view name, std::string_view value) {
    // The value is stored as the string it is. Writing it into a line of script text, as a
    // literal between quotes, would let a quote typed by a player end the literal and run the
    // rest as script; only the quotes that such a literal would have taken off still go.
    std::string_view text = value;
    if (text.starts_with('"')) text.remove_prefix(1);
    if (text.ends_with('"')) text.remove_suffix(1);
    const std::string folded = foldName("$" + std::string(name));
    SymtbEntry* entry = lookupSymbol(0, nullptr, folded, true);
    if (!entry) return;
    if (entry->kind == SK_UNDEFINED) entry->kind = SK_VARIABLE;
    if (entry->kind != SK_VARIABLE) return;
    VariableCell& cell = entry->variable();
    if (cell.iterator >= 0) {
        InterpState& st = interp();
        const int32_t slotBefore = st.currentSlot;
        st.currentSlot = 0;
        printScriptError(0, "Tentativa de modificar o iterador " + entry->name);
        st.currentSlot = slotBefore;
        return;
    }
    cell.value = ScriptValue::string(std::string(text));
}

}  // namespace script
