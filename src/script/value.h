#pragma once

// The language's values. A value is a kind and a payload: integers and ranges in place;
// strings, dictionaries and lists in a shared, reference-counted body. Copying a value
// shares the body, so two variables assigned from one list see each other's changes; only
// DUPLICA (deepCopy) makes an independent one. Texts are code page 1252.
//
// Operators never fail loudly: a combination that means nothing gives an invalid value, and
// the statement that receives it reports. The few messages of this layer ("Divisão por ZERO
// evitada", "Estouro durante potenciação", the assignment errors) go through reportError.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


namespace script {

enum ValueKind : uint8_t {
    VK_INVALID = 0,    // "inválido": the result of every failed operation
    VK_UNDEFINED = 1,  // "indefinido": a missing argument, a declared variable with no value
    VK_INTEGER = 2,    // "inteiro"
    VK_RANGE = 3,      // "faixa"
    VK_STRING = 4,     // "cadeia"
    VK_DICT = 5,       // "dicionário"
    VK_LIST = 6,       // "lista"
};

// The kind's word, code page 1252 ("inválido", "indefinido", "inteiro", "faixa", "cadeia",
// "dicionário", "lista").
const std::string& kindWord(ValueKind kind);

class ScriptValue;

// The head of every shared body. Bodies are linked into one registry, so that the counters of
// the symbol listing can walk what is alive without the hot paths keeping totals. The count is
// 32 bits: a 16-bit one would wrap after 32767 shares and free a body still in use.
struct ObjRec {
    int32_t refs;
    ValueKind kind;
    ObjRec* prev;
    ObjRec* next;
};

// Frees a body whose last share went.
void freeBody(ObjRec* body);

// Entries keep their insertion order; putting an existing key replaces its value.
class Dict {
public:
    size_t size() const;
    bool empty() const;
    const std::pair<std::string, ScriptValue>& at(size_t i) const;
    std::pair<std::string, ScriptValue>& at(size_t i);
    ScriptValue* find(std::string_view key);
    const ScriptValue* find(std::string_view key) const;
    void put(std::string key, ScriptValue value);
    // Removes the entry and gives its value; nothing when absent.
    std::optional<ScriptValue> erase(std::string_view key);
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    // The index of a big dictionary: open addressing over entry numbers (plus one; 0 is a free
    // slot) with their hashes, twice as many slots as entries at least.
    // Compact and cache-friendly where a node-based map chases a pointer per step.
    uint32_t hashOf(std::string_view key) const;
    size_t indexOf(std::string_view key, uint32_t hash) const;
    void placeInIndex(size_t entry);
    void rebuildIndex(size_t slots);

    std::vector<std::pair<std::string, ScriptValue>> m_entries;
    std::vector<uint32_t> m_hashes;
    std::vector<uint64_t> m_slots;  // the hash in the high half: most probes stop in this array
};

using List = std::vector<ScriptValue>;

class ScriptValue {
public:
    ScriptValue() = default;  // invalid
    // Values are copied and moved on every step of a script: these stay inline, and only the
    // last share of a body leaves them.
    ScriptValue(const ScriptValue& other)
        : m_kind(other.m_kind), m_a(other.m_a), m_b(other.m_b), m_body(other.m_body) {
        if (m_body) ++m_body->refs;
    }
    ScriptValue(ScriptValue&& other) noexcept
        : m_kind(other.m_kind), m_a(other.m_a), m_b(other.m_b), m_body(other.m_body) {
        other.m_kind = VK_INVALID;
        other.m_body = nullptr;
    }
    ScriptValue& operator=(const ScriptValue& other) {
        // The new body gains its share before the old one loses ours: `other` may live inside
        // the old body (x := x[0]), or be this very value.
        if (other.m_body) ++other.m_body->refs;
        ObjRec* old = m_body;
        m_kind = other.m_kind;
        m_a = other.m_a;
        m_b = other.m_b;
        m_body = other.m_body;
        release(old);
        return *this;
    }
    ScriptValue& operator=(ScriptValue&& other) noexcept {
        if (this == &other) return *this;
        ObjRec* old = m_body;
        m_kind = other.m_kind;
        m_a = other.m_a;
        m_b = other.m_b;
        m_body = other.m_body;
        other.m_kind = VK_INVALID;
        other.m_body = nullptr;
        release(old);
        return *this;
    }
    ~ScriptValue() { release(m_body); }

    static ScriptValue invalid() { return {}; }
    static ScriptValue undefined() { return ScriptValue(VK_UNDEFINED, 0, 0); }
    static ScriptValue integer(int32_t n) { return ScriptValue(VK_INTEGER, n, 0); }
    static ScriptValue range(int32_t low, int32_t high) { return ScriptValue(VK_RANGE, low, high); }
    static ScriptValue string(std::string text);
    static ScriptValue dict(Dict entries = {});
    static ScriptValue list(List elements = {});

    ValueKind kind() const { return m_kind; }
    bool isInvalid() const { return m_kind == VK_INVALID; }
    bool isUndefined() const { return m_kind == VK_UNDEFINED; }
    bool isInteger() const { return m_kind == VK_INTEGER; }
    bool isString() const { return m_kind == VK_STRING; }
    bool isDict() const { return m_kind == VK_DICT; }
    bool isList() const { return m_kind == VK_LIST; }

    int32_t integerValue() const { return m_a; }  // also a range's low bound
    int32_t rangeLow() const { return m_a; }
    int32_t rangeHigh() const { return m_b; }
    // The shared body's contents; only for the matching kind. Changes through the mutable
    // forms are seen by every value that shares the body.
    const std::string& text() const;
    std::string& text();
    const Dict& dictValue() const;
    Dict& dictValue();
    const List& listValue() const;
    List& listValue();
    // How many values share this body (0 for kinds without one).
    int32_t shareCount() const;

private:
    ScriptValue(ValueKind kind, int32_t a, int32_t b) : m_kind(kind), m_a(a), m_b(b) {}
    static void release(ObjRec* body) {
        if (body && --body->refs == 0) freeBody(body);
    }

    ValueKind m_kind = VK_INVALID;
    int32_t m_a = 0;
    int32_t m_b = 0;
    ObjRec* m_body = nullptr;
};

inline size_t Dict::size() const { return m_entries.size(); }
inline bool Dict::empty() const { return m_entries.empty(); }

// --- conversions ---------------------------------------------------------------------------

// The language's integer parse: leading blanks, an optional "+" or "-", then decimal digits,
// or hexadecimal digits after "$", "x", "X" or "0x"; nothing else, not empty. The number
// must fit: -2147483648 to 2147483647, or up to $FFFFFFFF written in hexadecimal (its 32 bits
// read as a signed number). Every conversion of a text to an integer in the language is this.
std::optional<int32_t> parseIntegerText(std::string_view text);
// A string value's number, or invalid when its text is no number.
ScriptValue stringToInteger(const ScriptValue& v);
// Integer stays; a numeric string becomes its number, any other string invalid; other kinds
// stay as they are. Inline: most values that reach it are integers already, and stay a copy.
inline ScriptValue toInteger(const ScriptValue& v) { return v.isString() ? stringToInteger(v) : v; }
// The text form of every kind but invalid ("inválido" for that one too, where it is shown).
std::string toText(const ScriptValue& v);
// Conditions: a non-zero integer, a non-empty string, dictionary or list.
bool truth(const ScriptValue& v);
// An independent copy of a string, dictionary or list, all the way down; invalid otherwise.
ScriptValue deepCopy(const ScriptValue& v);

// --- operators -----------------------------------------------------------------------------

// a <op> b for every binary operator code of the scanner (OP_EQ .. OP_BAR except OP_BAR),
// with the meanings by operand kinds. E and OU take both values already evaluated.
ScriptValue binaryOperator(uint8_t op, const ScriptValue& a, const ScriptValue& b);
// Prefix "-" (negate, reverse), ">" (maximum), "<" (minimum), "+" (sum), "*" (product).
ScriptValue prefixOperator(uint8_t op, const ScriptValue& v);
// The bars |v|: absolute value, length, entry count, element count; invalid otherwise.
ScriptValue magnitude(const ScriptValue& v);
// Equality as "=" has it (numeric-or-text for integers and strings, deep for collections);
// used also by POS and PROCURA. Pairs "=" cannot compare are unequal.
bool valuesEqual(const ScriptValue& a, const ScriptValue& b);

// --- selectors -----------------------------------------------------------------------------

// One selector: ".name" is one string key; "[e1, e2, ...]" its expressions' values; "[]" is
// empty. Several keys in one selector give a collection of the single results.
using SelectorKeys = std::vector<ScriptValue>;

ScriptValue applySelector(const ScriptValue& target, const SelectorKeys& keys);
// Stores `value` where the selectors lead inside `root` (the variable's value), appending to
// lists at their length or at "[]" and adding missing dictionary keys. `target` is the
// variable as written, for the messages. False after reporting why.
bool storeThroughSelectors(ScriptValue& root, std::span<const SelectorKeys> selectors, ScriptValue value,
                           std::string_view target);

// --- counters (for the symbol listing) -----------------------------------------------------

struct ValueCounters {
    int64_t dictionaryNodes = 0;  // dictionary entries alive
    int64_t listNodes = 0;        // list elements alive
    int64_t bodies = 0;           // shared bodies alive
};
// Walks the bodies alive: they are few next to the work a listing does.
ValueCounters valueCounters();

}  // namespace script
