#pragma once

// One symbol table for every loaded script: the built-in commands and natives, and the
// labels, functions, variables, parameters, locals and module references of all scripts, told
// apart by the script slot they belong to and the user function that owns them. Names are kept
// folded, so look-ups ignore case and accents. 4001 hash buckets with chains kept in creation
// order, and one list over the whole table in creation order.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "script/lex.h"
#include "script/value.h"

namespace script {

enum SymbolKind : uint8_t {
    SK_UNDEFINED = 0,      // "indefinido": made by a look-up, no meaning yet
    SK_COMMAND = 1,        // simple command
    SK_IF = 2,             // SE
    SK_IF_ONE_LINE = 3,    // one-line SE: only ever a line's cached command
    SK_ELSE = 4,           // SENAO
    SK_UNUSED = 5,
    SK_FUNCTION_WORD = 6,  // FUNCAO
    SK_LOOP = 7,           // ENQUANTO, PARA, REPETE
    SK_BREAK = 8,          // QUEBRA
    SK_CONTINUE = 9,       // CONTINUA
    SK_END = 10,           // FIM
    SK_LABEL = 11,         // "rótulo"
    SK_VARIABLE = 12,      // "variável": variable, parameter or local
    SK_MODULE = 13,        // "referência a módulo": a name made by IMPORTA
    SK_NATIVE = 14,        // "função nativa"
    SK_USER_FUNCTION = 15, // "função"
};

// The word messages use for a kind ("indefinido", "comando", "rótulo", "variável",
// "referência a módulo", "função nativa", "função"), code page 1252.
const std::string& symbolKindWord(uint8_t kind);

// The storage of a global variable. Parameters and locals keep the same pair in their call
// stack entry.
struct VariableCell {
    int64_t iterator = -1;  // index into the domain while the variable drives a PARA loop
    ScriptValue value;
};

using CommandRoutine = bool (*)();
using NativeRoutine = bool (*)();

constexpr int32_t kEveryScript = -1;  // the script of "$" names: seen by all and by the host

struct SymtbEntry {
    std::string name;  // folded, with its "$" or "@"
    int32_t script = 0;
    SymtbEntry* owner = nullptr;  // the user function owning a parameter, local or label
    uint8_t kind = SK_UNDEFINED;

    // data 1: a label's line, a user function's FUNCAO line; the routine of a command or a
    // native; a global variable's cell, made on first use.
    int32_t line = 0;
    CommandRoutine command = nullptr;
    NativeRoutine native = nullptr;
    std::unique_ptr<VariableCell> cell;
    // data 2: a parameter's or local's frame offset; a module reference's imported slot; a
    // native's largest argument count; a user function's FIM line.
    int32_t data2 = 0;
    // data 3: a user function's parameter count; a native's flags (1: "#" may follow "(",
    // 2: parentheses required).
    int32_t data3 = 0;
    // data 4: a user function's locals declared so far.
    int32_t data4 = 0;

    // Links kept by the table.
    SymtbEntry* nextCreated = nullptr;
    SymtbEntry* previousCreated = nullptr;
    SymtbEntry* nextInBucket = nullptr;
    SymtbEntry* previousInBucket = nullptr;

    VariableCell& variable() {
        if (!cell) cell = std::make_unique<VariableCell>();
        return *cell;
    }
};

constexpr int kBuckets = 4001;

// Bucket of a name: a 64-bit accumulator shifted left by one and XORed with each byte; the
// bucket is its magnitude modulo 4001.
int symbolBucket(std::string_view foldedName);

// Walks the name's bucket; a command or native matches in every scope, anything else when its
// script is -1 or `script` and its owner is `owner`. With `create`, a miss makes a new entry of
// kind 0: with an owner it belongs to `script`; without, a "$" name to every script and any
// other to `script`.
SymtbEntry* lookupSymbol(int32_t script, SymtbEntry* owner, std::string_view foldedName, bool create);
// Among the entries of this name in `script` or every script, the one owned by `owner` wins
// over one with no owner; entries of other functions are not seen.
SymtbEntry* findVisible(int32_t script, SymtbEntry* owner, std::string_view foldedName);
// The first entry of this name that is a command (kinds 1-10).
SymtbEntry* findCommand(std::string_view foldedName);
// A parameter or local of `owner` at frame offset `index`; reports and gives null when the name
// already means something other than a variable there.
SymtbEntry* declareLocal(int32_t script, SymtbEntry* owner, std::string_view foldedName, int32_t index);
// A label at `line` in the owner's scope; a label defined twice reports the first line.
bool defineLabel(int32_t script, SymtbEntry* owner, std::string_view foldedName, int32_t line);
// The line of a label in exactly that scope ("@" added and the name folded), or -1.
int32_t labelLine(int32_t script, SymtbEntry* owner, std::string_view name);
// Removes every entry of the slot; "$" variables and the built-ins stay.
void removeScriptSymbols(int32_t script);
// The length of the longest bucket chain.
int longestChain();
// Empties the table (the built-ins are placed again by whoever registers them).
void resetSymbolTable();
// Incremented whenever entries are made or removed: cached look-ups older than it are stale.
extern uint32_t g_symbolGeneration;
inline uint32_t symbolGeneration() { return g_symbolGeneration; }

// Registration of the built-ins (script 0, no owner).
SymtbEntry* registerCommand(std::string_view name, uint8_t kind, CommandRoutine routine);
SymtbEntry* registerNative(std::string_view name, NativeRoutine routine, int32_t maxArguments, int32_t flags);

// The SIMBOLOS listing, printed line by line through `printLine`.
void listSymbols(void (*printLine)(std::string_view line));

// The first entry in creation order, for walks over the whole table.
SymtbEntry* firstSymbol();

// Sets the table in use aside for its lifetime and puts an empty one in its place (the
// structure check of a file runs in a table of its own). The table comes back with every
// entry at its old address, so whatever pointed into it points into it again; look-ups cached
// meanwhile go stale.
struct SymbolTable;
class SymbolTableSetAside {
public:
    SymbolTableSetAside();
    ~SymbolTableSetAside();
    SymbolTableSetAside(const SymbolTableSetAside&) = delete;
    SymbolTableSetAside& operator=(const SymbolTableSetAside&) = delete;

private:
    std::unique_ptr<SymbolTable> m_saved;
};

}  // namespace script
