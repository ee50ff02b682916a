#include "script/symbol_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "script/errors.h"

namespace script {

struct SymbolTable {
    // Creation order; the entries live here and nowhere else, so removal is the only way
    // an entry goes away.
    std::vector<std::unique_ptr<SymtbEntry>> entries;
    std::array<SymtbEntry*, kBuckets> bucketFirst{};
    std::array<SymtbEntry*, kBuckets> bucketLast{};
    SymtbEntry* firstCreated = nullptr;
    SymtbEntry* lastCreated = nullptr;

    SymbolTable() {
        // Variables still alive at exit hand their bodies back to the value layer when the
        // table goes: its bookkeeping has to be built before the table so it is torn down after.
        (void)valueCounters();
    }

    // Member by member: the bucket arrays are too big to pass through a temporary.
    void swap(SymbolTable& other) {
        entries.swap(other.entries);
        bucketFirst.swap(other.bucketFirst);
        bucketLast.swap(other.bucketLast);
        std::swap(firstCreated, other.firstCreated);
        std::swap(lastCreated, other.lastCreated);
    }
};

// Starts above the zero of a token's empty cache.
uint32_t g_symbolGeneration = 1;

namespace {

SymbolTable& table() {
    static SymbolTable t;
    return t;
}

bool isCommandKind(uint8_t kind) { return kind >= SK_COMMAND && kind <= SK_END; }
// Built-ins are seen from every script and every function body.
bool isBuiltIn(uint8_t kind) { return isCommandKind(kind) || kind == SK_NATIVE; }
bool inScript(const SymtbEntry& e, int32_t script) { return e.script == kEveryScript || e.script == script; }

SymtbEntry* link(std::unique_ptr<SymtbEntry> entry) {
    SymbolTable& t = table();
    SymtbEntry* e = entry.get();
    t.entries.push_back(std::move(entry));
    const int bucket = symbolBucket(e->name);
    e->previousInBucket = t.bucketLast[bucket];
    if (e->previousInBucket) e->previousInBucket->nextInBucket = e;
    else t.bucketFirst[bucket] = e;
    t.bucketLast[bucket] = e;
    e->previousCreated = t.lastCreated;
    if (e->previousCreated) e->previousCreated->nextCreated = e;
    else t.firstCreated = e;
    t.lastCreated = e;
    return e;
}

void unlink(SymtbEntry* e) {
    SymbolTable& t = table();
    const int bucket = symbolBucket(e->name);
    (e->previousInBucket ? e->previousInBucket->nextInBucket : t.bucketFirst[bucket]) = e->nextInBucket;
    (e->nextInBucket ? e->nextInBucket->previousInBucket : t.bucketLast[bucket]) = e->previousInBucket;
    (e->previousCreated ? e->previousCreated->nextCreated : t.firstCreated) = e->nextCreated;
    (e->nextCreated ? e->nextCreated->previousCreated : t.lastCreated) = e->previousCreated;
}

SymtbEntry* createEntry(std::string_view name, int32_t script, SymtbEntry* owner, uint8_t kind) {
    // A new name may hide another one that a cached look-up found.
    ++g_symbolGeneration;
    try {
        // Room first, so that linking the new entry cannot fail half way.
        auto& entries = table().entries;
        if (entries.size() == entries.capacity()) entries.reserve(std::max<size_t>(64, entries.capacity() * 2));
        auto entry = std::make_unique<SymtbEntry>();
        entry->name = std::string(name);
        entry->script = script;
        entry->owner = owner;
        entry->kind = kind;
        return link(std::move(entry));
    } catch (const std::bad_alloc&) {
        reportError("Mem\xF3ria insuficiente");
        return nullptr;
    }
}

}  // namespace

const std::string& symbolKindWord(uint8_t kind) {
    static const std::array<std::string, 16> kWords = {
        "indefinido", "comando",  "comando",  "comando",  "comando", "comando",
        "comando",    "comando",  "comando",  "comando",  "comando", "r\xF3tulo",
        "vari\xE1vel", "refer\xEAncia a m\xF3" "dulo", "fun\xE7\xE3o nativa", "fun\xE7\xE3o"};
    return kWords[kind < kWords.size() ? kind : 0];
}

int symbolBucket(std::string_view foldedName) {
    // Unsigned, so the shifts wrap instead of overflowing; the magnitude is then taken of the
    // signed reading, and the most negative one has no signed magnitude, so it is negated as
    // unsigned too.
    uint64_t h = 0;
    for (char c : foldedName) h = (h << 1) ^ static_cast<unsigned char>(c);
    const bool negative = (h >> 63) != 0;
    const uint64_t magnitude = negative ? 0 - h : h;
    return static_cast<int>(magnitude % kBuckets);
}

SymtbEntry* lookupSymbol(int32_t script, SymtbEntry* owner, std::string_view foldedName, bool create) {
    SymbolTable& t = table();
    for (SymtbEntry* e = t.bucketFirst[symbolBucket(foldedName)]; e; e = e->nextInBucket)
        if (e->name == foldedName && (isBuiltIn(e->kind) || (inScript(*e, script) && e->owner == owner)))
            return e;
    if (!create) return nullptr;
    const bool superglobal = !owner && !foldedName.empty() && foldedName[0] == '$';
    return createEntry(foldedName, superglobal ? kEveryScript : script, owner, SK_UNDEFINED);
}

SymtbEntry* findVisible(int32_t script, SymtbEntry* owner, std::string_view foldedName) {
    SymtbEntry* unowned = nullptr;
    for (SymtbEntry* e = table().bucketFirst[symbolBucket(foldedName)]; e; e = e->nextInBucket) {
        if (e->name != foldedName) continue;
        // Natives are called from expressions in any script, so they are seen like a global.
        if (!inScript(*e, script) && !isBuiltIn(e->kind)) continue;
        if (owner && e->owner == owner) return e;
        if (!e->owner && !unowned) unowned = e;
    }
    return unowned;
}

SymtbEntry* findCommand(std::string_view foldedName) {
    for (SymtbEntry* e = table().bucketFirst[symbolBucket(foldedName)]; e; e = e->nextInBucket)
        if (e->name == foldedName && isCommandKind(e->kind)) return e;
    return nullptr;
}

SymtbEntry* declareLocal(int32_t script, SymtbEntry* owner, std::string_view foldedName, int32_t index) {
    auto refuse = [&](const SymtbEntry& e) {
        reportError("\"" + std::string(foldedName) + "\" \xE9 identificador de " + symbolKindWord(e.kind) +
                    ", n\xE3o pode ser uma vari\xE1vel local ou par\xE2metro");
        return nullptr;
    };
    auto isVariableOrNothing = [](const SymtbEntry& e) { return e.kind == SK_UNDEFINED || e.kind == SK_VARIABLE; };
    // What the name means in the body, the script's own functions and modules included: a
    // parameter named like one of them would make it unreachable inside the function.
    if (SymtbEntry* seen = findVisible(script, owner, foldedName); seen && !isVariableOrNothing(*seen))
        return refuse(*seen);
    SymtbEntry* e = lookupSymbol(script, owner, foldedName, true);
    if (!e) return nullptr;
    if (!isVariableOrNothing(*e)) return refuse(*e);
    e->kind = SK_VARIABLE;
    e->data2 = index;
    return e;
}

bool defineLabel(int32_t script, SymtbEntry* owner, std::string_view foldedName, int32_t line) {
    SymtbEntry* e = lookupSymbol(script, owner, foldedName, true);
    if (!e) return false;
    if (e->kind == SK_UNDEFINED) {
        e->kind = SK_LABEL;
        e->line = line;
        return true;
    }
    if (e->kind == SK_LABEL)
        reportError("R\xF3tulo \"" + std::string(foldedName) + "\" j\xE1 foi definido na linha " +
                    std::to_string(e->line));
    return false;
}

int32_t labelLine(int32_t script, SymtbEntry* owner, std::string_view name) {
    const std::string folded = foldName(!name.empty() && name[0] == '@' ? std::string(name) : "@" + std::string(name));
    for (SymtbEntry* e = table().bucketFirst[symbolBucket(folded)]; e; e = e->nextInBucket)
        if (e->kind == SK_LABEL && e->name == folded && e->script == script && e->owner == owner) return e->line;
    return -1;
}

void removeScriptSymbols(int32_t script) {
    // Superglobals belong to no script, and the built-ins live in slot 0 with the interactive
    // line's own names: neither goes with a slot.
    if (script == kEveryScript) return;
    SymbolTable& t = table();
    auto goes = [script](const SymtbEntry& e) {
        if (isBuiltIn(e.kind)) return false;
        // A name owned by a function of the slot goes with it even if it was made elsewhere,
        // so that no entry is left pointing at a removed owner.
        return e.script == script || (e.owner && e.owner->script == script && !isBuiltIn(e.owner->kind));
    };
    // Decided for every entry before any is destroyed: `goes` reads the owner of a removed one.
    std::vector<bool> doomed;
    doomed.reserve(t.entries.size());
    bool any = false;
    for (const auto& e : t.entries) {
        doomed.push_back(goes(*e));
        any = any || doomed.back();
    }
    if (!any) return;
    for (size_t i = 0; i < t.entries.size(); ++i)
        if (doomed[i]) unlink(t.entries[i].get());
    size_t kept = 0;
    for (size_t i = 0; i < t.entries.size(); ++i)
        if (!doomed[i]) t.entries[kept++] = std::move(t.entries[i]);
    t.entries.resize(kept);
    ++g_symbolGeneration;
}

int longestChain() {
    int longest = 0;
    for (SymtbEntry* first : table().bucketFirst) {
        int length = 0;
        for (SymtbEntry* e = first; e; e = e->nextInBucket) ++length;
        longest = std::max(longest, length);
    }
    return longest;
}

void resetSymbolTable() {
    SymbolTable& t = table();
    t.bucketFirst.fill(nullptr);
    t.bucketLast.fill(nullptr);
    t.firstCreated = t.lastCreated = nullptr;
    t.entries.clear();
    ++g_symbolGeneration;
}


SymtbEntry* registerCommand(std::string_view name, uint8_t kind, CommandRoutine routine) {
    SymtbEntry* e = createEntry(foldName(name), 0, nullptr, kind);
    if (e) e->command = routine;
    return e;
}

SymtbEntry* registerNative(std::string_view name, NativeRoutine routine, int32_t maxArguments, int32_t flags) {
    SymtbEntry* e = createEntry(foldName(name), 0, nullptr, SK_NATIVE);
    if (e) {
        e->native = routine;
        e->data2 = maxArguments;
        e->data3 = flags;
    }
    return e;
}

void listSymbols(void (*printLine)(std::string_view line)) {
    const std::string dashes(69, '-');
    const bool any = firstSymbol() != nullptr;
    if (any) {
        printLine(dashes);
        printLine("   IDENTIFICADOR      TIPO   SCRIPT      ESCOPO      VALOR");
        printLine(dashes);
    }
    // The value comes last and unbounded, so it is appended rather than formatted.
    auto row = [&](const std::string& name, const std::string& type, const std::string& script,
                   const std::string& scope, const std::string& value) {
        char head[96];
        std::snprintf(head, sizeof head, "%-16.16s%12s%4s         %-12.12s    ", name.c_str(), type.c_str(),
                      script.c_str(), scope.c_str());
        printLine(head + value);
    };
    for (SymtbEntry* e = firstSymbol(); e; e = e->nextCreated) {
        if (e->kind == SK_VARIABLE && e->owner) {
            row(e->name, "?", "", e->owner->name, "?");
        } else if (e->kind == SK_VARIABLE) {
            static const ScriptValue kNoValue;
            const ScriptValue& v = e->cell ? e->cell->value : kNoValue;
            const bool superglobal = e->script == kEveryScript;
            const std::string text = v.isString() ? "\"" + toText(v) + "\"" : toText(v);
            row(e->name, kindWord(v.kind()), superglobal ? "*" : std::to_string(e->script),
                superglobal ? "SUPERGLOBAL" : "GLOBAL", text);
        } else if (e->kind == SK_MODULE) {
            char head[96];
            std::snprintf(head, sizeof head, "%-16.16s%12s%4d         %-12.12s    %s", e->name.c_str(), "MOD",
                          static_cast<int>(e->script), "GLOBAL", std::to_string(e->data2).c_str());
            printLine(head);
        }
    }
    const ValueCounters counters = valueCounters();
    printLine("");
    printLine("Contadores:");
    printLine("   N\xF3s de dicion\xE1rio:         " + std::to_string(counters.dictionaryNodes));
    printLine("   N\xF3s de Listas:             " + std::to_string(counters.listNodes));
    printLine("   N\xF3s de Objetos:            " + std::to_string(counters.bodies));
    printLine("   Comandos Novos:            0");
    printLine("   sizeof Operand, ObjRec:    12, 20");
    printLine("   Maior Lista de Colis\xF5" "es:   " + std::to_string(longestChain()));
    if (any) printLine(dashes);
}

SymtbEntry* firstSymbol() { return table().firstCreated; }

SymbolTableSetAside::SymbolTableSetAside() : m_saved(std::make_unique<SymbolTable>()) {
    m_saved->swap(table());
    ++g_symbolGeneration;
}

SymbolTableSetAside::~SymbolTableSetAside() {
    m_saved->swap(table());
    ++g_symbolGeneration;
}

}  // namespace script
