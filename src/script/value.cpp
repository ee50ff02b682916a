#include "script/value.h"

#include "script/lex.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <limits>

#include "script/errors.h"

namespace script {

// --- shared bodies -------------------------------------------------------------------------

namespace {

struct StringRec : ObjRec {
    std::string text;
};
struct DictRec : ObjRec {
    Dict dict;
};
struct ListRec : ObjRec {
    List list;
};

// The registry's sentinel: a circular list, so linking and unlinking never test for ends.
// Constant-initialised, hence usable by values that live in other files' statics.
constinit ObjRec g_registry{0, VK_INVALID, &g_registry, &g_registry};

void linkBody(ObjRec* body) {
    body->next = g_registry.next;
    body->prev = &g_registry;
    g_registry.next->prev = body;
    g_registry.next = body;
}

void unlinkBody(ObjRec* body) {
    body->prev->next = body->next;
    body->next->prev = body->prev;
}

template <typename Rec, typename Payload>
Rec* newBody(ValueKind kind, Payload&& payload) {
    Rec* body = new Rec{{1, kind, nullptr, nullptr}, std::forward<Payload>(payload)};
    linkBody(body);
    return body;
}

void destroyBody(ObjRec* body) {
    switch (body->kind) {
    case VK_STRING: delete static_cast<StringRec*>(body); break;
    case VK_DICT: delete static_cast<DictRec*>(body); break;
    case VK_LIST: delete static_cast<ListRec*>(body); break;
    default: assert(false); break;
    }
}

// Freeing a list frees its elements, which may be lists in turn: a script that wraps a list
// in a list a million times would overflow the stack if that recursed. Bodies that reach zero
// while another is being destroyed wait in a chain (through their registry link, which they
// no longer need) and are destroyed one after another by the outermost call.
bool g_freeing = false;
ObjRec* g_pending = nullptr;

}  // namespace

void freeBody(ObjRec* body) {
    unlinkBody(body);
    if (g_freeing) {
        body->next = g_pending;
        g_pending = body;
        return;
    }
    g_freeing = true;
    destroyBody(body);
    while (g_pending) {
        ObjRec* next = g_pending;
        g_pending = next->next;
        destroyBody(next);
    }
    g_freeing = false;
}

namespace {

// Text forms, equality and copies follow nested collections by recursion. A list can hold
// itself (x[0] := x), and a very deep nesting would exhaust the stack, so past this depth the
// walk stops: the text shows "...", a copy fails, a comparison finds the values unequal.
constexpr int kMaxNesting = 1000;

}  // namespace

// --- Dict ----------------------------------------------------------------------------------

// Small dictionaries are searched by a plain scan, which beats hashing at this size; the
// index is built when a dictionary grows past it and kept in step from then on.
namespace {
constexpr size_t kIndexFrom = 8;
}

const std::pair<std::string, ScriptValue>& Dict::at(size_t i) const { return m_entries[i]; }
std::pair<std::string, ScriptValue>& Dict::at(size_t i) { return m_entries[i]; }

ScriptValue* Dict::find(std::string_view key) {
    return const_cast<ScriptValue*>(std::as_const(*this).find(key));
}

uint32_t Dict::hashOf(std::string_view key) const {
    const uint64_t h = std::hash<std::string_view>{}(key);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

size_t Dict::indexOf(std::string_view key, uint32_t hash) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint64_t held = m_slots[slot];
        if (held == 0) return std::string_view::npos;
        const size_t entry = static_cast<uint32_t>(held) - 1;
        if (static_cast<uint32_t>(held >> 32) == hash && m_entries[entry].first == key) return entry;
    }
}

void Dict::placeInIndex(size_t entry) {
    const size_t mask = m_slots.size() - 1;
    const uint32_t hash = m_hashes[entry];
    size_t slot = hash & mask;
    while (m_slots[slot] != 0) slot = (slot + 1) & mask;
    m_slots[slot] = (uint64_t{hash} << 32) | static_cast<uint32_t>(entry + 1);
}

void Dict::rebuildIndex(size_t slots) {
    m_slots.assign(slots, 0);
    for (size_t i = 0; i < m_entries.size(); ++i) placeInIndex(i);
}

const ScriptValue* Dict::find(std::string_view key) const {
    if (m_slots.empty()) {
        for (const auto& entry : m_entries)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    const size_t i = indexOf(key, hashOf(key));
    return i == std::string_view::npos ? nullptr : &m_entries[i].second;
}

void Dict::put(std::string key, ScriptValue value) {
    if (ScriptValue* old = find(key)) {
        *old = std::move(value);
        return;
    }
    const uint32_t hash = m_slots.empty() && m_entries.size() < kIndexFrom ? 0 : hashOf(key);
    m_entries.emplace_back(std::move(key), std::move(value));
    if (!m_slots.empty()) {
        m_hashes.push_back(hash);
        if (m_entries.size() * 2 > m_slots.size())
            rebuildIndex(m_slots.size() * 2);
        else
            placeInIndex(m_entries.size() - 1);
    } else if (m_entries.size() > kIndexFrom) {
        m_hashes.clear();
        for (const auto& entry : m_entries) m_hashes.push_back(hashOf(entry.first));
        rebuildIndex(64);
    }
}

std::optional<ScriptValue> Dict::erase(std::string_view key) {
    size_t pos = 0;
    if (m_slots.empty()) {
        while (pos < m_entries.size() && m_entries[pos].first != key) ++pos;
        if (pos == m_entries.size()) return std::nullopt;
    } else {
        pos = indexOf(key, hashOf(key));
        if (pos == std::string_view::npos) return std::nullopt;
    }
    ScriptValue value = std::move(m_entries[pos].second);
    m_entries.erase(m_entries.begin() + static_cast<ptrdiff_t>(pos));
    // The entries after the removed one moved down by one: the index is laid again.
    if (!m_slots.empty()) {
        m_hashes.erase(m_hashes.begin() + static_cast<ptrdiff_t>(pos));
        rebuildIndex(m_slots.size());
    }
    return value;
}

// --- ScriptValue ---------------------------------------------------------------------------

ScriptValue ScriptValue::string(std::string text) {
    ScriptValue v;
    v.m_kind = VK_STRING;
    v.m_body = newBody<StringRec>(VK_STRING, std::move(text));
    return v;
}

ScriptValue ScriptValue::dict(Dict entries) {
    ScriptValue v;
    v.m_kind = VK_DICT;
    v.m_body = newBody<DictRec>(VK_DICT, std::move(entries));
    return v;
}

ScriptValue ScriptValue::list(List elements) {
    ScriptValue v;
    v.m_kind = VK_LIST;
    v.m_body = newBody<ListRec>(VK_LIST, std::move(elements));
    return v;
}

const std::string& ScriptValue::text() const {
    assert(m_kind == VK_STRING);
    return static_cast<const StringRec*>(m_body)->text;
}
std::string& ScriptValue::text() {
    assert(m_kind == VK_STRING);
    return static_cast<StringRec*>(m_body)->text;
}
const Dict& ScriptValue::dictValue() const {
    assert(m_kind == VK_DICT);
    return static_cast<const DictRec*>(m_body)->dict;
}
Dict& ScriptValue::dictValue() {
    assert(m_kind == VK_DICT);
    return static_cast<DictRec*>(m_body)->dict;
}
const List& ScriptValue::listValue() const {
    assert(m_kind == VK_LIST);
    return static_cast<const ListRec*>(m_body)->list;
}
List& ScriptValue::listValue() {
    assert(m_kind == VK_LIST);
    return static_cast<ListRec*>(m_body)->list;
}

int32_t ScriptValue::shareCount() const { return m_body ? m_body->refs : 0; }

const std::string& kindWord(ValueKind kind) {
    static const std::string words[] = {"inv\xE1lido", "indefinido", "inteiro", "faixa",
                                        "cadeia",      "dicion\xE1rio", "lista"};
    return words[kind <= VK_LIST ? kind : VK_INVALID];
}

// --- conversions ---------------------------------------------------------------------------

std::optional<int32_t> parseIntegerText(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t base = 10;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && text[i + 1] == 'x') {
        base = 16;
        i += 2;
    }
    if (i == n) return std::nullopt;
    // A number that does not fit in 32 bits is no number at all: wrapped, "4294967297" would
    // pass for 1. The digits stop as soon as they pass 32 bits; the exact bound is looked at
    // once they are all read, so a text that is no number fails at its first letter as cheaply
    // as ever (comparisons ask this of every string they meet).
    uint32_t value = 0;
    for (; i < n; ++i) {
        char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        if (__builtin_mul_overflow(value, base, &value) || __builtin_add_overflow(value, digit, &value))
            return std::nullopt;
    }
    // A negative number may reach -2147483648; a hexadecimal one may use all 32 bits, so that
    // "$FFFFFFFF" stays the -1 it has always been.
    if (value > (negative ? 0x80000000u : base == 16 ? 0xFFFFFFFFu : 0x7FFFFFFFu)) return std::nullopt;
    return static_cast<int32_t>(negative ? 0u - value : value);
}

namespace {

// The number an integer or a numeric string stands for.
std::optional<int32_t> numberOf(const ScriptValue& v) {
    if (v.isInteger()) return v.integerValue();
    if (v.isString()) return parseIntegerText(v.text());
    return std::nullopt;
}

void appendInteger(std::string& out, int32_t n) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, result.ptr);
}

std::string integerText(int32_t n) {
    std::string out;
    appendInteger(out, n);
    return out;
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
}

void appendText(std::string& out, const ScriptValue& v, int depth) {
    switch (v.kind()) {
    case VK_INVALID: out += kindWord(VK_INVALID); return;
    case VK_UNDEFINED: out += kindWord(VK_UNDEFINED); return;
    case VK_INTEGER: appendInteger(out, v.integerValue()); return;
    case VK_RANGE:
        out += '[';
        appendInteger(out, v.rangeLow());
        out += ':';
        appendInteger(out, v.rangeHigh());
        out += ']';
        return;
    case VK_STRING: out += v.text(); return;
    case VK_DICT: {
        if (depth >= kMaxNesting) {
            out += "{...}";
            return;
        }
        // Keys are written between quotes as they stand; only string values have their
        // quotes doubled, as the listing always showed them.
        out += '{';
        bool first = true;
        for (const auto& [key, value] : v.dictValue()) {
            if (!first) out += ", ";
            first = false;
            out += '"';
            out += key;
            out += "\" : ";
            if (value.isString())
                appendQuoted(out, value.text());
            else
                appendText(out, value, depth + 1);
        }
        out += '}';
        return;
    }
    case VK_LIST: {
        if (depth >= kMaxNesting) {
            out += "[...]";
            return;
        }
        // Elements by their plain text forms (a string without quotes); an invalid element,
        // which has no value to show, is a "?".
        out += '[';
        bool first = true;
        for (const ScriptValue& element : v.listValue()) {
            if (!first) out += ", ";
            first = false;
            if (element.isInvalid())
                out += '?';
            else
                appendText(out, element, depth + 1);
        }
        out += ']';
        return;
    }
    }
}

}  // namespace

ScriptValue stringToInteger(const ScriptValue& v) {
    auto n = parseIntegerText(v.text());
    return n ? ScriptValue::integer(*n) : ScriptValue::invalid();
}

std::string toText(const ScriptValue& v) {
    if (v.isString()) return v.text();
    std::string out;
    appendText(out, v, 0);
    return out;
}

bool truth(const ScriptValue& v) {
    switch (v.kind()) {
    case VK_INTEGER: return v.integerValue() != 0;
    case VK_STRING: return !v.text().empty();
    case VK_DICT: return !v.dictValue().empty();
    case VK_LIST: return !v.listValue().empty();
    default: return false;
    }
}

namespace {

// Copies v all the way down into out; false when the nesting is too deep (or cyclic).
bool copyDeep(const ScriptValue& v, ScriptValue& out, int depth) {
    switch (v.kind()) {
    case VK_STRING: out = ScriptValue::string(v.text()); return true;
    case VK_DICT: {
        if (depth >= kMaxNesting) return false;
        Dict copy;
        for (const auto& [key, value] : v.dictValue()) {
            ScriptValue element;
            if (!copyDeep(value, element, depth + 1)) return false;
            copy.put(key, std::move(element));
        }
        out = ScriptValue::dict(std::move(copy));
        return true;
    }
    case VK_LIST: {
        if (depth >= kMaxNesting) return false;
        List copy;
        copy.reserve(v.listValue().size());
        for (const ScriptValue& value : v.listValue()) {
            copy.emplace_back();
            if (!copyDeep(value, copy.back(), depth + 1)) return false;
        }
        out = ScriptValue::list(std::move(copy));
        return true;
    }
    default: out = v; return true;
    }
}

}  // namespace

ScriptValue deepCopy(const ScriptValue& v) {
    if (!v.isString() && !v.isDict() && !v.isList()) return {};
    ScriptValue out;
    if (!copyDeep(v, out, 0)) return {};
    return out;
}

// --- operators -----------------------------------------------------------------------------

namespace {

ScriptValue boolean(bool b) { return ScriptValue::integer(b ? 1 : 0); }

bool isScalar(const ScriptValue& v) { return v.isInteger() || v.isString(); }

std::string_view textView(const ScriptValue& v, std::string& scratch) {
    if (v.isString()) return v.text();
    scratch = integerText(v.integerValue());
    return scratch;
}

// The language's order of integers and strings: numerically when both are numbers, else by
// their texts byte by byte. Gives <0, 0 or >0.
int compareScalars(const ScriptValue& a, const ScriptValue& b) {
    if (a.isInteger() && b.isInteger())
        return (a.integerValue() > b.integerValue()) - (a.integerValue() < b.integerValue());
    auto na = numberOf(a);
    auto nb = numberOf(b);
    if (na && nb) return (*na > *nb) - (*na < *nb);
    std::string scratchA, scratchB;
    int c = textView(a, scratchA).compare(textView(b, scratchB));
    return (c > 0) - (c < 0);
}

bool equalAt(const ScriptValue& a, const ScriptValue& b, int depth) {
    if (isScalar(a) && isScalar(b)) return compareScalars(a, b) == 0;
    if (a.isUndefined() || b.isUndefined()) return a.isUndefined() && b.isUndefined();
    if (depth >= kMaxNesting) return false;
    if (a.isList() && b.isList()) {
        const List& x = a.listValue();
        const List& y = b.listValue();
        if (&x == &y) return true;
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!equalAt(x[i], y[i], depth + 1)) return false;
        return true;
    }
    // Dictionaries compare entry by entry in their order, keys and values alike.
    if (a.isDict() && b.isDict()) {
        const Dict& x = a.dictValue();
        const Dict& y = b.dictValue();
        if (&x == &y) return true;
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (x.at(i).first != y.at(i).first || !equalAt(x.at(i).second, y.at(i).second, depth + 1))
                return false;
        return true;
    }
    return false;
}

// Wrap-around arithmetic on 32 bits, done unsigned so that no overflow is undefined.
int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t wrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

ScriptValue divide(uint8_t op, int32_t a, int32_t b) {
    if (b == 0) {
        reportError("Divis\xE3o por ZERO evitada");
        b = 1;
    }
    // INT32_MIN / -1 does not fit and traps on x86; it gives the wrapped quotient, which is
    // INT32_MIN again, and the remainder 0.
    if (b == -1) return ScriptValue::integer(op == OP_DIV ? wrapNeg(a) : 0);
    return ScriptValue::integer(op == OP_DIV ? a / b : a % b);
}

ScriptValue power(int32_t base, int32_t exponent) {
    if (exponent <= 0) return ScriptValue::integer(1);
    // These never leave the range, and a large exponent would cost a multiplication each.
    if (base == 0 || base == 1) return ScriptValue::integer(base);
    if (base == -1) return ScriptValue::integer(exponent % 2 ? -1 : 1);
    // Each factor and the running result fit in 32 bits, so their product fits in 64; the
    // range is checked after every multiplication, before a wrap could hide the overflow.
    int64_t result = 1;
    for (int32_t i = 0; i < exponent; ++i) {
        result *= base;
        if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max()) {
            reportError("Estouro durante potencia\xE7\xE3o");
            return {};
        }
    }
    return ScriptValue::integer(static_cast<int32_t>(result));
}

ScriptValue arithmetic(uint8_t op, int32_t a, int32_t b) {
    switch (op) {
    case OP_ADD: return ScriptValue::integer(wrapAdd(a, b));
    case OP_SUB: return ScriptValue::integer(wrapSub(a, b));
    case OP_MUL: return ScriptValue::integer(wrapMul(a, b));
    case OP_DIV:
    case OP_MOD: return divide(op, a, b);
    case OP_POW: return power(a, b);
    default: return {};
    }
}

ScriptValue compare(uint8_t op, const ScriptValue& a, const ScriptValue& b) {
    int c;
    if (isScalar(a) && isScalar(b)) {
        c = compareScalars(a, b);
    } else if (a.isUndefined() && b.isUndefined()) {
        c = 0;
    } else if (a.isUndefined() || b.isUndefined()) {
        // "indefinido" against anything else: unequal, and never ordered.
        if (op == OP_EQ) return boolean(false);
        if (op == OP_NE) return boolean(true);
        return boolean(false);
    } else if ((op == OP_EQ || op == OP_NE) &&
               ((a.isList() && b.isList()) || (a.isDict() && b.isDict()))) {
        bool equal = equalAt(a, b, 0);
        return boolean(op == OP_EQ ? equal : !equal);
    } else {
        return {};
    }
    switch (op) {
    case OP_EQ: return boolean(c == 0);
    case OP_NE: return boolean(c != 0);
    case OP_GT: return boolean(c > 0);
    case OP_GE: return boolean(c >= 0);
    case OP_LT: return boolean(c < 0);
    case OP_LE: return boolean(c <= 0);
    default: return {};
    }
}

// "=*", "*=", "*=*" on two lists: the right list as a run of consecutive elements.
bool listRunAt(const List& hay, const List& needle, size_t at) {
    for (size_t i = 0; i < needle.size(); ++i)
        if (!equalAt(hay[at + i], needle[i], 0)) return false;
    return true;
}

ScriptValue matchOperator(uint8_t op, const ScriptValue& a, const ScriptValue& b) {
    if (a.isString() && b.isString()) {
        std::string_view hay = a.text();
        std::string_view needle = b.text();
        if (needle.empty()) return boolean(false);
        switch (op) {
        case OP_STARTS: return boolean(hay.starts_with(needle));
        case OP_ENDS: return boolean(hay.ends_with(needle));
        default: return boolean(hay.find(needle) != std::string_view::npos);
        }
    }
    if (a.isList() && b.isList()) {
        // An empty right list is found nowhere, as the empty right string is.
        const List& hay = a.listValue();
        const List& needle = b.listValue();
        if (needle.empty() || needle.size() > hay.size()) return boolean(false);
        size_t last = hay.size() - needle.size();
        switch (op) {
        case OP_STARTS: return boolean(listRunAt(hay, needle, 0));
        case OP_ENDS: return boolean(listRunAt(hay, needle, last));
        default:
            for (size_t at = 0; at <= last; ++at)
                if (listRunAt(hay, needle, at)) return boolean(true);
            return boolean(false);
        }
    }
    return {};
}

bool listHolds(const List& list, const ScriptValue& v) {
    for (const ScriptValue& element : list)
        if (equalAt(element, v, 0)) return true;
    return false;
}

// "-" keeps what the right side does not hold, "*" what it holds.
ScriptValue collectionOperator(uint8_t op, const ScriptValue& a, const ScriptValue& b) {
    bool keepHeld = op == OP_MUL;
    if (a.isList() && b.isList()) {
        List out;
        for (const ScriptValue& element : a.listValue())
            if (listHolds(b.listValue(), element) == keepHeld) out.push_back(element);
        return ScriptValue::list(std::move(out));
    }
    if (a.isDict() && b.isDict()) {
        Dict out;
        for (const auto& [key, value] : a.dictValue()) {
            const ScriptValue* other = b.dictValue().find(key);
            bool held = other && equalAt(*other, value, 0);
            if (held == keepHeld) out.put(key, value);
        }
        return ScriptValue::dict(std::move(out));
    }
    return {};
}

// A script that doubles a text or a list in a loop would take all the memory there is and
// end the program; past these sizes "+" refuses.
constexpr size_t kMaxTextBytes = size_t(256) << 20;
constexpr size_t kMaxListElements = size_t(16) << 20;

ScriptValue tooBig() {
    reportError("Mem\xF3ria insuficiente");
    return {};
}

ScriptValue addValues(const ScriptValue& a, const ScriptValue& b) {
    if (isScalar(a) && isScalar(b)) {
        auto na = numberOf(a);
        auto nb = numberOf(b);
        if (na && nb) return ScriptValue::integer(wrapAdd(*na, *nb));
        std::string scratch, scratchB;
        const std::string_view left = textView(a, scratch), right = textView(b, scratchB);
        if (left.size() + right.size() > kMaxTextBytes) return tooBig();
        std::string out;
        out.reserve(left.size() + right.size());
        out.append(left).append(right);
        return ScriptValue::string(std::move(out));
    }
    if (a.isList() && b.isList()) {
        if (a.listValue().size() + b.listValue().size() > kMaxListElements) return tooBig();
        List out;
        out.reserve(a.listValue().size() + b.listValue().size());
        out.insert(out.end(), a.listValue().begin(), a.listValue().end());
        out.insert(out.end(), b.listValue().begin(), b.listValue().end());
        return ScriptValue::list(std::move(out));
    }
    if (a.isDict() && b.isDict()) {
        Dict out = a.dictValue();
        for (const auto& [key, value] : b.dictValue()) out.put(key, value);
        return ScriptValue::dict(std::move(out));
    }
    return {};
}

}  // namespace

ScriptValue binaryOperator(uint8_t op, const ScriptValue& a, const ScriptValue& b) {
    // Two integers are the common case by far; they skip every conversion.
    if (a.isInteger() && b.isInteger() && op >= OP_ADD && op <= OP_POW)
        return arithmetic(op, a.integerValue(), b.integerValue());
    switch (op) {
    case OP_EQ:
    case OP_NE:
    case OP_GT:
    case OP_GE:
    case OP_LT:
    case OP_LE: return compare(op, a, b);
    case OP_CONTAINS:
    case OP_STARTS:
    case OP_ENDS: return matchOperator(op, a, b);
    case OP_ADD: return addValues(a, b);
    case OP_SUB:
    case OP_MUL:
        if (isScalar(a) && isScalar(b)) break;
        return collectionOperator(op, a, b);
    case OP_DIV:
    case OP_MOD:
    case OP_POW: break;
    case OP_OR:
    case OP_AND:
        if (a.isInvalid() || b.isInvalid()) return {};
        return boolean(op == OP_AND ? truth(a) && truth(b) : truth(a) || truth(b));
    case OP_RANGE:
        if (a.isInteger() && b.isInteger()) return ScriptValue::range(a.integerValue(), b.integerValue());
        return {};
    default: return {};
    }
    // The numeric operators: numeric strings take part as their numbers.
    auto na = numberOf(a);
    auto nb = numberOf(b);
    if (!na || !nb) return {};
    return arithmetic(op, *na, *nb);
}

namespace {

// ">", "<", "+", "*" before a list of integers only or strings only.
ScriptValue aggregate(uint8_t op, const List& list) {
    if (list.empty()) return {};
    bool integers = list.front().isInteger();
    if (!integers && !list.front().isString()) return {};
    for (const ScriptValue& element : list)
        if (element.kind() != list.front().kind()) return {};
    switch (op) {
    case OP_GT:
    case OP_LT: {
        // Strings are ordered as the comparison operators order them.
        const ScriptValue* best = &list.front();
        for (const ScriptValue& element : list) {
            int c = compareScalars(element, *best);
            if (op == OP_GT ? c > 0 : c < 0) best = &element;
        }
        return *best;
    }
    case OP_ADD: {
        if (integers) {
            int32_t sum = 0;
            for (const ScriptValue& element : list) sum = wrapAdd(sum, element.integerValue());
            return ScriptValue::integer(sum);
        }
        std::string out;
        for (const ScriptValue& element : list) out += element.text();
        return ScriptValue::string(std::move(out));
    }
    case OP_MUL: {
        if (!integers) return {};
        int32_t product = 1;
        for (const ScriptValue& element : list) product = wrapMul(product, element.integerValue());
        return ScriptValue::integer(product);
    }
    default: return {};
    }
}

}  // namespace

ScriptValue prefixOperator(uint8_t op, const ScriptValue& v) {
    if (op == OP_SUB) {
        switch (v.kind()) {
        case VK_INTEGER: return ScriptValue::integer(wrapNeg(v.integerValue()));
        case VK_STRING: return ScriptValue::string(std::string(v.text().rbegin(), v.text().rend()));
        case VK_LIST: return ScriptValue::list(List(v.listValue().rbegin(), v.listValue().rend()));
        default: return {};
        }
    }
    if (op != OP_GT && op != OP_LT && op != OP_ADD && op != OP_MUL) return {};
    if (!v.isList()) return v;
    return aggregate(op, v.listValue());
}

ScriptValue magnitude(const ScriptValue& v) {
    switch (v.kind()) {
    case VK_INTEGER: {
        // |INT32_MIN| wraps to itself, as its negation does.
        int32_t n = v.integerValue();
        return ScriptValue::integer(n < 0 ? wrapNeg(n) : n);
    }
    case VK_STRING: return ScriptValue::integer(static_cast<int32_t>(v.text().size()));
    case VK_DICT: return ScriptValue::integer(static_cast<int32_t>(v.dictValue().size()));
    case VK_LIST: return ScriptValue::integer(static_cast<int32_t>(v.listValue().size()));
    default: return {};
    }
}

bool valuesEqual(const ScriptValue& a, const ScriptValue& b) { return equalAt(a, b, 0); }

// --- selectors -----------------------------------------------------------------------------
//
// Decisions where the rules are silent:
// - A missing dictionary key gives "indefinido", as a list position out of range does.
// - "[]" on a string, an "indefinido" or "inválido" key anywhere, and a non-numeric string on
//   a list give "inválido".
// - A dictionary used as a selector stands for its values, as a list stands for its elements.
// - Several keys, or a list or dictionary key: on a string the texts of the single results
//   are joined; on a list the results form a list; on a dictionary the selected entries form
//   a sub-dictionary, keys that are missing being left out (a range key still needs all of
//   its keys). Any single result that is "inválido" makes the whole one "inválido".
// - A string key that is empty is found nowhere: its position is 0.

namespace {

ScriptValue selectOne(const ScriptValue& target, const ScriptValue* key, int depth);

// Walks the keys a list or dictionary key stands for.
template <typename Visit>
void forEachKey(const ScriptValue& key, Visit visit) {
    if (key.isList())
        for (const ScriptValue& k : key.listValue()) visit(k);
    else
        for (const auto& entry : key.dictValue()) visit(entry.second);
}

// Adds to `out` the entries of `dict` that `key` selects; false when the selection fails.
bool collectEntries(const Dict& dict, const ScriptValue& key, Dict& out, int depth) {
    switch (key.kind()) {
    case VK_STRING:
        if (const ScriptValue* value = dict.find(key.text())) out.put(key.text(), *value);
        return true;
    case VK_INTEGER: {
        std::string name = integerText(key.integerValue());
        if (const ScriptValue* value = dict.find(name)) out.put(std::move(name), *value);
        return true;
    }
    case VK_RANGE: {
        int64_t low = key.rangeLow(), high = key.rangeHigh();
        int64_t step = low <= high ? 1 : -1;
        for (int64_t n = low;; n += step) {
            std::string name = integerText(static_cast<int32_t>(n));
            const ScriptValue* value = dict.find(name);
            if (!value) return false;
            out.put(std::move(name), *value);
            if (n == high) return true;
        }
    }
    case VK_LIST:
    case VK_DICT: {
        if (depth >= kMaxNesting) return false;
        bool ok = true;
        forEachKey(key, [&](const ScriptValue& k) { ok = ok && collectEntries(dict, k, out, depth + 1); });
        return ok;
    }
    default: return false;
    }
}

// The collection of several single results, by the target's kind.
template <typename Keys>
ScriptValue selectMany(const ScriptValue& target, const Keys& forEach, int depth) {
    if (depth >= kMaxNesting) return {};
    bool ok = true;
    switch (target.kind()) {
    case VK_STRING: {
        std::string out;
        forEach([&](const ScriptValue& k) {
            ScriptValue one = selectOne(target, &k, depth + 1);
            if (one.isInvalid()) ok = false;
            if (ok) appendText(out, one, 0);
        });
        return ok ? ScriptValue::string(std::move(out)) : ScriptValue::invalid();
    }
    case VK_LIST: {
        List out;
        forEach([&](const ScriptValue& k) {
            ScriptValue one = selectOne(target, &k, depth + 1);
            if (one.isInvalid()) ok = false;
            if (ok) out.push_back(std::move(one));
        });
        return ok ? ScriptValue::list(std::move(out)) : ScriptValue::invalid();
    }
    case VK_DICT: {
        Dict out;
        forEach([&](const ScriptValue& k) { ok = ok && collectEntries(target.dictValue(), k, out, depth + 1); });
        return ok ? ScriptValue::dict(std::move(out)) : ScriptValue::invalid();
    }
    default: return {};
    }
}

ScriptValue selectFromString(const std::string& text, const ScriptValue& key) {
    const int64_t length = static_cast<int64_t>(text.size());
    auto character = [&](int64_t position) {
        if (position < 1 || position > length) return ScriptValue::string({});
        return ScriptValue::string(std::string(1, text[static_cast<size_t>(position - 1)]));
    };
    switch (key.kind()) {
    case VK_INTEGER: return character(key.integerValue());
    case VK_RANGE: {
        // Positions out of the string are skipped: the bounds are clipped before walking.
        int64_t a = key.rangeLow(), b = key.rangeHigh();
        if (a <= b) {
            int64_t from = std::max<int64_t>(a, 1), to = std::min<int64_t>(b, length);
            if (from > to) return ScriptValue::string({});
            return ScriptValue::string(text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1)));
        }
        int64_t from = std::min<int64_t>(a, length), to = std::max<int64_t>(b, 1);
        std::string out;
        for (int64_t p = from; p >= to; --p) out += text[static_cast<size_t>(p - 1)];
        return ScriptValue::string(std::move(out));
    }
    case VK_STRING: {
        auto n = parseIntegerText(key.text());
        if (n && *n >= 1 && *n <= length) return character(*n);
        if (key.text().empty()) return ScriptValue::integer(0);
        size_t at = text.find(key.text());
        return ScriptValue::integer(at == std::string::npos ? 0 : static_cast<int32_t>(at + 1));
    }
    default: return {};
    }
}

ScriptValue selectFromList(const List& list, const ScriptValue* key) {
    const int64_t length = static_cast<int64_t>(list.size());
    if (!key) return list.empty() ? ScriptValue::undefined() : list.back();
    if (key->kind() == VK_RANGE) {
        int64_t a = key->rangeLow(), b = key->rangeHigh();
        List out;
        if (a <= b) {
            int64_t from = std::max<int64_t>(a, 0), to = std::min<int64_t>(b, length - 1);
            for (int64_t i = from; i <= to; ++i) out.push_back(list[static_cast<size_t>(i)]);
        } else {
            int64_t from = std::min<int64_t>(a, length - 1), to = std::max<int64_t>(b, 0);
            for (int64_t i = from; i >= to; --i) out.push_back(list[static_cast<size_t>(i)]);
        }
        return ScriptValue::list(std::move(out));
    }
    auto n = numberOf(*key);
    if (!n) return {};
    if (*n < 0 || *n >= length) return ScriptValue::undefined();
    return list[static_cast<size_t>(*n)];
}

ScriptValue selectFromDict(const Dict& dict, const ScriptValue* key) {
    if (!key) return ScriptValue::undefined();
    const ScriptValue* value = nullptr;
    if (key->isString())
        value = dict.find(key->text());
    else if (key->isInteger())
        value = dict.find(integerText(key->integerValue()));
    else if (key->kind() == VK_RANGE) {
        Dict out;
        if (!collectEntries(dict, *key, out, 0)) return {};
        return ScriptValue::dict(std::move(out));
    } else
        return {};
    return value ? *value : ScriptValue::undefined();
}

ScriptValue selectOne(const ScriptValue& target, const ScriptValue* key, int depth) {
    if (key && (key->isList() || key->isDict()))
        return selectMany(target, [&](auto visit) { forEachKey(*key, visit); }, depth);
    switch (target.kind()) {
    case VK_STRING: return key ? selectFromString(target.text(), *key) : ScriptValue::invalid();
    case VK_LIST: return selectFromList(target.listValue(), key);
    case VK_DICT: return selectFromDict(target.dictValue(), key);
    default: return {};
    }
}

std::string keysText(const SelectorKeys& keys) {
    std::string out;
    for (const ScriptValue& key : keys) {
        if (!out.empty()) out += ", ";
        appendText(out, key, 0);
    }
    return out;
}

void reportBadIndex(const SelectorKeys& keys, std::string_view target) {
    std::string message = "\xCDndice inv\xE1lido: \"";
    message += keysText(keys);
    message += "\" para \"";
    message += target;
    message += '"';
    reportError(message);
}

void reportNotIndexable(ValueKind kind, std::string_view target) {
    std::string message = "\"";
    message += target;
    message += "\" \xE9 do tipo \"";
    message += kindWord(kind);
    message += "\", n\xE3o \xE9 index\xE1vel";
    reportError(message);
}

// Stores into a string at one key: an integer position (or the one just past the end, which
// appends), or a range of positions inside the string, receives the value's text.
bool storeInString(ScriptValue& holder, const SelectorKeys& keys, const ScriptValue& value, std::string_view target) {
    if (!value.isInteger() && !value.isString()) {
        reportError("Valor a ser atribu\xED" "do \xE9 incompat\xEDvel com uma cadeia");
        return false;
    }
    const int64_t length = static_cast<int64_t>(holder.text().size());
    int64_t from = 0, count = 0;
    bool ok = false;
    if (keys.size() == 1) {
        const ScriptValue& key = keys[0];
        if (key.kind() == VK_RANGE) {
            from = key.rangeLow();
            count = int64_t{key.rangeHigh()} - from + 1;
            ok = from >= 1 && count >= 1 && from + count - 1 <= length;
        } else if (auto n = numberOf(key)) {
            from = *n;
            count = from <= length ? 1 : 0;
            ok = from >= 1 && from <= length + 1;
        }
    }
    if (!ok) {
        reportBadIndex(keys, target);
        return false;
    }
    std::string scratch;
    std::string_view replacement = textView(value, scratch);
    // Strings behave as values: another holder of this body (a variable, a literal the
    // interpreter keeps) must not see the change, so a shared body is copied first.
    if (holder.shareCount() > 1) holder = ScriptValue::string(holder.text());
    holder.text().replace(static_cast<size_t>(from - 1), static_cast<size_t>(count), replacement);
    return true;
}

}  // namespace

ScriptValue applySelector(const ScriptValue& target, const SelectorKeys& keys) {
    if (keys.size() <= 1) return selectOne(target, keys.empty() ? nullptr : &keys[0], 0);
    return selectMany(target, [&](auto visit) { for (const ScriptValue& k : keys) visit(k); }, 0);
}

// Decisions where the rules are silent:
// - Each selector on the way must be one key (or "[]" on a list); several keys are refused
//   with "Índice inválido".
// - On the way (not the last selector) "[]" means the last element, as when reading, and a
//   missing dictionary key or a list position out of range is refused: there is nothing to
//   go into. A value on the way that is not a string, dictionary or list is "não indexável".
// - A string takes no selector after the one that picks its characters. Its last selector
//   may be a position (the one past the end appends) or a range of positions; the value's
//   text replaces them (an integer by its decimal text).
// - Dictionary keys are strings as written or integers by their decimal text.
// - Lists and dictionaries are changed in place, seen by everything that shares them; a
//   list may even be stored into itself (the cycle then stays alive, as it always did).
bool storeThroughSelectors(ScriptValue& root, std::span<const SelectorKeys> selectors, ScriptValue value,
                           std::string_view target) {
    if (selectors.empty()) {
        root = std::move(value);
        return true;
    }
    ScriptValue* holder = &root;
    for (size_t i = 0; i < selectors.size(); ++i) {
        const SelectorKeys& keys = selectors[i];
        const bool last = i + 1 == selectors.size();
        switch (holder->kind()) {
        case VK_STRING:
            if (!last) {
                reportBadIndex(selectors[i + 1], target);
                return false;
            }
            return storeInString(*holder, keys, value, target);
        case VK_LIST: {
            List& list = holder->listValue();
            const int64_t length = static_cast<int64_t>(list.size());
            std::optional<int64_t> position;
            if (keys.empty())
                position = last ? length : length - 1;
            else if (keys.size() == 1)
                if (auto n = numberOf(keys[0])) position = *n;
            const int64_t limit = last ? length : length - 1;
            if (!position || *position < 0 || *position > limit) {
                reportBadIndex(keys, target);
                return false;
            }
            if (!last) {
                holder = &list[static_cast<size_t>(*position)];
                break;
            }
            if (*position == length)
                list.push_back(std::move(value));
            else
                list[static_cast<size_t>(*position)] = std::move(value);
            return true;
        }
        case VK_DICT: {
            Dict& dict = holder->dictValue();
            std::string key;
            if (keys.size() == 1 && keys[0].isString())
                key = keys[0].text();
            else if (keys.size() == 1 && keys[0].isInteger())
                key = integerText(keys[0].integerValue());
            else {
                reportBadIndex(keys, target);
                return false;
            }
            if (last) {
                dict.put(std::move(key), std::move(value));
                return true;
            }
            holder = dict.find(key);
            if (!holder) {
                reportBadIndex(keys, target);
                return false;
            }
            break;
        }
        default: reportNotIndexable(holder->kind(), target); return false;
        }
    }
    return true;
}

// --- counters ------------------------------------------------------------------------------

ValueCounters valueCounters() {
    ValueCounters counters;
    for (const ObjRec* body = g_registry.next; body != &g_registry; body = body->next) {
        ++counters.bodies;
        if (body->kind == VK_DICT)
            counters.dictionaryNodes += static_cast<int64_t>(static_cast<const DictRec*>(body)->dict.size());
        else if (body->kind == VK_LIST)
            counters.listNodes += static_cast<int64_t>(static_cast<const ListRec*>(body)->list.size());
    }
    return counters;
}

}  // namespace script
