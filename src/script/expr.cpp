/*
 * Evaluates the script language's expressions straight from the scanner's tokens by precedence
 * climbing, and also parses, creates, writes and reads assignment targets. Every reader looks at
 * the shared current token through tok(), advances with scanToken, and leaves the scanner on the
 * token after what it read. With the interpreter's checkMode set they parse without evaluating and
 * yield undefined values. Name lookups go through resolveToken, which caches each token's symbol.
 * A level-1 expression made only of literals, plain variables, parentheses, bars and symbol
 * operators is compiled once into a node tree stored on its first token and evaluated from that
 * tree afterwards.
 */
#include "script/expr.h"

#include <array>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "base/text.h"
#include "script/errors.h"
#include "script/interp.h"
#include "script/lex.h"

namespace script {

namespace {

// Deeper nesting than this is refused rather than allowed to exhaust the C++ stack: no
// script written by hand comes near it.
constexpr int kMaxNesting = 200;
// A list literal's ranges may not build more elements than this.
constexpr int64_t kMaxLiteralElements = 10'000'000;


// Every message text passes through base::cp1252 before it is reported; the literals in this file
// are written in UTF-8.
std::string msg(std::string_view utf8) { return base::cp1252(utf8); }

const TokenRec& tok() { return tokenRec(); }

// Operators share one token kind, so both the kind and the operator code must match; the range and
// the bars are recognised this way.
bool isOperator(uint8_t op) { return tok().kind() == TK_OPERATOR && tok().op() == op; }

// Counts one nesting step in the shared expressionDepth for as long as an operand is being read.
// The destructor decrements even when ok is false, so the counter stays balanced on every return
// path. Example: the 201st nested operand raises the depth to 201 and gets ok false.
struct DepthGuard {
    bool ok;
    DepthGuard() : ok(++expressionDepth() <= kMaxNesting) {}
    ~DepthGuard() { --expressionDepth(); }
};

ScriptValue evalLevel(int level);

// A name in an expression or a target: a local or parameter of the running function first,
// then the script's globals and "$" names, then the built-ins.
SymtbEntry* resolveName(std::string_view name) {
    const InterpState& s = interp();
    if (SymtbEntry* e = findVisible(s.currentSlot, s.currentFunction, name)) return e;
    // The fallback passes no function and false; createTarget makes the same call with true when
    // it wants an entry to exist.
    return lookupSymbol(s.currentSlot, nullptr, name, false);
}

}  // namespace

SymtbEntry* resolveCurrentName() { return resolveToken(*tok().token); }

// The symbol found for a token is stored on the token itself, keyed by the symbol generation, the
// script slot and the running function.
SymtbEntry* resolveToken(const ScannedToken& t) {
    const InterpState& s = interp();
    // A line runs in one script and one function, and the table seldom changes once a
    // script is under way: most look-ups are answered here.
    if (t.cachedGeneration == symbolGeneration() && t.cachedSlot == s.currentSlot &&
        t.cachedFunction == s.currentFunction)
        return static_cast<SymtbEntry*>(const_cast<void*>(t.cachedSymbol));
    // A null result is stored as well, so a name that resolves to nothing is not searched again
    // until one of the three keys changes.
    SymtbEntry* e = resolveName(t.value);
    // The token is reached through a const reference, so these cache fields can only be written
    // because they are mutable members.
    t.cachedSymbol = e;
    t.cachedGeneration = symbolGeneration();
    t.cachedSlot = s.currentSlot;
    t.cachedFunction = s.currentFunction;
    return e;
}

namespace {

// The wording depends on the count: 0 and 1 have their own phrases, and any other count is written
// as a number, e.g. 3 gives "requer 3 parâmetros apenas".
std::string arityMessage(const std::string& name, int32_t allowed) {
    std::string text = msg("A função \"") + name + "\" ";
    if (allowed == 0) return text + msg("não requer parâmetros");
    if (allowed == 1) return text + msg("requer um parâmetro apenas");
    return text + "requer " + std::to_string(allowed) + msg(" parâmetros apenas");
}

// A call's arguments: most calls have a few, kept in place; more go to the heap.
class Arguments {
public:
    // The first six values go into the inline array and the rest into m_more. m_count counts both.
    void push_back(ScriptValue v) {
        if (m_count < m_inline.size())
            m_inline[m_count] = std::move(v);
        else
            m_more.push_back(std::move(v));
        ++m_count;
    }
    size_t size() const { return m_count; }
    // Up to six arguments, the result is a view of the inline array. Beyond that, the six inline
    // values are moved to the front of a new vector and the extras follow, in call order. After
    // this merge m_more holds all m_count values, so a later call returns it unchanged. Example:
    // eight arguments give a vector of 6 + 2.
    std::span<ScriptValue> span() {
        if (m_count <= m_inline.size()) return std::span(m_inline).first(m_count);
        // Past the inline room the whole list moves to the heap, in order.
        if (m_more.size() < m_count) {
            std::vector<ScriptValue> all(std::make_move_iterator(m_inline.begin()),
                                         std::make_move_iterator(m_inline.end()));
            for (auto& v : m_more) all.push_back(std::move(v));
            m_more = std::move(all);
        }
        return m_more;
    }

private:
    // Slots not yet used hold default-constructed values and are never exposed, because span trims
    // the view to m_count.
    std::array<ScriptValue, 6> m_inline;
    std::vector<ScriptValue> m_more;
    size_t m_count = 0;
};

// The call of a user function or native whose name is the current token.
ScriptValue callExpression(SymtbEntry* function) {
    const std::string name = function->name;
    const bool native = function->kind == SK_NATIVE;
    // This scans past the name, so the current token is now whatever follows it.
    const bool paren = scanToken() == TK_OPEN_PAREN;
    // A user function always needs parentheses. A native may omit them only when bit 2 of its
    // data3 is clear; e.g. data3 = 3 still demands them.
    if (!paren && (!native || (function->data3 & 2))) {
        reportError(msg("A função \"") + name + msg("\" deve ser invocada com ()"));
        return {};
    }
    Arguments arguments;
    if (paren) {
        scanToken();
        // Natives with bit 1 of data3 set accept a "#" right after the opening parenthesis. It is
        // skipped and is not passed as an argument.
        if (native && (function->data3 & 1) && tok().kind() == TK_HASH) scanToken();
        if (tok().kind() != TK_CLOSE_PAREN) {
            while (true) {
                // Each argument is read from level 1, so a range operator (level 0) does not join
                // an argument, and a comma ends it.
                arguments.push_back(evalLevel(1));
                if (tok().kind() != TK_COMMA) break;
                scanToken();
            }
        }
        if (tok().kind() != TK_CLOSE_PAREN) {
            reportError(msg("Faltou fechar parênteses na chamada da função \"") + name + "\"");
            return {};
        }
        scanToken();
    } else {
        // A native written without parentheses takes what the line offers, up to its count;
        // the comma after its last argument, and all that follows, belong to the command.
        while (static_cast<int32_t>(arguments.size()) < function->data2 && tok().kind() != TK_EOL &&
               tok().kind() != TK_CLOSE_PAREN) {
            arguments.push_back(evalLevel(1));
            // Reading stops as soon as the count is reached and leaves the comma in place.
            // Example: with data2 = 2, "f a, b, c" takes a and b and stops on the comma before c.
            if (static_cast<int32_t>(arguments.size()) == function->data2 || tok().kind() != TK_COMMA) break;
            scanToken();
        }
    }
    // The limit is data2 for natives and data3 for user functions. Only too many arguments are
    // refused here; fewer are passed on to callFunction.
    const int32_t allowed = native ? function->data2 : function->data3;
    if (static_cast<int32_t>(arguments.size()) > allowed) {
        reportError(arityMessage(name, allowed));
        return {};
    }
    // Check mode parses and checks the arity but does not run the call. It yields undefined,
    // whereas every failure above yields the empty value.
    if (interp().checkMode) return ScriptValue::undefined();
    ScriptValue result;
    if (!callFunction(function, arguments.span(), result)) return {};
    return result;
}

// Skips the arguments of something that cannot be called, so the parse stays in step.
void skipArguments() {
    // Parentheses are counted so that nested calls are skipped whole. For "(a, (b))" the depth
    // goes 1, 2, 1, 0, and the scanner ends on the token after the last ")". Reaching the end of
    // the line also stops the skip.
    if (tok().kind() != TK_OPEN_PAREN) return;
    int depth = 0;
    do {
        if (tok().kind() == TK_OPEN_PAREN) ++depth;
        if (tok().kind() == TK_CLOSE_PAREN) --depth;
        scanToken();
    } while (depth > 0 && tok().kind() != TK_EOL);
}

ScriptValue identifier() {
    // This view is replaced by the member's name when the identifier names a module, so later
    // messages name the member.
    std::string_view name = tok().value();
    SymtbEntry* entry = resolveCurrentName();
    // A module name must be followed by a dot and an identifier. The member is searched in the
    // script held in the module's data2, then in slot 0.
    if (entry && entry->kind == SK_MODULE) {
        if (scanToken() != TK_DOT) {
            reportError("\"" + std::string(name) + msg("\" é um identificador de ") + symbolKindWord(SK_MODULE) +
                        msg("; não pode ser nome de variável"));
            return {};
        }
        if (scanToken() != TK_IDENT) {
            reportError(msg("Esperava um identificador após o ponto"));
            return {};
        }
        name = tok().value();
        entry = lookupSymbol(entry->data2, nullptr, name, false);
        if (!entry) entry = lookupSymbol(0, nullptr, name, false);
    }
    // Functions and natives are handed over with the scanner still on the name, because
    // callExpression scans the next token itself.
    if (entry && (entry->kind == SK_USER_FUNCTION || entry->kind == SK_NATIVE)) return callExpression(entry);
    if (entry && entry->kind == SK_VARIABLE) {
        scanToken();
        if (interp().checkMode) return ScriptValue::undefined();
        return readVariable(entry);
    }
    // Any other defined kind cannot be read as a value. Check mode passes it silently; a run
    // reports it.
    if (entry && entry->kind != SK_UNDEFINED) {
        scanToken();
        if (interp().checkMode) return ScriptValue::undefined();
        reportError("\"" + std::string(name) + msg("\" é um identificador de ") + symbolKindWord(entry->kind) +
                    msg("; não pode ser nome de variável"));
        return {};
    }
    // An unknown name followed by "(" is taken as a call to an undefined function. Its arguments
    // are skipped so that parsing continues after them.
    const bool call = scanToken() == TK_OPEN_PAREN;
    if (call) {
        // Functions defined further down are met before their FUNCAO line during the check.
        if (interp().checkMode) {
            skipArguments();
            return ScriptValue::undefined();
        }
        reportError(msg("A função \"") + std::string(name) + msg("\" não foi definida"));
        skipArguments();
        return {};
    }
    // In check mode an unset name passes silently; a run reports it as an uninitialised variable.
    if (interp().checkMode) return ScriptValue::undefined();
    reportError(msg("A variável \"") + std::string(name) + msg("\" não foi inicializada"));
    return {};
}

ScriptValue listLiteral() {
    List elements;
    // "[]" yields an empty list at once and consumes the closing bracket.
    if (scanToken() == TK_CLOSE_BRACKET) {
        scanToken();
        return ScriptValue::list();
    }
    while (true) {
        ScriptValue first = evalLevel(1);
        // "a..b" expands into every integer from a to b inclusive, in either direction.
        if (isOperator(OP_RANGE)) {
            scanToken();
            ScriptValue last = evalLevel(1);
            // In check mode ranges are parsed but neither checked nor expanded.
            if (!interp().checkMode) {
                if (!first.isInteger() || !last.isInteger()) {
                    reportError(msg("Esperava uma faixa de inteiros como elementos da lista"));
                } else {
                    const int64_t a = first.integerValue(), b = last.integerValue();
                    // The count includes both ends. Example: [5..3] has count 2 + 1 = 3 and builds
                    // 5, 4, 3.
                    const int64_t count = (b >= a ? b - a : a - b) + 1;
                    // The limit covers the elements already gathered plus this range, so several
                    // ranges together cannot pass it either.
                    if (count + static_cast<int64_t>(elements.size()) > kMaxLiteralElements) {
                        reportError(msg("Memória insuficiente"));
                    } else {
                        elements.reserve(elements.size() + static_cast<size_t>(count));
                        const int64_t step = b >= a ? 1 : -1;
                        // The test for b comes after the push, so b itself is included, and a == b
                        // adds exactly one element.
                        for (int64_t n = a;; n += step) {
                            elements.push_back(ScriptValue::integer(static_cast<int32_t>(n)));
                            if (n == b) break;
                        }
                    }
                }
            }
        } else {
            elements.push_back(std::move(first));
        }
        if (tok().kind() == TK_COMMA) {
            scanToken();
            continue;
        }
        if (tok().kind() != TK_CLOSE_BRACKET) {
            reportErrorAt(0, tok().text() + msg(" não era esperado"));
            while (tok().kind() != TK_CLOSE_BRACKET && tok().kind() != TK_EOL) scanToken();
        }
        if (tok().kind() == TK_CLOSE_BRACKET) scanToken();
        break;
    }
    return ScriptValue::list(std::move(elements));
}

ScriptValue dictLiteral() {
    Dict entries;
    if (scanToken() == TK_CLOSE_BRACE) {
        scanToken();
        return ScriptValue::dict();
    }
    // Entries without a key get automatic numeric keys. An integer key moves the counter on to
    // that key + 1. Example: {"a", 5: "b", "c"} stores "0": "a", "5": "b", "6": "c".
    int64_t counter = 0;
    while (true) {
        ScriptValue first = evalLevel(1);
        if (tok().kind() == TK_COLON) {
            scanToken();
            ScriptValue value = evalLevel(1);
            if (first.isInteger()) counter = static_cast<int64_t>(first.integerValue()) + 1;
            // Keys are stored as text, so 5 and "5" name the same entry.
            entries.put(toText(first), std::move(value));
        } else {
            entries.put(std::to_string(counter++), std::move(first));
        }
        if (tok().kind() == TK_COMMA) {
            scanToken();
            continue;
        }
        if (tok().kind() != TK_CLOSE_BRACE) {
            reportErrorAt(0, tok().text() + msg(" é um token inválido neste contexto"));
            while (tok().kind() != TK_CLOSE_BRACE && tok().kind() != TK_EOL) scanToken();
        }
        if (tok().kind() == TK_CLOSE_BRACE) scanToken();
        break;
    }
    return ScriptValue::dict(std::move(entries));
}

// ".name" or "[e, ...]" or "[]", the current token being the "." or "[".
bool readSelector(SelectorKeys& keys) {
    // The keys are cleared first because callers reuse one SelectorKeys for every selector in a
    // chain.
    keys.clear();
    if (tok().kind() == TK_DOT) {
        if (scanToken() != TK_IDENT) {
            reportError(msg("Esperava um identificador após o ponto"));
            return false;
        }
        // ".name" becomes a single string key holding the name, so a.x reads like a["x"].
        keys.push_back(ScriptValue::string(tok().text()));
        scanToken();
        return true;
    }
    // "[]" leaves the key list empty, and "[e, f]" gives several keys. Keys are read from level 0,
    // so a range may appear inside the brackets.
    if (scanToken() != TK_CLOSE_BRACKET) {
        while (true) {
            keys.push_back(evalLevel(0));
            if (tok().kind() != TK_COMMA) break;
            scanToken();
        }
    }
    if (tok().kind() != TK_CLOSE_BRACKET) {
        reportErrorAt(0, tok().text() + msg(" não era esperado"));
        while (tok().kind() != TK_CLOSE_BRACKET && tok().kind() != TK_EOL) scanToken();
        // The selector fails only when the line ends before any "]"; a stray token before the
        // bracket is reported and then skipped.
        if (tok().kind() != TK_CLOSE_BRACKET) return false;
    }
    scanToken();
    return true;
}

ScriptValue operand() {
    DepthGuard depth;
    // Once the nesting limit is passed, the rest of the line is skipped and the line is marked
    // failed, so the recursion stops unwinding with partial work.
    if (!depth.ok) {
        reportError(msg("Expressão complexa demais"));
        skipLine();
        failCurrentLine();
        return {};
    }
    ScriptValue v;
    switch (tok().kind()) {
        case TK_INTEGER:
            v = ScriptValue::integer(tok().number());
            scanToken();
            break;
        case TK_STRING: {
            const ScannedToken& literal = *tok().token;
            // A string literal's value is built on its token once; later runs of the line copy the
            // cached value.
            if (literal.literal.isInvalid()) literal.literal = ScriptValue::string(literal.value);
            v = literal.literal;
            scanToken();
            break;
        }
        case TK_IDENT: v = identifier(); break;
        case TK_OPEN_PAREN:
            scanToken();
            v = evalLevel(1);
            if (tok().kind() != TK_CLOSE_PAREN)
                reportError(msg("Faltou fechar parênteses"));
            else
                scanToken();
            break;
        case TK_OPEN_BRACKET: v = listLiteral(); break;
        case TK_OPEN_BRACE: v = dictLiteral(); break;
        case TK_OPERATOR: {
            const uint8_t op = tok().op();
            // "|e|" yields the magnitude of e. A missing closing bar is reported, but the
            // magnitude is still taken.
            if (op == OP_BAR) {
                scanToken();
                v = evalLevel(1);
                if (!isOperator(OP_BAR))
                    reportError(msg("Faltou a barra vertical"));
                else
                    scanToken();
                v = magnitude(v);
            } else if (op == OP_SUB || op == OP_GT || op == OP_LT || op == OP_ADD || op == OP_MUL) {
                scanToken();
                // The prefix operator applies to a single operand, not to a whole expression, so
                // it binds tighter than any binary operator: "-a + b" is (-a) + b.
                v = prefixOperator(op, operand());
            } else {
                reportError("Operador " + tok().text() + " inesperado");
                scanToken();
            }
            break;
        }
        default:
            reportError("Operador " + tok().text() + " inesperado");
            // The end of the line is not consumed, so callers still see where the line stops.
            if (tok().kind() != TK_EOL) scanToken();
            return {};
    }
    SelectorKeys keys;
    // Selectors apply left to right, e.g. a[1].b applies [1] first and then .b. In check mode they
    // are parsed but not applied.
    while (tok().kind() == TK_DOT || tok().kind() == TK_OPEN_BRACKET) {
        if (!readSelector(keys)) return {};
        if (!interp().checkMode) v = applySelector(v, keys);
    }
    return v;
}

// The level of the binary operator at the current token (its code in `op`), or -1.
int operatorLevel(const ScriptValue& left, uint8_t& op) {
    // The scanner stores on each token its binary level and operator code; a negative level means
    // the token is no binary operator.
    const ScannedToken& t = *tok().token;
    if (t.binaryLevel < 0) return -1;
    op = t.binaryOp;
    // The words are operators only after a truth value, or while nothing is reported.
    if ((op == OP_OR || op == OP_AND) && interp().errorOutput &&
        !(left.isInteger() && (left.integerValue() == 0 || left.integerValue() == 1)))
        return -1;
    return t.binaryLevel;
}

// Integer arithmetic and comparisons, the bulk of every loop, without the general dispatch.
bool integerShortcut(uint8_t op, int32_t a, int32_t b, ScriptValue& out) {
    // Addition, subtraction and multiplication are done in unsigned arithmetic and cast back, so
    // they wrap modulo 2^32: 2147483647 + 1 gives -2147483648. Comparisons yield 0 or 1. The
    // caller passes its own left operand as out, which is safe because a and b are already copied.
    const auto wrap = [](uint32_t v) { return static_cast<int32_t>(v); };
    switch (op) {
        case OP_ADD: out = ScriptValue::integer(wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b))); return true;
        case OP_SUB: out = ScriptValue::integer(wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b))); return true;
        case OP_MUL: out = ScriptValue::integer(wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b))); return true;
        case OP_EQ: out = ScriptValue::integer(a == b); return true;
        case OP_NE: out = ScriptValue::integer(a != b); return true;
        case OP_LT: out = ScriptValue::integer(a < b); return true;
        case OP_LE: out = ScriptValue::integer(a <= b); return true;
        case OP_GT: out = ScriptValue::integer(a > b); return true;
        case OP_GE: out = ScriptValue::integer(a >= b); return true;
        case OP_MOD:
            if (b == 0 || b == -1) return false;  // the general path reports or wraps these
            out = ScriptValue::integer(a % b);
            return true;
        // C++ division truncates toward zero, so -7 / 2 gives -3, and -7 % 2 gives -1.
        case OP_DIV:
            if (b == 0 || b == -1) return false;
            out = ScriptValue::integer(a / b);
            return true;
        default: return false;
    }
}

// Precedence climbing: an operand, then every operator at `minLevel` or tighter, each right
// operand parsed one level tighter so that operators of a level chain left to right. The
// comparisons and the range take one operator at most.
ScriptValue evalLevel(int minLevel) {
    // A prefix operand is read first. Each loop pass then takes one operator whose level is at
    // least minLevel, together with its right operand.
    ScriptValue left = operand();
    bool compared = false, ranged = false;
    uint8_t op = OP_NONE;
    for (int level = operatorLevel(left, op); level >= minLevel; level = operatorLevel(left, op)) {
        // Comparisons (level 3) and the range (level 0) are taken once per call. In "a < b < c"
        // the second "<" ends the loop and is left for the caller.
        if (level == 3) {
            if (compared) break;
            compared = true;
        } else if (level == 0) {
            if (ranged) break;
            ranged = true;
        }
        scanToken();
        // The right side is read one level tighter, so operators of the same level chain to the
        // left: "a - b - c" is (a - b) - c.
        ScriptValue right = evalLevel(level + 1);
        if (interp().checkMode)
            left = ScriptValue::undefined();
        else if (!(left.isInteger() && right.isInteger() &&
                   integerShortcut(op, left.integerValue(), right.integerValue(), left)))
            left = binaryOperator(op, left, right);
    }
    return left;
}

}  // namespace

// One counter shared by every nested operand call, across evalLevel and the literal readers.
int& expressionDepth() {
    static int depth = 0;
    return depth;
}

// --- compiled expressions ------------------------------------------------------------------------
//
// Most expressions in loops are made of numbers, strings, plain variables, parentheses and the
// symbol operators. Such an expression is read the same way every time (nothing in it depends
// on a value while it is read), so it is turned once into a tree and evaluated from the tree:
// the same operations in the same order, the same messages, and the scanner left on the same
// token after it. Anything else (calls, selectors, lists, OU and E, whose meaning depends on the
// value before them, tokens with scanner messages) is read token by token as always.

struct CompiledExpression {
    // Integer and Text carry a value, Variable a token, Prefix an operator and a left child, Bars
    // a left child, and Binary an operator with both children.
    enum Kind : uint8_t { Integer, Text, Variable, Binary, Prefix, Bars };
    // Children are added before their parent, so every child index is smaller than the node's own
    // index.
    struct Node {
        Kind kind;
        uint8_t op = OP_NONE;
        int32_t left = -1, right = -1;  // child nodes
        const ScannedToken* token = nullptr;
        ScriptValue value;
    };
    std::vector<Node> nodes;
    std::vector<const ScannedToken*> variables;  // every name it reads, checked before a run
    // A negative root means the compilation failed.
    int32_t root = -1;
    // This is an index into the same token array, copied into the token record's next when a run
    // ends.
    int32_t end = 0;  // the token after the expression
};

namespace {

// Mirrors operand and evalLevel over a token array without evaluating. Any construct it cannot
// express returns -1, which propagates up and makes compile fail.
class ExpressionCompiler {
public:
    ExpressionCompiler(const ScannedToken* tokens, int32_t count, CompiledExpression& out)
        : m_tokens(tokens), m_count(count), m_out(out) {}

    bool compile(int32_t start) {
        m_at = start;
        m_out.root = level(1, 0);
        m_out.end = m_at;
        return m_out.root >= 0;
    }

private:
    // Reads past the end clamp to the last token of the array.
    const ScannedToken& at() const { return m_tokens[std::min(m_at, m_count - 1)]; }

    int32_t add(CompiledExpression::Node node) {
        m_out.nodes.push_back(std::move(node));
        return static_cast<int32_t>(m_out.nodes.size() - 1);
    }

    // Advancing fails at the last token or onto a token not marked plain, so any token with a
    // scanner message makes the compilation give up.
    bool advance() {
        if (m_at >= m_count - 1) return false;
        ++m_at;
        return at().plain;
    }

    int32_t level(int minLevel, int depth) {
        if (depth > kMaxNesting) return -1;
        int32_t left = operand(depth + 1);
        if (left < 0) return -1;
        bool compared = false;
        while (true) {
            const ScannedToken& t = at();
            if (t.binaryLevel < minLevel || t.binaryLevel < 0) break;
            // Returning -1 rather than breaking makes the whole expression fall back to reading
            // token by token, since OU and E depend on the value before them.
            if (t.binaryOp == OP_OR || t.binaryOp == OP_AND) return -1;
            if (t.binaryLevel == 0) break;  // a range is not read at this level
            // Same single-comparison rule as evalLevel, so the tree ends at the same token.
            if (t.binaryLevel == 3) {
                if (compared) break;
                compared = true;
            }
            const uint8_t op = t.binaryOp;
            const int next = t.binaryLevel + 1;
            if (!advance()) return -1;
            const int32_t right = level(next, depth + 1);
            if (right < 0) return -1;
            CompiledExpression::Node node{CompiledExpression::Binary};
            node.op = op;
            node.left = left;
            node.right = right;
            left = add(std::move(node));
        }
        return left;
    }

    int32_t operand(int depth) {
        if (depth > kMaxNesting) return -1;
        const ScannedToken& t = at();
        // Only tokens marked plain are compiled.
        if (!t.plain) return -1;
        int32_t node = -1;
        switch (t.kind) {
            case TK_INTEGER: {
                CompiledExpression::Node n{CompiledExpression::Integer};
                n.value = ScriptValue::integer(t.number);
                node = add(std::move(n));
                if (!advance()) return -1;
                break;
            }
            case TK_STRING: {
                CompiledExpression::Node n{CompiledExpression::Text};
                n.value = ScriptValue::string(t.value);
                node = add(std::move(n));
                if (!advance()) return -1;
                break;
            }
            case TK_IDENT: {
                CompiledExpression::Node n{CompiledExpression::Variable};
                n.token = &t;
                m_out.variables.push_back(&t);
                node = add(std::move(n));
                if (!advance()) return -1;
                // A call, or a module's or a collection's part: read the usual way.
                if (at().kind == TK_OPEN_PAREN) return -1;
                break;
            }
            case TK_OPEN_PAREN: {
                if (!advance()) return -1;
                node = level(1, depth + 1);
                if (node < 0 || at().kind != TK_CLOSE_PAREN) return -1;
                if (!advance()) return -1;
                break;
            }
            case TK_OPERATOR: {
                const uint8_t op = t.op;
                if (op == OP_BAR) {
                    if (!advance()) return -1;
                    const int32_t inner = level(1, depth + 1);
                    // Unlike operand, a missing closing bar here is not reported but refused. A
                    // compiled tree therefore exists only for well-formed expressions, and the
                    // run-time messages stay the same.
                    if (inner < 0 || at().kind != TK_OPERATOR || at().op != OP_BAR) return -1;
                    if (!advance()) return -1;
                    CompiledExpression::Node n{CompiledExpression::Bars};
                    n.left = inner;
                    node = add(std::move(n));
                } else if (op == OP_SUB || op == OP_GT || op == OP_LT || op == OP_ADD || op == OP_MUL) {
                    if (!advance()) return -1;
                    const int32_t inner = operand(depth + 1);
                    if (inner < 0) return -1;
                    CompiledExpression::Node n{CompiledExpression::Prefix};
                    n.op = op;
                    n.left = inner;
                    node = add(std::move(n));
                } else {
                    return -1;
                }
                break;
            }
            default: return -1;
        }
        // Any selector after an operand also abandons the compilation.
        if (at().kind == TK_DOT || at().kind == TK_OPEN_BRACKET) return -1;
        return node;
    }

    const ScannedToken* m_tokens;
    int32_t m_count;
    CompiledExpression& m_out;
    int32_t m_at = 0;
};

// Evaluates the left child before the right one, in the order the token path uses, so side effects
// and messages come in the same order.
ScriptValue evaluate(const CompiledExpression& e, int32_t index) {
    const CompiledExpression::Node& n = e.nodes[static_cast<size_t>(index)];
    switch (n.kind) {
        case CompiledExpression::Integer:
        case CompiledExpression::Text: return n.value;
        case CompiledExpression::Variable: {
            // Names are resolved on every run through the token cache, because the same tree runs
            // in different functions and scripts.
            SymtbEntry* entry = resolveToken(*n.token);
            if (entry && entry->kind == SK_VARIABLE) return readVariable(entry);
            reportError(msg("A variável \"") + n.token->value + msg("\" não foi inicializada"));
            return {};
        }
        case CompiledExpression::Binary: {
            ScriptValue left = evaluate(e, n.left);
            ScriptValue right = evaluate(e, n.right);
            if (!(left.isInteger() && right.isInteger() &&
                  integerShortcut(n.op, left.integerValue(), right.integerValue(), left)))
                left = binaryOperator(n.op, left, right);
            return left;
        }
        case CompiledExpression::Prefix: return prefixOperator(n.op, evaluate(e, n.left));
        case CompiledExpression::Bars: return magnitude(evaluate(e, n.left));
    }
    return {};
}

// The compiled form of the expression at the current token, or null.
const CompiledExpression* compiledAtCurrentToken() {
    const TokenRec& r = tok();
    // The current token must be tokens[next - 1], the token just scanned from this array;
    // otherwise there is no array position to compile from.
    if (!r.tokens || r.next < 1 || r.token != &r.tokens[r.next - 1]) return nullptr;
    const ScannedToken& first = *r.token;
    // compileState is 0 before any attempt, 1 once a tree is stored and 2 after a refusal. Each
    // starting token is compiled at most once, and refusals are remembered.
    if (first.compileState == 0) {
        auto compiled = std::make_shared<CompiledExpression>();
        ExpressionCompiler compiler(r.tokens, r.count, *compiled);
        if (compiler.compile(r.next - 1)) {
            first.compiled = std::move(compiled);
            first.compileState = 1;
        } else {
            first.compileState = 2;
        }
    }
    return first.compileState == 1 ? first.compiled.get() : nullptr;
}

}  // namespace

ScriptValue evalExpression(int level) {
    // Only full expressions outside check mode use the tree, because the tree never evaluates in
    // check mode.
    if (level == 1 && !interp().checkMode) {
        if (const CompiledExpression* e = compiledAtCurrentToken()) {
            // Every name must be a variable or nothing yet; a native or a function written
            // without parentheses is a call, read the usual way.
            bool plain = true;
            for (const ScannedToken* name : e->variables) {
                const SymtbEntry* entry = resolveToken(*name);
                // A name that now resolves to a native, a function or another kind is a call or an
                // error. The tree cannot express that, so the usual reader takes over.
                if (entry && entry->kind != SK_VARIABLE && entry->kind != SK_UNDEFINED) {
                    plain = false;
                    break;
                }
            }
            if (plain) {
                ScriptValue value = evaluate(*e, e->root);
                TokenRec& r = tokenRec();
                // Setting next to the end index and scanning once leaves the current token on the
                // token after the expression, where evalLevel would have left it.
                r.next = e->end;
                scanToken();
                return value;
            }
        }
    }
    return evalLevel(level);
}

// Reads an expression only to move past it. Check mode stops evaluation, and error output is
// switched off, which also makes OU and E always act as operators. Both flags are restored
// afterwards.
void skipExpression() {
    InterpState& s = interp();
    const bool output = s.errorOutput, check = s.checkMode;
    s.errorOutput = false;
    s.checkMode = true;
    evalLevel(1);
    s.errorOutput = output;
    s.checkMode = check;
}

bool parseTarget(AssignTarget& target, bool create) {
    target = AssignTarget{};
    if (tok().kind() != TK_IDENT) return false;
    const InterpState& s = interp();
    // This is the offset of the target's first character in the line. It is used with the current
    // token's offset after the selectors to cut out the target's text.
    const size_t start = tok().token->start;
    target.name = tok().value();
    target.script = s.currentSlot;
    SymtbEntry* entry = resolveCurrentName();
    if (entry && entry->kind == SK_MODULE) {
        // Writing to a module's member targets that module's script, held in data2.
        target.script = entry->data2;
        // Both scans must succeed; the second runs only if the first found a dot.
        if (scanToken() != TK_DOT || scanToken() != TK_IDENT) {
            reportError(msg("Esperava um identificador após o ponto"));
            return false;
        }
        target.name = tok().value();
        entry = lookupSymbol(target.script, nullptr, target.name, false);
    }
    if (entry && entry->kind != SK_UNDEFINED && entry->kind != SK_VARIABLE) {
        reportError("\"" + target.name + msg("\" é um identificador de ") + symbolKindWord(entry->kind) +
                    msg("; não pode ser nome de variável"));
        return false;
    }
    target.variable = entry && entry->kind == SK_VARIABLE ? entry : nullptr;
    // With create set, a name not yet a variable is made one before the selectors are read;
    // createTarget's failure ends the parse without a report.
    if (create && !target.variable && !createTarget(target)) return false;
    scanToken();
    // Each selector group gets its own key list, so a[1].b gives two groups.
    while (tok().kind() == TK_DOT || tok().kind() == TK_OPEN_BRACKET) {
        target.selectors.emplace_back();
        if (!readSelector(target.selectors.back())) return false;
    }
    // The target as written is only ever said in the messages of a store through selectors.
    if (!target.selectors.empty()) {
        const size_t end = tok().token->start;
        const std::string_view line = tok().lineText;
        // The text is trimmed of blanks and is empty when the end offset does not pass the start.
        target.text = std::string(base::trimBlanks(line.substr(start, end > start ? end - start : 0)));
    }
    return true;
}

bool createTarget(AssignTarget& target) {
    // Passing true asks lookupSymbol for an entry, and an entry of undefined kind is turned into a
    // variable. An entry of any other kind makes the creation fail.
    SymtbEntry* entry = lookupSymbol(target.script, nullptr, target.name, true);
    if (!entry) return false;
    if (entry->kind == SK_UNDEFINED) entry->kind = SK_VARIABLE;
    if (entry->kind != SK_VARIABLE) return false;
    target.variable = entry;
    return true;
}

bool assignTarget(const AssignTarget& target, ScriptValue value) {
    if (!target.variable) return false;
    VariableCell* cell = variableCell(target.variable);
    if (!cell) return false;
    // A cell with a non-negative iterator field is refused with a report, so the variable cannot
    // be changed while that field is set.
    if (cell->iterator >= 0) {
        reportError("Tentativa de modificar o iterador " + target.variable->name);
        return false;
    }
    if (target.selectors.empty()) {
        cell->value = std::move(value);
        return true;
    }
    // Storing through selectors goes to storeThroughSelectors, which also gets the target's text
    // for its messages.
    return storeThroughSelectors(cell->value, target.selectors, std::move(value), target.text);
}

ScriptValue targetValue(const AssignTarget& target) {
    // A target without a variable reads as the empty value. Otherwise the variable is read, and
    // each selector group is applied in the order it was written.
    if (!target.variable) return {};
    ScriptValue v = readVariable(target.variable);
    for (const SelectorKeys& keys : target.selectors) v = applySelector(v, keys);
    return v;
}

}  // namespace script
