/*
 * Keeps loaded scripts in a fixed table of slots and runs the one-time structure check that must
 * pass before a script runs. Loading resolves a file name to its real path, so a file already held
 * reuses its slot, then splits the text into lines stored from index 1 up. checkScript saves the
 * shared lexer and interpreter state, runs a Checker pass that keeps a stack of open blocks, and
 * restores that state afterwards. Each checked line gets its command, enclosing function, jump and
 * next line, and IMPORTA loads and checks other scripts recursively, with the `checking()` stack
 * catching cycles.
 */
#include "script/compile.h"

#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "script/errors.h"
#include "script/expr.h"
#include "script/interp.h"

namespace script {

namespace {

std::array<ScriptSlot, kSlots>& slots() { return g_slots; }

// Messages carry accents: our sources are UTF-8, the program's texts code page 1252.
std::string msg(std::string_view utf8) { return base::cp1252(utf8); }

std::string foldedTrim(std::string_view text) { return foldName(base::trimBlanks(text)); }

// The real file behind a name written in a script, so that one file is one slot however it
// is spelled ("a.pro" and "A.PRO" name one file when only one exists; two files that differ
// only in case stay two).
std::string realPathOf(std::string_view fileName) {
    // If weakly_canonical fails, the absolute, lexically normalised path is used instead, so a
    // name still yields a key.
    std::error_code ec;
    const std::filesystem::path resolved = base::resolveExisting(fileName);
    std::filesystem::path full = std::filesystem::weakly_canonical(resolved, ec);
    if (ec) full = std::filesystem::absolute(resolved, ec).lexically_normal();
    return full.string();
}

void fillSlot(ScriptSlot& s, std::string path, std::string_view name, std::vector<ScriptLine> lines) {
    s = ScriptSlot{};
    s.free = false;
    s.path = std::move(path);
    s.name = base::upperCaseText(name);
    s.lines.resize(1);
    for (auto& line : lines) s.lines.push_back(std::move(line));
    s.count = static_cast<int32_t>(s.lines.size() - 1);
    s.currentLine = 1;
}

// Slot 0 is the interactive slot, so the search starts at 1. Returns -1 when slots 1 to 127 are
// all taken.
int firstFreeSlot() {
    for (int i = 1; i < kSlots; ++i)
        if (slots()[i].free) return i;
    return -1;
}

// The suffix check ignores case, and names shorter than four characters never match.
bool endsWithCmd(std::string_view name) {
    return name.size() >= 4 && base::upperCaseText(name.substr(name.size() - 4)) == ".CMD";
}

// Paths are compared as exact strings, so two files whose names differ only in case keep separate
// slots.
int slotHolding(const std::string& path) {
    for (int i = 1; i < kSlots; ++i)
        if (!slots()[i].free && slots()[i].path == path) return i;
    return -1;
}

// A file's slot is named in messages by the last part of the name as the script wrote it.
void fillFileSlot(int index, const std::string& path, std::string_view fileName, std::string_view text) {
    // Backslashes become slashes so both separators end the directory part. For example,
    // "dir\x.pro" gives "x.pro", which fillSlot then upper-cases.
    std::string name(fileName);
    for (char& c : name)
        if (c == '\\') c = '/';
    const size_t slash = name.rfind('/');
    fillSlot(slot(index), path, slash == std::string::npos ? name : name.substr(slash + 1),
             splitScriptLines(text, endsWithCmd(fileName)));
}

}  // namespace

// Every slot keeps its line 0 (the interactive line, or CMD's line) from the start.
std::array<ScriptSlot, kSlots> g_slots = [] {
    // Static initialisation gives each slot a one-element lines vector; fillSlot and unloadScript
    // restore that same shape.
    std::array<ScriptSlot, kSlots> t;
    for (auto& s : t) s.lines.resize(1);
    return t;
}();

// Continuation lines are still pushed as lines of their own, so vector positions match the file's
// line numbers. For example, "A\n&B\n&C" gives "A B C" (physicalLines 3), "&B" and "&C". A "&"
// line before any ordinary line is kept unchanged and joins nothing.
std::vector<ScriptLine> splitScriptLines(std::string_view text, bool cmdFile) {
    std::vector<ScriptLine> lines;
    int receiver = -1;  // the last line that was not a continuation
    std::string previousFolded;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string raw(text.substr(pos, end - pos));
        // A final "\n" ends the loop without adding an empty last line.
        pos = end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // The single blank makes raw.front() valid below and keeps the line in the count.
        if (raw.empty()) raw = " ";

        const std::string folded = foldedTrim(raw);
        // ".CMD" files wrote "SENÃO" and its "SE" on two lines: the second continues the first.
        if (cmdFile && folded.starts_with("SE ") && previousFolded.starts_with("SENAO")) raw.insert(0, "&");
        previousFolded = folded;

        ScriptLine line;
        if (raw.front() == '&' && receiver >= 0) {
            const std::string_view rest = base::trimBlanks(std::string_view(raw).substr(1));
            ScriptLine& target = lines[static_cast<size_t>(receiver)];
            // A continuation with nothing after "&" adds no text but is still counted in
            // physicalLines.
            if (!rest.empty()) target.text.append(" ").append(rest);
            ++target.physicalLines;
        } else if (raw.front() != '&') {
            receiver = static_cast<int>(lines.size());
        }
        line.text = std::move(raw);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Unlike findOrLoadScript, the name is used as given and never resolved, and duplicates are not
// looked for. Each call takes a new slot.
int loadScriptText(std::string_view name, std::string_view text) {
    const int index = firstFreeSlot();
    if (index < 0) return -1;
    fillSlot(slot(index), std::string(name), base::fileName(std::string(name)),
             splitScriptLines(base::decodeText(text).text, endsWithCmd(name)));
    return index;
}

// The path is resolved before any slot is searched, so spellings that resolve alike share one
// slot. Nothing is read when the file is already loaded.
int findOrLoadScript(std::string_view fileName, std::error_code* why) {
    const std::string path = realPathOf(fileName);
    if (const int loaded = slotHolding(path); loaded >= 0) return loaded;
    const int index = firstFreeSlot();
    if (index < 0) {
        if (why) *why = std::make_error_code(std::errc::too_many_files_open);
        return -1;
    }
    auto text = base::readTextFile(path);
    if (!text) {
        if (why) *why = text.error();
        return -1;
    }
    fillFileSlot(index, path, fileName, text->text);
    return index;
}

// Nothing is read from disk. The slot takes the resolved path so a later findOrLoadScript of the
// same name finds this text.
int loadScriptAs(std::string_view fileName, std::string_view text) {
    const std::string path = realPathOf(fileName);
    if (slotHolding(path) >= 0) return -1;
    const int index = firstFreeSlot();
    if (index < 0) return -1;
    fillFileSlot(index, path, fileName, base::decodeText(text).text);
    return index;
}

void unloadScript(int index) {
    if (index < 0 || index >= kSlots) return;
    removeScriptSymbols(index);
    ScriptSlot& s = slot(index);
    s = ScriptSlot{};
    s.lines.resize(1);
}

// --- the structure check -------------------------------------------------------------------

namespace {

enum BlockKind { B_IF = 2, B_ELSE = 4, B_ELSE_IF = 5, B_FUNCTION = 6, B_LOOP = 7 };

// One open block on the check's stack. `line` is the line that opened it and is the target that
// FIM writes back to.
struct Block {
    int kind;
    std::string name;  // as messages show it
    int32_t line;
};

// Slots whose check is under way: an IMPORTA that leads back to one of them is a cycle.
std::vector<int>& checking() {
    static std::vector<int> v;
    return v;
}

// The static entry has SK_IF_ONE_LINE as its kind. Its routine is copied from SE's entry on the
// first call that finds SE; until then it stays empty and the lookup is tried again on each call.
SymtbEntry* oneLineIfEntry() {
    static SymtbEntry entry = [] {
        SymtbEntry e;
        e.name = "SE";
        e.kind = SK_IF_ONE_LINE;
        return e;
    }();
    // The routine is the same as SE's, which tells the two forms apart by this entry.
    if (!entry.command)
        if (SymtbEntry* se = findCommand("SE")) entry.command = se->command;
    return &entry;
}

// A single forward pass over one slot. m_blocks holds the open blocks in nesting order, and
// m_function is the function whose body is being read, if any.
class Checker {
public:
    Checker(int index) : m_index(index), m_slot(slot(index)) {}

    // currentLine is set before each line so reported errors name it. An unclosed block is
    // reported by its innermost entry, at the last line.
    bool run() {
        for (int32_t i = 1; i <= m_slot.count; ++i) {
            m_slot.currentLine = i;
            if (!checkLine(i)) return false;
        }
        if (!m_blocks.empty()) {
            m_slot.currentLine = m_slot.count;
            const Block& open = m_blocks.back();
            reportError(msg("Faltou finalizar o comando ") + open.name + msg(", iniciado na linha ") +
                        std::to_string(open.line));
            return false;
        }
        return true;
    }

private:
    ScriptLine& line(int32_t i) { return m_slot.lines[static_cast<size_t>(i)]; }

    bool fail(std::string_view utf8Message) {
        reportError(msg(utf8Message));
        return false;
    }

    bool push(int kind, std::string name, int32_t at) {
        if (m_blocks.size() >= static_cast<size_t>(kMaxOpenBlocks)) {
            reportError("Mais de " + std::to_string(kMaxOpenBlocks) + " comandos aninhados!");
            return false;
        }
        m_blocks.push_back({kind, std::move(name), at});
        return true;
    }

    // Searches from the top, skipping SE and SENÃO blocks, so a break inside an SE inside a loop
    // still targets that loop.
    const Block* innermostLoop() const {
        for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
            if (it->kind == B_LOOP) return &*it;
        return nullptr;
    }

    // The default `next` is the following line; endLine may later overwrite it for lines that end
    // an SE branch. Lines whose first word is no command pass unchecked.
    bool checkLine(int32_t i) {
        ScriptLine& L = line(i);
        setLine(i, L.text, L.scanned());
        L.function = m_function;
        L.next = i + 1;
        TokenKind kind = scanToken();
        if (kind == TK_EOL) return true;
        if (kind == TK_LABEL) {
            // A label is defined in the current function's scope; an optional colon after it is
            // skipped before the command word.
            const std::string name = tokenRec().value();
            if (!defineLabel(m_index, m_function, name, i)) {
                reportError(msg("Rótulo \"") + tokenRec().text() + msg("\" desconsiderado"));
                return false;
            }
            kind = scanToken();
            if (kind == TK_COLON) kind = scanToken();
        }
        if (kind != TK_IDENT) return true;
        SymtbEntry* command = findCommand(tokenRec().value());
        if (!command) return true;
        L.command = command;
        const std::string word = command->name;
        switch (command->kind) {
            case SK_COMMAND: return simpleCommand(word);
            case SK_IF: return ifLine(L);
            case SK_ELSE: return elseLine(i);
            case SK_FUNCTION_WORD: return functionLine(L, i);
            case SK_LOOP: return push(B_LOOP, word, i);
            case SK_BREAK:
            case SK_CONTINUE: return breakLine(L, word);
            case SK_END: return endLine(L, i);
            default: return true;
        }
    }

    // Inside a function the function's own block is on the stack, so any size above 1 means LOCAL
    // sits inside a nested block.
    bool simpleCommand(const std::string& word) {
        if (word == "LOCAL") {
            if (!m_function) return fail("O comando LOCAL só é válido no corpo de uma função");
            if (m_blocks.size() > 1) return fail("O comando LOCAL não pode estar no corpo de um comando iterativo");
        } else if (word == "IMPORTA") {
            if (m_function) return fail("O comando IMPORTA não pode estar no corpo de uma função");
            if (m_blocks.size() > 1) return fail("O comando IMPORTA não pode estar no corpo de um comando iterativo");
            importModule();
        }
        return true;
    }

    bool breakLine(ScriptLine& L, const std::string& word) {
        const Block* loop = innermostLoop();
        if (!loop) {
            reportError("Comando " + word + msg(" fora de um comando iterativo"));
            return false;
        }
        // BREAK and CONTINUE jump to the line that opened the innermost loop.
        L.jump = loop->line;
        return true;
    }

    // With nothing after the condition (and optional ENTAO), this opens a block SE. Otherwise the
    // line becomes a one-line SE: its command is swapped for oneLineIfEntry, and only a simple
    // command, a break or continue, or a non-command statement may follow.
    bool ifLine(ScriptLine& L) {
        scanToken();
        skipExpression();
        if (isWord("ENTAO")) scanToken();
        if (tokenRec().kind() == TK_EOL) return push(B_IF, "SE", tokenRec().lineNumber);
        L.command = oneLineIfEntry();
        if (tokenRec().kind() != TK_IDENT)
            return fail("Esperava um comando simples na mesma linha do comando SE");
        SymtbEntry* then = findCommand(tokenRec().value());
        if (!then) return true;
        if (then->name == "LOCAL") return fail("O comando LOCAL não pode aparecer na mesma linha do comando SE");
        if (then->name == "IMPORTA") return fail("O comando IMPORTA não pode aparecer na mesma linha do comando SE");
        if (then->kind == SK_COMMAND) return true;
        if (then->kind == SK_BREAK || then->kind == SK_CONTINUE) return breakLine(L, then->name);
        return fail("Esperava um comando simples na mesma linha do comando SE");
    }

    // SENÃO is accepted only directly above an SE or SENÃO SE, and it is pushed on top of that
    // block rather than replacing it. "SENÃO SE" changes the new block's kind and must end its
    // line.
    bool elseLine(int32_t i) {
        if (m_blocks.empty() || (m_blocks.back().kind != B_IF && m_blocks.back().kind != B_ELSE_IF))
            return fail("Comando SENÃO sobrando");
        if (!push(B_ELSE, msg("SENÃO"), i)) return false;
        scanToken();
        if (isWord("SE")) {
            scanToken();
            skipExpression();
            if (isWord("ENTAO")) scanToken();
            if (tokenRec().kind() != TK_EOL) return fail("O comando SE de uma linha não é permitido após SENÃO");
            m_blocks.back().kind = B_ELSE_IF;
            m_blocks.back().name = msg("SENÃO SE");
            return true;
        }
        return tokenRec().kind() == TK_EOL;
    }

    // Functions are allowed only at top level, with a name that is unused or undefined. data3
    // counts the identifiers inside the parentheses, so "FUNCAO F(A, B)" gives 2.
    bool functionLine(ScriptLine& L, int32_t i) {
        if (m_function || !m_blocks.empty())
            return fail("Funções não podem estar aninhadas em comandos ou em outras funções");
        if (scanToken() != TK_IDENT) return fail("Esperava o nome da função");
        const std::string name = tokenRec().value();
        SymtbEntry* existing = lookupSymbol(m_index, nullptr, name, false);
        if (existing && existing->kind != SK_UNDEFINED) {
            reportError("\"" + tokenRec().text() + msg("\" já é um identificador de ") +
                        symbolKindWord(existing->kind) + msg("; não pode ser nome de função"));
            return false;
        }
        SymtbEntry* function = existing ? existing : lookupSymbol(m_index, nullptr, name, true);
        if (!function) return false;
        function->kind = SK_USER_FUNCTION;
        function->line = i;
        function->data3 = 0;
        function->data4 = 0;
        if (scanToken() == TK_OPEN_PAREN) {
            for (TokenKind k = scanToken(); k != TK_EOL && k != TK_COLON && k != TK_CLOSE_PAREN; k = scanToken())
                if (k == TK_IDENT) ++function->data3;
        }
        L.function = function;
        m_function = function;
        return push(B_FUNCTION, "FUNCAO", i);
    }

    // Every word FIM accepts must match the kind of the block on top of the stack.
    bool endLine(ScriptLine& L, int32_t i) {
        if (m_blocks.empty()) return fail("Comando FIM sobrando");
        scanToken();
        const std::string word = tokenRec().kind() == TK_IDENT ? tokenRec().value() : std::string();
        if (word != "SE" && word != "FUNCAO" && word != "ENQUANTO" && word != "PARA" && word != "REPETE")
            return fail("Esperava o complemento do comando FIM");
        auto mismatch = [&] {
            const Block& open = m_blocks.back();
            reportError("Comando FIM " + word + msg(" não corresponde ao comando ") + open.name + " na linha " +
                        std::to_string(open.line));
            return false;
        };
        if (word == "SE") {
            int32_t target = i;
            while (!m_blocks.empty() && (m_blocks.back().kind == B_ELSE || m_blocks.back().kind == B_ELSE_IF)) {
                const int32_t at = m_blocks.back().line;
                line(at).jump = target;
                // A branch that runs to its end leaves the whole SE.
                if (at > 1) line(at - 1).next = i;
                target = at;
                m_blocks.pop_back();
            }
            if (m_blocks.empty()) return fail("Comando FIM sobrando");
            if (m_blocks.back().kind != B_IF) return mismatch();
            line(m_blocks.back().line).jump = target;
            m_blocks.pop_back();
            L.jump = i + 1;
            return true;
        }
        if (word == "FUNCAO") {
            if (m_blocks.back().kind != B_FUNCTION) return mismatch();
            line(m_blocks.back().line).jump = i;
            // Reaching FIM FUNCAO returns from the function.
            L.command = findCommand("RETORNA");
            if (m_function) m_function->data2 = i;
            m_blocks.pop_back();
            m_function = nullptr;
            return true;
        }
        // A loop closes only with its own word: FIM PARA closes PARA. The head jumps to its FIM,
        // and the FIM jumps back to the head.
        if (m_blocks.back().kind != B_LOOP || m_blocks.back().name != word) return mismatch();
        L.jump = m_blocks.back().line;
        line(m_blocks.back().line).jump = i;
        m_blocks.pop_back();
        return true;
    }

    // IMPORTA <module> <file>: the file is loaded and checked now; its failures are reported
    // but do not stop this script's check.
    void importModule() {
        // The rest of the IMPORTA line is skipped. A file already held in a slot is reused, and
        // the check is skipped when that slot has passed it.
        if (scanToken() == TK_EOL) return;
        const std::string module = tokenRec().value();
        const TokenKind fileKind = scanToken();
        const std::string file = fileKind == TK_STRING ? tokenRec().value() : tokenRec().value();
        skipLine();
        const int imported = findOrLoadScript(file);
        if (imported < 0) {
            reportError("Erro na leitura do script \"" + file + "\"");
            return;
        }
        for (int under : checking())
            if (under == imported) {
                // A script that imports itself, directly or round a cycle, would be checked
                // for ever.
                reportError(msg("Importação circular do script \"") + file + "\"");
                return;
            }
        if (!checkScript(imported)) {
            reportError(msg("O script \"") + file + msg("\" apresenta erros sintáticos"));
            return;
        }
        // The module symbol is created only after a successful check. Its data2 holds the imported
        // slot's index.
        if (SymtbEntry* entry = lookupSymbol(m_index, nullptr, module, true)) {
            entry->kind = SK_MODULE;
            entry->data2 = imported;
        }
    }

    int m_index;
    ScriptSlot& m_slot;
    SymtbEntry* m_function = nullptr;
    std::vector<Block> m_blocks;
};

}  // namespace

// A slot that passed the check returns at once, while a failed one is checked again on the next
// call. State is saved because the check shares the lexer and interpreter state with a running
// script, and with an outer check during IMPORTA.
bool checkScript(int index) {
    if (index < 0 || index >= kSlots) return false;
    ScriptSlot& s = slot(index);
    if (s.checked) return true;

    const TokenRec savedToken = tokenRec();
    InterpState& state = interp();
    const bool savedOutput = state.errorOutput, savedCheck = state.checkMode;
    const int32_t savedSlot = state.currentSlot;
    SymtbEntry* const savedFunction = state.currentFunction;
    state.errorOutput = true;
    state.checkMode = true;
    state.currentSlot = index;
    state.currentFunction = nullptr;
    checking().push_back(index);

    const bool ok = Checker(index).run();
    if (ok) s.checked = true;

    checking().pop_back();
    state.currentSlot = savedSlot;
    state.currentFunction = savedFunction;
    state.errorOutput = savedOutput;
    state.checkMode = savedCheck;
    tokenRec() = savedToken;
    return ok;
}

}  // namespace script
