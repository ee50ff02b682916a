/*
 * Runs scripts line by line from the line tables of their slots. Each line is sent to a registered
 * command, to an assignment or call, or, in interactive slot 0, to an expression whose value is
 * printed. Shared state lives in interp(): the current slot and function, the frame base, and one
 * stack that holds call records, arguments and locals. A call pushes its arguments last-first and
 * then a call record, whose index becomes the frame base; parameters sit below it at negative
 * offsets and locals above it at positive ones. The flow commands steer by setting the slot's
 * nextLine from each line's jump links, and runLoop moves currentLine to that value after each
 * executeLine.
 */
#include "script/interp.h"

#include <chrono>
#include <ctime>
#include <string>
#include <utility>

#include "base/clock.h"
#include "base/text.h"
#include "console/console.h"
#include "console/speech.h"
#include "script/command.h"
#include "script/errors.h"
#include "script/expr.h"
#include "script/files.h"
#include "script/lex.h"
#include "script/native.h"
#include "script/screen.h"

namespace script {

namespace {

constexpr uint8_t kCtrlF12 = 105;  // the extended code of Ctrl+F12

std::string msg(std::string_view utf8) { return base::cp1252(utf8); }

const TokenRec& tok() { return tokenRec(); }

// The slot being run; every flow command reads and redirects this one.
ScriptSlot& currentSlot() { return slot(interp().currentSlot); }
ScriptLine& currentLine() {
    ScriptSlot& s = currentSlot();
    return s.lines[static_cast<size_t>(std::clamp(s.currentLine, 0, s.count))];
}

// A failed user function fails the line that called it, even when the expression around the
// call goes on to give a value.
bool g_callFailed = false;

// Ctrl+F12 stops a running script. The keyboard is looked at every few hundred lines: often
// enough for a person, rarely enough for a tight loop to stay fast.
int g_pollCountdown = 0;
// Counts down on every call and looks at the keyboard only on every 256th. pollWaitStep zeroes the
// countdown so that its call looks at once.
void pollInterrupt(int32_t line) {
    if (--g_pollCountdown > 0) return;
    g_pollCountdown = 256;
    if (!console::extendedKeyPending(kCtrlF12)) return;
    // Two reads take the extended key off the input, so neither the script nor a later poll sees
    // it again.
    console::readChar();
    console::readChar();
    // Thrown rather than returned, so it leaves every nested runLoop and function call at once.
    throw ScriptAbort{msg("Execução interrompida na linha ") + std::to_string(line)};
}

// A bound on the lines one run may execute (0: none), for the fuzzer and the playtester.
int64_t g_lineBudget = 0;
// The lines still allowed; setLineBudget fills it from g_lineBudget, and it is not counted while
// the budget is 0.
int64_t g_linesLeft = 0;

// push increments before it stores, so entries start at index 1 and index 0 is never written;
// RETORNA relies on this when it treats record 0 as "no caller".
bool push(const CallStackEntry& entry) {
    InterpState& s = interp();
    if (s.stackPointer >= kStackEntries) {
        reportError(msg("Estouro na pilha de execução"));
        return false;
    }
    s.stack[static_cast<size_t>(++s.stackPointer)] = entry;
    return true;
}

// Where a call or a CHAMA comes back to: the script, function, line and frame running now.
CallStackEntry callRecord() {
    // Both currentLine and nextLine are kept, because callFunction and RETORNA restore both, and
    // the caller then resumes after the calling line exactly as executeLine had planned.
    const InterpState& st = interp();
    CallStackEntry record;
    record.kind = SE_CALL;
    record.slot = st.currentSlot;
    record.function = st.currentFunction;
    record.returnLine = slot(st.currentSlot).currentLine;
    record.nextLine = slot(st.currentSlot).nextLine;
    record.callerFrameBase = st.frameBase;
    return record;
}

// Entries above pointer are reset to default records, so no value or iterator state outlives its
// frame.
void popTo(int32_t pointer) {
    InterpState& s = interp();
    while (s.stackPointer > pointer) s.stack[static_cast<size_t>(s.stackPointer--)] = CallStackEntry{};
}

// Runs lines of the current slot until it ends, stops or fails; with a function, also until
// that function returns.
bool runLoop(SymtbEntry* function) {
    InterpState& st = interp();
    while (true) {
        ScriptSlot& cur = slot(st.currentSlot);
        // A line outside 1..count ends the run normally, as when the script falls off its end.
        // stop is set by TERMINA and by a RETORNA that has no caller.
        if (cur.stop || cur.currentLine > cur.count || cur.currentLine < 1) return true;
        pollInterrupt(cur.currentLine);
        // The budget is charged per executed line; running out aborts the whole run, not just this
        // script.
        if (g_lineBudget > 0 && --g_linesLeft < 0)
            throw ScriptAbort{msg("Limite de linhas executadas excedido na linha ") + std::to_string(cur.currentLine)};
        // A failing line ends this loop at once; its caller decides what follows.
        if (!executeLine(st.currentSlot, cur.currentLine)) return false;
        if (function) {
            ScriptSlot& own = slot(function->script);
            // The returned flag belongs to the function's script, so it is taken only when
            // currentFunction is this loop's own function. A nested call in the same script clears
            // the flag in its own loop before control comes back here.
            if (own.returned && st.currentFunction == function) {
                own.returned = false;
                return true;
            }
        }
        // Fetched again, because the line may have switched the current slot (CHAMA, RETORNA); the
        // advance happens in the slot that is current now.
        ScriptSlot& now = slot(st.currentSlot);
        now.currentLine = now.nextLine;
    }
}

// --- statements without a command word -------------------------------------------------------

bool printable(const ScriptValue& v) { return !v.isInvalid(); }

// The shared tail of the general assignment: it starts with the scanner on the sign and steps past
// it.
bool assignFromHere(AssignTarget& target, const std::string& name) {
    scanToken();
    if (tok().kind() == TK_EOL) {
        reportError(msg("Esperava uma expressão para atribuir a \"") + name + "\"");
        return false;
    }
    ScriptValue value = evalExpression(1);
    // An invalid value leaves the variable untouched; assignTarget is not reached.
    if (value.isInvalid()) {
        reportError(msg("Expressão inválida; a variável \"") + name + msg("\" não foi modificada"));
        return false;
    }
    return assignTarget(target, std::move(value));
}

// "=" counts as well as ":=", so "x = 1" at the start of a line assigns rather than compares.
bool isAssignment() { return tok().kind() == TK_ASSIGN || (tok().kind() == TK_OPERATOR && tok().op() == OP_EQ); }

// "name := expression" to a plain variable: the commonest line of all, taken without the
// general target's selectors and texts. Anything else goes the general way.
bool simpleAssignment(bool& handled) {
    // handled stays false whenever the fast path declines, and in every such case no token has
    // been consumed, so the caller can start over from the mark.
    handled = false;
    const TokenRec& r = tok();
    // The mark is the name token set in executeLine. The current token must be the sign right
    // after it; otherwise the line has selectors or is a call.
    if (!isAssignment() || r.mark < 0 || r.mark >= r.count) return false;
    const ScannedToken& name = r.tokens[r.mark];
    if (name.kind != TK_IDENT) return false;
    SymtbEntry* entry = resolveToken(name);
    // A name that already means a function, command or module is left to the general path, which
    // reports it properly.
    if (entry && entry->kind != SK_VARIABLE && entry->kind != SK_UNDEFINED) return false;
    handled = true;
    InterpState& st = interp();
    if (!entry || entry->kind == SK_UNDEFINED) {
        // A name not yet known is looked up again with creation asked, in the current slot and
        // outside any function.
        entry = lookupSymbol(st.currentSlot, nullptr, name.value, true);
        if (!entry) return false;
        if (entry->kind == SK_UNDEFINED) entry->kind = SK_VARIABLE;
    }
    // Steps past the sign; nothing after it is an error naming the variable.
    if (scanToken() == TK_EOL) {
        reportError(msg("Esperava uma expressão para atribuir a \"") + entry->name + "\"");
        return false;
    }
    ScriptValue value = evalExpression(1);
    if (value.isInvalid()) {
        reportError(msg("Expressão inválida; a variável \"") + entry->name + msg("\" não foi modificada"));
        return false;
    }
    VariableCell* cell = variableCell(entry);
    if (!cell) return false;
    // A PARA iterator's cell holds the whole domain, with its index in iterator; replacing the
    // value would break the loop, so the store is refused.
    if (cell->iterator >= 0) {
        reportError("Tentativa de modificar o iterador " + entry->name);
        return false;
    }
    cell->value = std::move(value);
    return true;
}

// Tried in this order: the fast assignment, a call whose value is dropped, the general target, and
// last, in interactive mode only, an expression whose value is printed.
bool assignmentOrCall() {
    bool handled = false;
    const bool assigned = simpleAssignment(handled);
    if (handled) return assigned;
    // Back to the name token after the fast path's look ahead.
    rescanFromMark();
    InterpState& st = interp();
    const std::string& name = tok().value();
    SymtbEntry* entry = resolveCurrentName();
    if (entry && (entry->kind == SK_USER_FUNCTION || entry->kind == SK_NATIVE)) {
        ScriptValue v = evalExpression(7);
        // Anything left after the call, such as the sign in "f := 1", is reported as using the
        // function's name as a variable.
        if (tok().kind() != TK_EOL) {
            reportError("\"" + name + msg("\" é um identificador de ") + symbolKindWord(entry->kind) +
                        msg(", não pode ser usado como variável"));
            return false;
        }
        if (v.isInvalid()) {
            reportError(msg("Chamada inválida da função ") + name);
            return false;
        }
        // Only interactive mode shows the call's value, and only when it is defined.
        if (st.currentSlot == 0 && !v.isUndefined()) printLine(toText(v));
        return true;
    }
    AssignTarget target;
    if (!parseTarget(target, false)) return false;
    if (isAssignment()) {
        // A name first met here is created only now that the line is known to be an assignment.
        if (!target.variable && !createTarget(target)) return false;
        return assignFromHere(target, target.variable->name);
    }
    // In a script, a name that is neither assigned nor called fails the line; only interactive
    // mode evaluates it and prints it.
    if (st.currentSlot != 0) return false;
    rescanFromMark();
    ScriptValue v = evalExpression(1);
    if (printable(v)) printLine(toText(v));
    return true;
}

// Lines that do not start with a name (a number, a text, a parenthesis): interactive mode prints
// their value, and a script skips them and fails the line.
bool expressionStatement() {
    if (interp().currentSlot != 0) {
        skipLine();
        return false;
    }
    ScriptValue v = evalExpression(1);
    if (printable(v)) printLine(toText(v));
    return true;
}

// --- the flow commands -----------------------------------------------------------------------

ScriptLine& lineOf(int32_t n) { return currentSlot().lines[static_cast<size_t>(n)]; }

bool commandSe() {
    ScriptLine& L = currentLine();
    // One-line form in interactive mode, for a line with no cached command, or when the check
    // marked the SE as SK_IF_ONE_LINE; otherwise the SE opens a block.
    const bool oneLine = interp().currentSlot == 0 || L.command == nullptr || L.command->kind == SK_IF_ONE_LINE;
    const bool condition = truth(evalExpression(1));
    if (isWord("ENTAO")) scanToken();
    if (!oneLine) {
        // A false block SE makes the line linked in L.jump the next line to run, so that line's
        // own command runs too; a plain SENAO there simply lets its branch go on.
        if (!condition) currentSlot().nextLine = L.jump;
        return true;
    }
    if (!condition) {
        // The rest of the line is skipped, so the end-of-line check in executeLine does not
        // complain about the unused command.
        skipLine();
        return true;
    }
    if (tok().kind() == TK_IDENT) {
        SymtbEntry* e = resolveCurrentName();
        // markToken and scanToken repeat executeLine's dispatch, so the command after ENTAO starts
        // from the same scanner state a command line would.
        if (e && (e->kind == SK_COMMAND || e->kind == SK_BREAK || e->kind == SK_CONTINUE)) {
            markToken();
            scanToken();
            return e->command();
        }
        // A name that could be assigned or called is run as a statement, as in "SE x > 1 ENTAO y
        // := 2".
        if (!e || e->kind == SK_UNDEFINED || e->kind == SK_VARIABLE || e->kind == SK_NATIVE ||
            e->kind == SK_USER_FUNCTION || e->kind == SK_MODULE) {
            markToken();
            scanToken();
            return assignmentOrCall();
        }
    }
    reportError(msg("Esperava um comando simples na mesma linha do comando SE"));
    return false;
}

bool commandSenao() {
    // A plain SENAO does nothing itself; the next line is the L.next that executeLine already set.
    if (!isWord("SE")) return true;
    ScriptLine& L = currentLine();
    scanToken();
    const bool condition = truth(evalExpression(1));
    if (isWord("ENTAO")) scanToken();
    if (!condition) currentSlot().nextLine = L.jump;
    return true;
}

bool commandEnquanto() {
    ScriptLine& L = currentLine();
    const bool condition = truth(evalExpression(1));
    if (isWord("FACA")) scanToken();
    // A false condition goes past the loop's closing line; FIM ENQUANTO returns to this line, so
    // the condition is tested before every pass.
    if (!condition) currentSlot().nextLine = lineOf(L.jump).next;
    return true;
}

// The number of elements a PARA domain walks, and the element at an index.
int64_t domainLength(const ScriptValue& d) {
    // Ranges count both ends, in either direction: 2..5 and 5..2 each have 4 elements. The
    // difference is taken in 64 bits, so it does not overflow int32.
    switch (d.kind()) {
        case VK_RANGE: {
            const int64_t a = d.rangeLow(), b = d.rangeHigh();
            return (b >= a ? b - a : a - b) + 1;
        }
        case VK_STRING: return static_cast<int64_t>(d.text().size());
        case VK_LIST: return static_cast<int64_t>(d.listValue().size());
        default: return 0;
    }
}

ScriptValue domainElement(const ScriptValue& d, int64_t index) {
    switch (d.kind()) {
        case VK_RANGE: {
            const int64_t a = d.rangeLow(), b = d.rangeHigh();
            // A descending range counts down from its low end: 5..2 at index 1 gives 4.
            return ScriptValue::integer(static_cast<int32_t>(b >= a ? a + index : a - index));
        }
        case VK_STRING:
            // An index past the end gives undefined rather than failing.
            if (index < static_cast<int64_t>(d.text().size()))
                return ScriptValue::string(std::string(1, d.text()[static_cast<size_t>(index)]));
            return ScriptValue::undefined();
        case VK_LIST:
            if (index < static_cast<int64_t>(d.listValue().size())) return d.listValue()[static_cast<size_t>(index)];
            return ScriptValue::undefined();
        default: return ScriptValue::undefined();
    }
}

// Reads the plain variable a loop line names, the scanner standing on it.
VariableCell* loopVariable(std::string* name = nullptr) {
    AssignTarget target;
    // With create set, a new name becomes a variable here, so target.variable is set below.
    if (!parseTarget(target, true)) return nullptr;
    if (!target.selectors.empty()) {
        reportError(msg("Um iterador deve ser uma váriável simples, sem índices"));
        return nullptr;
    }
    if (name) *name = target.variable->name;
    return variableCell(target.variable);
}

// After the loop the variable reads as undefined rather than as its last element.
void endIteration(VariableCell* cell) {
    cell->iterator = -1;
    cell->value = ScriptValue::undefined();
}

bool commandPara() {
    // The cell keeps the whole domain and the index of the current element, and readVariable gives
    // that element. Two forms: "PARA i EM expr" and "PARA i [DE] a ATE b [CRESCENDO|DECRESCENDO]".
    ScriptLine& L = currentLine();
    VariableCell* cell = loopVariable();
    if (!cell) return false;
    ScriptValue domain;
    bool valid = true;
    if (isWord("EM")) {
        scanToken();
        // Level 0 so that a range such as 1..10 can be written directly after EM.
        ScriptValue v = evalExpression(0);
        switch (v.kind()) {
            // A single integer n walks just n.
            case VK_INTEGER: domain = ScriptValue::range(v.integerValue(), v.integerValue()); break;
            case VK_RANGE:
            case VK_STRING:
            case VK_LIST: domain = v; break;
            case VK_DICT: {
                List keys;
                // A dictionary walks its keys, as texts, in the order dictValue iterates them.
                for (const auto& [key, value] : v.dictValue()) keys.push_back(ScriptValue::string(key));
                domain = ScriptValue::list(std::move(keys));
                break;
            }
            default:
                reportError(msg("Domínio inválido para um iterador"));
                valid = false;
        }
    } else {
        if (isWord("DE")) scanToken();
        ScriptValue from = toInteger(evalExpression(1));
        // The separator may be ATE, A or "..", or it may be left out.
        if (isWord("ATE") || isWord("A") || (tok().kind() == TK_OPERATOR && tok().op() == OP_RANGE)) scanToken();
        ScriptValue to = toInteger(evalExpression(1));
        if (!from.isInteger() || !to.isInteger()) {
            reportError(msg("Limites para a variável de controle devem ser INTEIROS"));
            return false;
        }
        bool descending = false;
        if (isWord("DECRESCENDO")) {
            descending = true;
            scanToken();
        } else if (isWord("CRESCENDO")) {
            scanToken();
        }
        const int32_t a = from.integerValue(), b = to.integerValue();
        // The counting form walks one way only: the other way round it does not run at all.
        if ((!descending && b < a) || (descending && a < b))
            valid = false;
        else
            domain = ScriptValue::range(a, b);
    }
    if (isWord("FACA")) scanToken();
    // An empty domain (an empty text or list, a refused count, or a refused EM value) ends the
    // iterator and goes past the loop's closing line.
    if (!valid || domainLength(domain) == 0) {
        endIteration(cell);
        currentSlot().nextLine = lineOf(L.jump).next;
        return true;
    }
    // Index 0, so the body's first pass sees the first element.
    cell->iterator = 0;
    cell->value = std::move(domain);
    return true;
}

bool commandRepete() {
    // "REPETE x, n" sets x to 1 and enters the body; each FIM REPETE adds one while x is below n.
    // With n = 3 the body runs with x = 1, 2 and 3; with n of 0 or less it does not run.
    ScriptLine& L = currentLine();
    AssignTarget target;
    if (!parseTarget(target, true)) return false;
    if (tok().kind() == TK_COMMA) scanToken();
    ScriptValue limit = toInteger(evalExpression(1));
    if (!limit.isInteger()) {
        reportError(msg("Limite superior para o comando REPETE deve ser inteiro"));
        return false;
    }
    if (!assignTarget(target, ScriptValue::integer(1))) return false;
    if (limit.integerValue() <= 0) currentSlot().nextLine = lineOf(L.jump).next;
    return true;
}

// FIM of a loop reads its loop line again; the scanner comes back to the FIM line after.
class LoopLineReader {
public:
    // Points the shared scanner at the loop line so that a FIM, QUEBRA or CONTINUA can parse the
    // loop's variable and limit again; the scanner state of the current line is saved first.
    explicit LoopLineReader(int32_t loopLine) : m_saved(tokenRec()) {
        ScriptLine& L = lineOf(loopLine);
        setLine(loopLine, L.text, L.scanned());
        scanToken();  // the loop word
        // Now on the loop variable's name, where parseTarget expects the scanner.
        scanToken();
    }
    ~LoopLineReader() {
        // The saved record is restored whole, and the rest of the line is skipped, so
        // executeLine's end-of-line check passes.
        tokenRec() = m_saved;
        skipLine();
    }

private:
    TokenRec m_saved;
};

bool endRepete(ScriptLine& L) {
    // The limit is evaluated again at every FIM, so a body that changes the limit, or the
    // variable, moves the end of the loop.
    const int32_t loop = L.jump;
    LoopLineReader reader(loop);
    AssignTarget target;
    if (!parseTarget(target, true)) return false;
    if (tok().kind() == TK_COMMA) scanToken();
    VariableCell* cell = variableCell(target.variable);
    if (!cell || !cell->value.isInteger()) {
        reportError(msg("A variável de controle do comando REPETE não contém um valor inteiro"));
        return false;
    }
    ScriptValue limit = toInteger(evalExpression(1));
    // At the limit the loop ends and the variable keeps its last value, unlike a PARA iterator.
    if (limit.isInteger() && cell->value.integerValue() < limit.integerValue()) {
        cell->value = ScriptValue::integer(cell->value.integerValue() + 1);
        // Back to the first line of the body, not to the REPETE line, which would set the variable
        // to 1 again.
        currentSlot().nextLine = lineOf(loop).next;
    }
    return true;
}

bool endPara(ScriptLine& L) {
    const int32_t loop = L.jump;
    LoopLineReader reader(loop);
    std::string name;
    VariableCell* cell = loopVariable(&name);
    if (!cell) return false;
    if (cell->iterator < 0) {
        reportError(msg("A variável ") + name + msg(" não é um iterador"));
        return false;
    }
    // For the domain 1..3 (length 3) the index goes 0, 1, 2, and the FIM that finds it at 2 ends
    // the loop.
    if (cell->iterator < domainLength(cell->value) - 1) {
        ++cell->iterator;
        currentSlot().nextLine = lineOf(loop).next;
    } else {
        endIteration(cell);
    }
    return true;
}

bool commandFim() {
    ScriptLine& L = currentLine();
    // The check let through only SE, FUNCAO and the loop words here: their first letters
    // tell them apart.
    const std::string_view word = tok().kind() == TK_IDENT ? std::string_view(tok().value()) : std::string_view();
    // The first-letter test only avoids a full comparison for the common case; each word is still
    // compared in full.
    const char first = word.empty() ? '\0' : word.front();
    if (first == 'E' && word == "ENQUANTO") {
        scanToken();
        // Back to the ENQUANTO line itself, so its condition decides the next pass.
        currentSlot().nextLine = L.jump;
        return true;
    }
    if (first == 'R' && word == "REPETE") return endRepete(L);
    if (first == 'P' && word == "PARA") return endPara(L);
    // Every other FIM only steps past its word; the line after it follows through L.next.
    scanToken();
    return true;
}

bool commandQuebra() {
    ScriptLine& L = currentLine();
    const int32_t loop = L.jump;
    // L.jump names the loop line, and that line's own jump names its closing FIM; execution goes
    // to the line after that FIM.
    ScriptLine& loopLine = lineOf(loop);
    {
        // The inner block destroys the reader before the jump, so the QUEBRA line's scanner is
        // back in place when the jump is set.
        LoopLineReader reader(loop);
        // Leaving a PARA early ends its iterator.
        if (loopLine.command && loopLine.command->name == "PARA")
            if (VariableCell* cell = loopVariable()) endIteration(cell);
    }
    currentSlot().nextLine = lineOf(loopLine.jump).next;
    skipLine();
    return true;
}

bool commandContinua() {
    ScriptLine& L = currentLine();
    // Goes to the loop's closing FIM itself rather than past it, so the FIM's step (next element,
    // next count, or the new test) still runs.
    currentSlot().nextLine = lineOf(L.jump).jump;
    skipLine();
    return true;
}

// A declaration that fails has said why; the rest of its line is not read, so that no second
// message points into it.
bool refuseDeclaration() {
    skipLine();
    return false;
}

// "name [:= expression], ..." of FUNCAO and LOCAL: each local takes one stack entry.
bool declareLocals(SymtbEntry* function) {
    InterpState& st = interp();
    while (tok().kind() == TK_IDENT) {
        const std::string name = tok().value();
        scanToken();
        ScriptValue value = ScriptValue::undefined();
        if (isAssignment()) {
            scanToken();
            // The initial value is evaluated before the local exists, so it cannot refer to
            // itself.
            value = evalExpression(1);
        }
        CallStackEntry entry;
        entry.kind = SE_LOCAL;
        entry.slot = st.currentSlot;
        entry.cell.value = std::move(value);
        if (!push(entry)) return refuseDeclaration();
        // The offset is the entry's distance above the frame base: the first local pushed right
        // after the call record gets offset 1.
        if (!declareLocal(function->script, function, name, st.stackPointer - st.frameBase)) return refuseDeclaration();
        ++function->data4;
        if (tok().kind() != TK_COMMA) break;
        scanToken();
    }
    return true;
}

bool commandFuncao() {
    InterpState& st = interp();
    ScriptLine& L = currentLine();
    // Reached from above, not by a call: the body is stepped over.
    if (!L.function || st.currentFunction != L.function) {
        currentSlot().nextLine = lineOf(L.jump).next;
        skipLine();
        return true;
    }
    SymtbEntry* function = L.function;
    scanToken();  // past the name
    if (tok().kind() == TK_OPEN_PAREN) {
        // Parameters take offsets -1, -2 and so on. The argument pushed last sits right below the
        // call record, so for f(a, b) called with 7 and 8, a at frameBase - 1 is 7 and b at
        // frameBase - 2 is 8.
        int32_t offset = -1;
        for (scanToken(); tok().kind() == TK_IDENT || tok().kind() == TK_COMMA; scanToken()) {
            if (tok().kind() != TK_IDENT) continue;
            // Every call declares the same parameters at the same offsets: a parameter the
            // token already knows as such is not looked up again.
            SymtbEntry* known = resolveCurrentName();
            const bool declared = known && known->kind == SK_VARIABLE && known->owner == function &&
                                  known->script == function->script && known->data2 == offset;
            if (!declared && !declareLocal(function->script, function, tok().value(), offset))
                return refuseDeclaration();
            --offset;
        }
        if (tok().kind() != TK_CLOSE_PAREN) {
            reportError(msg("Já que abriu, favor fechar o parênteses"));
            return refuseDeclaration();
        }
        scanToken();
    }
    if (tok().kind() == TK_COLON) {
        scanToken();
        // Restarted on every call, because each call pushes its locals anew.
        function->data4 = 0;
        return declareLocals(function);
    }
    return true;
}

bool commandLocal() {
    InterpState& st = interp();
    if (!st.currentFunction) {
        // It is reported, but the line does not fail, and the rest of it is skipped so that no
        // second message follows.
        reportError(msg("O comando LOCAL só é válido no corpo de uma função"));
        skipLine();
        return true;
    }
    return declareLocals(st.currentFunction);
}

bool commandRetorna() {
    InterpState& st = interp();
    ScriptValue value = ScriptValue::undefined();
    // "RETORNA FUNCAO" returns undefined, as a bare RETORNA does.
    if (isWord("FUNCAO"))
        scanToken();
    else if (tok().kind() != TK_EOL)
        value = evalExpression(1);
    if (st.currentFunction) {
        CallStackEntry& record = st.stack[static_cast<size_t>(st.frameBase)];
        if (st.frameBase < 1 || record.kind != SE_CALL) {
            reportError(msg("Pilha corrompida, RET não encontrado"));
            return false;
        }
        // The value goes into the call record's cell, where callFunction reads it back; the
        // returned flag then ends the function's runLoop.
        record.cell.value = std::move(value);
        slot(st.currentFunction->script).returned = true;
        return true;
    }
    // Back from CHAMA: to the line after the topmost call record, or the end of the script.
    int32_t record = st.stackPointer;
    while (record > 0 && st.stack[static_cast<size_t>(record)].kind != SE_CALL) --record;
    if (record == 0) {
        // No caller: the stack is emptied and the script ends as TERMINA would end it.
        popTo(0);
        currentSlot().stop = true;
        currentSlot().terminated = true;
        return true;
    }
    const CallStackEntry back = st.stack[static_cast<size_t>(record)];
    // The call record is popped with everything above it.
    popTo(record - 1);
    st.currentSlot = back.slot;
    ScriptSlot& s = currentSlot();
    s.currentLine = back.returnLine;
    s.nextLine = back.nextLine;
    return true;
}

// The target of CHAMA and DESVIA: [SCRIPT <expression>] [<label> | <expression>].
struct JumpTarget {
    int32_t slot = 0;
    int32_t line = 0;
};

bool readJumpTarget(JumpTarget& target) {
    // With SCRIPT the named script is found or loaded and its structure checked; a script with
    // errors is unloaded again and the jump refused.
    InterpState& st = interp();
    target.slot = st.currentSlot;
    bool named = false;
    if (isWord("SCRIPT")) {
        scanToken();
        ScriptValue file = evalExpression(1);
        if (!file.isString()) {
            reportError(msg("Esperava o nome de um script"));
            return false;
        }
        const int index = findOrLoadScript(file.text());
        if (index < 0) {
            reportError("Erro na leitura do script \"" + file.text() + "\"");
            return false;
        }
        if (!checkScript(index)) {
            reportError(msg("O script \"") + file.text() + msg("\" possui erros sintáticos"));
            unloadScript(index);
            return false;
        }
        target.slot = index;
        named = true;
    }
    std::string label;
    if (tok().kind() == TK_LABEL) {
        label = tok().value();
        scanToken();
    } else if (tok().kind() != TK_EOL) {
        label = toText(evalExpression(1));
        // The label may be computed, with or without its "@"; it gets one if missing and then goes
        // through foldName.
        if (!label.starts_with("@")) label.insert(0, "@");
        label = foldName(label);
    }
    if (label.empty()) {
        if (!named) {
            reportError(msg("Esperava um rótulo"));
            return false;
        }
        if (slot(target.slot).count >= 1 && slot(target.slot).lines[1].function) {
            reportError(msg("Não será possível desviar remotamente para a linha, devido ao escopo"));
            return false;
        }
        target.line = 1;
        return true;
    }
    // In the current script the label is looked up in the current function's scope; in another
    // script, with no owner.
    SymtbEntry* owner = target.slot == st.currentSlot ? st.currentFunction : nullptr;
    target.line = labelLine(target.slot, owner, label);
    if (target.line <= 0) {
        reportError(msg("Rótulo ") + label + msg(" não foi definido ou não tem o escopo correto"));
        return false;
    }
    return true;
}

bool callRemote() {
    // Without a text (none written, or an expression that gave no value) there is nothing to
    // ask the host: the line fails before the routine is called.
    const ScriptValue asked = scanToken() == TK_EOL ? ScriptValue() : evalExpression(1);
    if (asked.isInvalid()) {
        reportError("Esperava uma cadeia");
        skipLine();
        return false;
    }
    const std::string request = toText(asked);
    std::string answer;
    if (const RemoteCallback& remote = currentSlot().remote) {
        answer = remote(request);
    } else {
        // Even without a routine the line goes on: a target named after the request still receives
        // an empty text.
        reportError(msg("Rotina externa não foi definida"));
    }
    if (tok().kind() == TK_IDENT) {
        AssignTarget target;
        if (!parseTarget(target, true)) return false;
        return assignTarget(target, ScriptValue::string(std::move(answer)));
    }
    return true;
}

bool commandChama() {
    InterpState& st = interp();
    if (isWord("REMOTO")) return callRemote();
    JumpTarget target;
    // Interactive CHAMA runs the whole script at once and then returns to slot 0; inside a script
    // it only pushes a call record and redirects, and the called script's RETORNA comes back.
    if (st.currentSlot == 0) {
        if (!isWord("SCRIPT")) {
            reportError(msg("O comando CHAMA no modo interativo deve especificar um novo script"));
            return false;
        }
        if (!readJumpTarget(target)) return false;
        const bool ok = runScript(target.slot, target.line);
        st.currentSlot = 0;
        return ok;
    }
    if (!readJumpTarget(target)) return false;
    if (!push(callRecord())) return false;
    st.currentSlot = target.slot;
    currentSlot().nextLine = target.line;
    return true;
}

bool commandDesvia() {
    InterpState& st = interp();
    if (st.currentSlot == 0) {
        reportError(msg("O comando DESVIA NÃO é permitido no modo interativo"));
        return false;
    }
    JumpTarget target;
    if (!readJumpTarget(target)) return false;
    // To another script, DESVIA runs it nested, without a call record to return to; within the
    // same script it is a plain jump.
    if (target.slot != st.currentSlot) return runScript(target.slot, target.line);
    currentSlot().nextLine = target.line;
    return true;
}

bool commandTermina() {
    InterpState& st = interp();
    ScriptSlot& s = currentSlot();
    s.stop = true;
    s.terminated = true;
    if (isWord("MUDO")) {
        scanToken();
    } else {
        const bool pause = isWord("PAUSA");
        if (pause) scanToken();
        if (tok().kind() != TK_EOL) printLine(toText(evalExpression(1)));
        if (pause) {
            printLine("Tecle ENTER para encerrar o script");
            console::readLine();
        }
    }
    // Inside a function the stop flag alone would not unwind the pending calls, so the abort is
    // thrown to leave them all.
    if (st.currentFunction) throw ScriptAbort{msg("Script encerrado na função ") + st.currentFunction->name};
    return true;
}

bool commandSeja() {
    AssignTarget target;
    if (!parseTarget(target, true)) {
        reportError(msg("Esperava uma variável"));
        return false;
    }
    if (!isAssignment()) {
        if (tok().kind() == TK_EOL) {
            reportError(msg("Esperava uma expressão para atribuir a \"") + target.variable->name + "\"");
            return false;
        }
        // "SEJA x 5": the sign is optional.
        ScriptValue value = evalExpression(1);
        if (value.isInvalid()) {
            reportError(msg("Expressão inválida; a variável \"") + target.variable->name +
                        msg("\" não foi modificada"));
            return false;
        }
        return assignTarget(target, std::move(value));
    }
    return assignFromHere(target, target.variable->name);
}

bool commandImporta() {
    // Done by the structure check.
    skipLine();
    return true;
}

}  // namespace

InterpState g_interp;

void printScriptError(int line, std::string_view message) {
    InterpState& st = interp();
    // With error output off (the structure check's skipExpression), nothing is printed.
    if (!st.errorOutput) return;
    // A negative line means the line being run.
    if (line < 0) line = currentSlot().currentLine;
    // The header naming the line is shown only for a script, never for the interactive line.
    if (st.currentSlot != 0 && line > 0) {
        const ScriptSlot& s = currentSlot();
        if (!s.name.empty())
            printLine("Erro no script " + s.name + ", linha " + std::to_string(line) + ":");
        else
            printSpoken("Erro na linha " + std::to_string(line) + ": ");
    }
    printLine(message);
}

void printScannerMessage(int line, std::string_view message) {
    console::speakLine("Erro na linha " + std::to_string(line) + ": " + std::string(message));
}

// The kinds given here are what executeLine compares: those from SK_COMMAND to SK_END are
// commands, and kinds above SK_IF_ONE_LINE are refused in interactive mode.
void registerFlowCommands() {
    registerCommand("SE", SK_IF, commandSe);
    registerCommand("SENAO", SK_ELSE, commandSenao);
    registerCommand("FUNCAO", SK_FUNCTION_WORD, commandFuncao);
    registerCommand("ENQUANTO", SK_LOOP, commandEnquanto);
    registerCommand("PARA", SK_LOOP, commandPara);
    registerCommand("REPETE", SK_LOOP, commandRepete);
    registerCommand("QUEBRA", SK_BREAK, commandQuebra);
    registerCommand("CONTINUA", SK_CONTINUE, commandContinua);
    registerCommand("FIM", SK_END, commandFim);
    registerCommand("LOCAL", SK_COMMAND, commandLocal);
    registerCommand("RETORNA", SK_COMMAND, commandRetorna);
    registerCommand("CHAMA", SK_COMMAND, commandChama);
    registerCommand("DESVIA", SK_COMMAND, commandDesvia);
    registerCommand("TERMINA", SK_COMMAND, commandTermina);
    registerCommand("SEJA", SK_COMMAND, commandSeja);
    registerCommand("IMPORTA", SK_COMMAND, commandImporta);
}

void resetInterpreter() {
    InterpState& st = interp();
    // The stack is emptied before the scripts are unloaded; commands and natives are registered
    // again because the symbol table was just reset.
    popTo(0);
    st.currentSlot = 0;
    st.currentFunction = nullptr;
    st.frameBase = 0;
    st.errorOutput = true;
    st.checkMode = false;
    closeAllDescriptors();
    for (int i = 0; i < kSlots; ++i) unloadScript(i);
    resetSymbolTable();
    registerCommands();
    registerNatives();
    setErrorSink([](int line, std::string_view message, MessageOrigin origin) {
        if (origin == MessageOrigin::Scanner)
            printScannerMessage(line, message);
        else
            printScriptError(line, message);
    });
    const std::tm local = base::clock().localTime();
    // Hundredths of a second since midnight: 10:30:15 gives 3600000 + 180000 + 1500 = 3781500.
    st.startTime = local.tm_hour * 360000 + local.tm_min * 6000 + local.tm_sec * 100;
}

bool executeLine(int slotIndex, int lineNumber) {
    InterpState& st = interp();
    ScriptSlot& s = slot(slotIndex);
    if (lineNumber < 0 || lineNumber > s.count) {
        s.failed = true;
        return false;
    }
    ScriptLine& L = s.lines[static_cast<size_t>(lineNumber)];
    setLine(lineNumber, L.text, L.scanned());
    if (lineNumber > 0) s.nextLine = L.next;
    if (s.trace) printLine(L.text);

    TokenKind kind = scanToken();
    if (kind == TK_LABEL) {
        kind = scanToken();
        // A leading label and its optional colon are stepped over before dispatch.
        if (kind == TK_COLON) kind = scanToken();
    }
    if (kind == TK_EOL) {
        s.failed = false;
        return true;
    }
    // Cleared for each line, so a failed call on an earlier line is not charged to this one.
    g_callFailed = false;
    bool ok;
    if (kind == TK_IDENT) {
        SymtbEntry* command = L.command;
        if (!command && !L.statement) {
            SymtbEntry* e = lookupSymbol(slotIndex, st.currentFunction, tok().value(), false);
            if (e && e->kind >= SK_COMMAND && e->kind <= SK_END)
                command = e;
            else if (!e || e->kind == SK_UNDEFINED || e->kind == SK_VARIABLE || e->kind == SK_MODULE ||
                     e->kind == SK_NATIVE || e->kind == SK_USER_FUNCTION)
                L.statement = lineNumber > 0;
            if (command && lineNumber > 0) L.command = command;
        }
        if (command) {
            if (slotIndex == 0 && command->kind > SK_IF_ONE_LINE) {
                reportError(msg("O comando \"") + command->name + msg("\" não é válido no modo interativo"));
                skipLine();
                ok = false;
            } else {
                markToken();
                scanToken();
                ok = command->command();
            }
        } else if (L.statement || lineNumber == 0) {
            markToken();
            scanToken();
            ok = assignmentOrCall();
        } else {
            reportError(msg("Esperava um comando"));
            ok = false;
        }
    } else {
        markToken();
        ok = expressionStatement();
    }
    // A failed call inside the line's expressions fails the line even when the statement itself
    // succeeded.
    if (g_callFailed) ok = false;
    // Leftover tokens are reported, but ok stays as the statement gave it.
    if (tok().kind() != TK_EOL) reportError(msg("A linha deveria terminar onde aparece \"") + tok().text() + "\"");
    s.failed = !ok;
    return ok;
}

bool runScript(int slotIndex, int startLine) {
    InterpState& st = interp();
    st.currentSlot = slotIndex;
    ScriptSlot& s = slot(slotIndex);
    // The flags of a previous run are cleared; nextLine is set by the first executeLine.
    s.returned = false;
    s.currentLine = startLine;
    s.stop = false;
    return runLoop(nullptr);
}

bool callFunction(SymtbEntry* function, std::span<ScriptValue> arguments, ScriptValue& result) {
    InterpState& st = interp();
    // In check mode nothing is called, and every call gives undefined.
    if (st.checkMode) {
        result = ScriptValue::undefined();
        return true;
    }
    const bool native = function->kind == SK_NATIVE;
    const int32_t remembered = st.stackPointer;
    // Missing arguments are undefined; a user function's parameters always have their entries.
    const int32_t given = std::min<int32_t>(static_cast<int32_t>(arguments.size()), kMaxArguments);
    // Arguments past kMaxArguments are dropped. A user function always gets at least data3
    // entries: with data3 = 3 and one argument given, the last two entries are undefined.
    const int32_t count = native ? given : std::max(given, function->data3);
    for (int32_t i = count - 1; i >= 0; --i) {
        CallStackEntry entry;
        entry.kind = SE_ARGUMENT;
        entry.slot = st.currentSlot;
        // An invalid argument is passed as undefined.
        if (i < given && !arguments[static_cast<size_t>(i)].isInvalid())
            entry.cell.value = arguments[static_cast<size_t>(i)];
        else
            entry.cell.value = ScriptValue::undefined();
        // Running out of stack pops everything this call pushed and fails the caller's line.
        if (!push(entry)) {
            popTo(remembered);
            g_callFailed = true;
            return false;
        }
    }
    CallStackEntry record = callRecord();
    record.argumentCount = count;
    record.cell.value = ScriptValue::undefined();
    if (!push(record)) {
        popTo(remembered);
        g_callFailed = true;
        return false;
    }
    // The frame base is the call record's index; arguments lie below it and locals go above it.
    st.frameBase = st.stackPointer;
    // The body's lines re-point the shared scanner, so the caller's position is saved and restored
    // after the call.
    const TokenRec savedToken = tokenRec();
    const int32_t frame = st.frameBase;

    // A native runs as if in interactive slot 0.
    st.currentSlot = native ? 0 : function->script;
    st.currentFunction = function;
    // The callee's expressions get their own depth, starting from 0.
    const int callerDepth = std::exchange(expressionDepth(), 0);
    // The body's lines keep their own failure mark; the caller's line keeps its own.
    const bool callerFailing = g_callFailed;
    bool ok;
    if (native) {
        ok = function->native();
    } else {
        ScriptSlot& s = slot(function->script);
        s.returned = false;
        s.currentLine = function->line;
        ok = runLoop(function);
    }

    // Back to the caller, whatever happened inside.
    expressionDepth() = callerDepth;
    // A native's failCurrentLine carries over to the caller's line; the failures of a user
    // function's own lines do not.
    g_callFailed = callerFailing || (native && g_callFailed);
    // Copied before any popping, since popTo resets the entries it removes.
    const CallStackEntry back = st.stack[static_cast<size_t>(frame)];
    if (ok) {
        // Pops the body's locals; the call record must then be on top, or the stack is reported as
        // corrupt.
        popTo(frame);
        if (st.stack[static_cast<size_t>(frame)].kind != SE_CALL) {
            reportError(msg("Pilha Corrompida, RET não achado"));
            ok = false;
        }
    }
    st.currentSlot = back.slot;
    st.currentFunction = back.function;
    st.frameBase = back.callerFrameBase;
    ScriptSlot& caller = currentSlot();
    caller.currentLine = back.returnLine;
    caller.nextLine = back.nextLine;
    tokenRec() = savedToken;
    // The record and the arguments go last, back to the depth before the call.
    popTo(remembered);
    if (native) {
        // A native that refuses its arguments gives undefined; the script goes on.
        result = ok ? back.cell.value : ScriptValue::undefined();
        return true;
    }
    if (!ok) {
        g_callFailed = true;
        return false;
    }
    result = back.cell.value;
    return true;
}

VariableCell* variableCell(SymtbEntry* variable) {
    if (!variable || variable->kind != SK_VARIABLE) return nullptr;
    // A global owns its cell directly.
    if (!variable->owner) return &variable->variable();
    InterpState& st = interp();
    const int32_t at = st.frameBase + variable->data2;
    // A local or parameter is the stack cell at frameBase + offset, and only while its own
    // function is current; otherwise there is no cell, and the variable reads as nothing.
    if (st.currentFunction != variable->owner || at < 1 || at > st.stackPointer) return nullptr;
    return &st.stack[static_cast<size_t>(at)].cell;
}

ScriptValue readVariable(SymtbEntry* variable) {
    VariableCell* cell = variableCell(variable);
    if (!cell) return {};
    // An iterator reads as the current element of its domain.
    if (cell->iterator >= 0) return domainElement(cell->value, cell->iterator);
    return cell->value;
}

ScriptValue& nativeArgument(int index) {
    static ScriptValue undefined;
    InterpState& st = interp();
    const CallStackEntry& record = st.stack[static_cast<size_t>(st.frameBase)];
    // Counted from 1, with argument 1 at frameBase - 1. An out-of-range index gets the shared
    // static value, set back to undefined on each such call.
    if (index < 1 || index > record.argumentCount) {
        undefined = ScriptValue::undefined();
        return undefined;
    }
    return st.stack[static_cast<size_t>(st.frameBase - index)].cell.value;
}

int nativeArgumentCount() {
    InterpState& st = interp();
    return st.stack[static_cast<size_t>(st.frameBase)].argumentCount;
}

void failCurrentLine() { g_callFailed = true; }

bool currentLineFailing() { return g_callFailed; }

void setLineBudget(int64_t lines) {
    g_lineBudget = lines;
    g_linesLeft = lines;
}

void pollWaitStep() {
    const int32_t line = currentSlot().currentLine;
    // The countdown is zeroed so that every wait step looks at the keyboard, and each step also
    // spends one line of the budget.
    g_pollCountdown = 0;
    pollInterrupt(line);
    if (g_lineBudget > 0 && --g_linesLeft < 0)
        throw ScriptAbort{msg("Limite de linhas executadas excedido na linha ") + std::to_string(line)};
}

void setNativeResult(ScriptValue value) {
    InterpState& st = interp();
    // Written into the call record's cell, which callFunction returns as the native's value when
    // the native succeeds.
    st.stack[static_cast<size_t>(st.frameBase)].cell.value = std::move(value);
}

}  // namespace script
