/*
 * Exercises the interpreter's global symbol table through its free functions. Entries are looked
 * up or created per script slot and owner function, built-ins are registered once and found from
 * any slot, and labels and locals are declared under an owner. A whole slot's entries can also be
 * removed at once. The fixture empties the shared table before and after each test and clears the
 * kept messages, so every test starts from nothing and reads only its own errors. The helpers
 * create an entry by lookup and then set its kind, and creation order is read back by following
 * nextCreated from firstSymbol.
 */
#include "script/symbol_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/errors.h"

using namespace script;

namespace {

// Only registered, never called here: these tests check where built-ins are found, not what they
// run.
bool noRoutine() { return true; }

class SymbolTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is process-wide state, so entries left by another suite or an earlier test
        // would change every lookup and count below.
        resetSymbolTable();
        // Tests compare keptErrors as a whole vector, so messages left from before would make
        // exact matches fail.
        keptErrors().clear();
    }
    void TearDown() override { resetSymbolTable(); }

    // A user function of `script`, as the structure check makes one.
    static SymtbEntry* function(int32_t script, std::string_view name) {
        // With create set, lookupSymbol returns an existing entry of that name and slot or makes
        // one; the kind is then overwritten, so calling this on an existing name retypes that
        // entry.
        SymtbEntry* f = lookupSymbol(script, nullptr, name, true);
        f->kind = SK_USER_FUNCTION;
        return f;
    }
    static SymtbEntry* global(int32_t script, std::string_view name) {
        SymtbEntry* v = lookupSymbol(script, nullptr, name, true);
        v->kind = SK_VARIABLE;
        return v;
    }
    // Walking nextCreated from the head shows which entries survive a removal and that the
    // survivors keep their relative order.
    static std::vector<std::string> namesInCreationOrder() {
        std::vector<std::string> names;
        for (SymtbEntry* e = firstSymbol(); e; e = e->nextCreated) names.push_back(e->name);
        return names;
    }
};

// The bucket depends only on the name's bytes: "AB" and "@@" land in the same bucket, and the
// empty name lands in 0. Per the notes in the table, a negative accumulator of -56 gives 56, and
// the one value with no signed magnitude is taken as 2^63 mod 4001, which is 3250.
TEST(SymbolBucket, IsTheMagnitudeOfTheShiftedXorModuloTheTableSize) {
    struct { std::string name; int bucket; } cases[] = {
        {"", 0},
        {"AB", 192},
        {"@@", 192},
        {std::string(63, 'X'), 56},                                       // accumulator -56
        {"A" + std::string(63, '0'), 3234},                               // near the most negative
        {"UM_NOME_BEM_COMPRIDO_PARA_ENCHER_OS_SESSENTA_E_QUATRO_BITS_DO_HASH", 541},
        // The most negative accumulator has no signed magnitude; 2^63 mod 4001 it is.
        {std::string("\x01") + std::string(63, '\0'), 3250},
    };
    for (auto& c : cases) EXPECT_EQ(symbolBucket(c.name), c.bucket) << c.name;
}

TEST_F(SymbolTable, SuperglobalsAreSharedAndPlainNamesStayInTheirScript) {
    // A "$" name made outside any function becomes superglobal: its script is kEveryScript, so
    // slots 0, 2 and 127 all reach this same entry, while "RESPOSTA" without "$" stays invisible
    // to them.
    SymtbEntry* shared = lookupSymbol(1, nullptr, "$RESPOSTA", true);
    SymtbEntry* plain = lookupSymbol(1, nullptr, "RESPOSTA", true);
    EXPECT_EQ(shared->script, kEveryScript);
    EXPECT_EQ(plain->script, 1);
    for (int32_t other : {0, 2, 127}) {
        EXPECT_EQ(lookupSymbol(other, nullptr, "$RESPOSTA", false), shared) << other;
        EXPECT_EQ(findVisible(other, nullptr, "$RESPOSTA"), shared) << other;
        EXPECT_EQ(lookupSymbol(other, nullptr, "RESPOSTA", false), nullptr) << other;
        EXPECT_EQ(findVisible(other, nullptr, "RESPOSTA"), nullptr) << other;
    }
    // Made inside a function, even a "$" name is that function's own.
    SymtbEntry* f = function(1, "F");
    // With an owner given, the "$" rule does not apply: the entry keeps slot 1 and belongs to F.
    SymtbEntry* local = lookupSymbol(1, f, "$X", true);
    EXPECT_EQ(local->script, 1);
    EXPECT_EQ(local->owner, f);
}

TEST_F(SymbolTable, BuiltInsMatchInEveryScriptAndFunction) {
    // The name is stored upper-cased ("Escreve" becomes "ESCREVE"). Even lookups with create set
    // return the built-in, so no script or function can make a second entry under that name.
    SymtbEntry* command = registerCommand("Escreve", SK_COMMAND, &noRoutine);
    SymtbEntry* native = registerNative("TAMANHO", &noRoutine, 1, 2);
    SymtbEntry* f = function(5, "F");
    EXPECT_EQ(command->name, "ESCREVE");
    // For a native, data2 and data3 hold the two numbers given at registration, here 1 and 2.
    EXPECT_EQ(native->data2, 1);
    EXPECT_EQ(native->data3, 2);
    EXPECT_EQ(lookupSymbol(5, f, "ESCREVE", true), command);
    EXPECT_EQ(lookupSymbol(9, nullptr, "TAMANHO", true), native);
    EXPECT_EQ(findVisible(5, f, "TAMANHO"), native);
    // findCommand matches command entries only: a native or a user function of the same name gives
    // null.
    EXPECT_EQ(findCommand("ESCREVE"), command);
    EXPECT_EQ(findCommand("TAMANHO"), nullptr);
    EXPECT_EQ(findCommand("F"), nullptr);
}

TEST_F(SymbolTable, ALocalHidesTheGlobalOnlyInsideItsFunction) {
    SymtbEntry* g = global(1, "G");
    SymtbEntry* f = function(1, "F");
    SymtbEntry* h = function(1, "H");
    // A local of F named like the global G is a separate entry; data2 holds the number passed to
    // declareLocal.
    SymtbEntry* local = declareLocal(1, f, "G", 1);
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local, g);
    EXPECT_EQ(local->kind, SK_VARIABLE);
    EXPECT_EQ(local->data2, 1);
    // findVisible tries the owner's locals first, then the script's globals. So H and the top
    // level still see the global, and slot 2 sees neither.
    EXPECT_EQ(findVisible(1, f, "G"), local);
    EXPECT_EQ(findVisible(1, h, "G"), g);
    EXPECT_EQ(findVisible(1, nullptr, "G"), g);
    EXPECT_EQ(findVisible(2, f, "G"), nullptr);
    // Declared again on the next call: the same entry at its new place.
    EXPECT_EQ(declareLocal(1, f, "G", -2), local);
    EXPECT_EQ(local->data2, -2);
    // Declaring the same local again only moves it and records nothing.
    EXPECT_TRUE(keptErrors().empty());
}

TEST_F(SymbolTable, LabelsBelongToTheirFunctionOrToTheScriptOutsideAny) {
    SymtbEntry* f = function(1, "F");
    // Labels are defined with their "@". The lookups in the table show that labelLine ignores case
    // and the "@", finds a label only under the same slot and owner, and returns -1 otherwise,
    // even for an existing name of another kind.
    ASSERT_TRUE(defineLabel(1, f, "@DENTRO", 5));
    ASSERT_TRUE(defineLabel(1, nullptr, "@FORA", 9));
    struct { int32_t script; SymtbEntry* owner; const char* name; int32_t line; } cases[] = {
        {1, f, "dentro", 5},
        {1, f, "@Dentro", 5},
        {1, nullptr, "DENTRO", -1},
        {1, f, "FORA", -1},
        {1, nullptr, "fora", 9},
        {2, nullptr, "FORA", -1},
        {1, nullptr, "F", -1},  // a name that is not a label
    };
    for (auto c : cases) EXPECT_EQ(labelLine(c.script, c.owner, c.name), c.line) << c.name;
}

TEST_F(SymbolTable, ALabelDefinedTwiceReportsItsFirstLine) {
    ASSERT_TRUE(defineLabel(1, nullptr, "@INICIO", 3));
    // A second definition under the same slot and owner fails and records one message, and the
    // label keeps its first line, 3.
    EXPECT_FALSE(defineLabel(1, nullptr, "@INICIO", 8));
    EXPECT_EQ(keptErrors(), std::vector<std::string>{"R\xF3tulo \"@INICIO\" j\xE1 foi definido na linha 3"});
    EXPECT_EQ(labelLine(1, nullptr, "INICIO"), 3);
    // The same name elsewhere is another label.
    EXPECT_TRUE(defineLabel(2, nullptr, "@INICIO", 8));
}

TEST_F(SymbolTable, ANameOfAnotherKindIsNoLabelAndSaysNothing) {
    SymtbEntry* odd = lookupSymbol(1, nullptr, "@X", true);
    odd->kind = SK_VARIABLE;
    // The name already exists as a variable, so defineLabel refuses it without adding any message.
    EXPECT_FALSE(defineLabel(1, nullptr, "@X", 4));
    EXPECT_TRUE(keptErrors().empty());
}

// Every name that already means something is refused as a local or parameter, with exactly one
// message naming what it is. That includes a label of this function, the owner itself, another
// function, a native, a command and a module. The kind words are the same ones SymbolKindWord
// checks below.
TEST_F(SymbolTable, AParameterCannotTakeANameThatMeansSomethingElse) {
    registerCommand("ESCREVE", SK_COMMAND, &noRoutine);
    registerNative("TAMANHO", &noRoutine, 1, 0);
    SymtbEntry* f = function(1, "F");
    function(1, "OUTRA");
    ASSERT_TRUE(defineLabel(1, f, "@VOLTA", 4));
    // A module entry made the same way the helpers make theirs: create by lookup, then set the
    // kind.
    lookupSymbol(1, nullptr, "MODULO", true)->kind = SK_MODULE;
    struct { const char* name; const char* word; } cases[] = {
        {"@VOLTA", "r\xF3tulo"},
        {"OUTRA", "fun\xE7\xE3o"},
        {"F", "fun\xE7\xE3o"},
        {"TAMANHO", "fun\xE7\xE3o nativa"},
        {"ESCREVE", "comando"},
        {"MODULO", "refer\xEAncia a m\xF3" "dulo"},
    };
    for (auto c : cases) {
        // Cleared for each case, so each comparison expects exactly one message.
        keptErrors().clear();
        EXPECT_EQ(declareLocal(1, f, c.name, -1), nullptr) << c.name;
        EXPECT_EQ(keptErrors(), std::vector<std::string>{std::string("\"") + c.name + "\" \xE9 identificador de " +
                                                         c.word + ", n\xE3o pode ser uma vari\xE1vel local ou par\xE2metro"})
            << c.name;
    }
    // The refused names keep what they were.
    EXPECT_EQ(labelLine(1, f, "VOLTA"), 4);
    EXPECT_EQ(lookupSymbol(1, nullptr, "OUTRA", false)->kind, SK_USER_FUNCTION);
}

TEST_F(SymbolTable, UnloadingAScriptKeepsItsSuperglobalsAndTheBuiltIns) {
    registerCommand("SE", SK_IF, &noRoutine);
    registerNative("TAMANHO", &noRoutine, 1, 0);
    SymtbEntry* f = function(1, "F");
    declareLocal(1, f, "P", -1);
    defineLabel(1, f, "@L", 3);
    defineLabel(1, nullptr, "@M", 9);
    global(1, "G")->variable().value = ScriptValue::integer(4);
    global(1, "$S");
    global(2, "G");
    global(0, "I");  // made by the interactive line
    // The generation is read before the removal to show that it changes when entries go, so
    // anything keyed on it can tell its lookups are out of date.
    const uint32_t before = symbolGeneration();

    // Slot 1 loses its function, local, labels and plain global. The built-ins stay, and so does
    // "$S" although slot 1 created it; the survivors keep their creation order.
    removeScriptSymbols(1);
    EXPECT_NE(symbolGeneration(), before);
    EXPECT_EQ(namesInCreationOrder(), (std::vector<std::string>{"SE", "TAMANHO", "$S", "G", "I"}));
    EXPECT_EQ(findCommand("SE")->kind, SK_IF);
    EXPECT_EQ(findVisible(3, nullptr, "$S")->script, kEveryScript);
    EXPECT_EQ(findVisible(2, nullptr, "G")->script, 2);
    EXPECT_EQ(labelLine(1, nullptr, "M"), -1);

    // The interactive slot shares slot 0 with the built-ins, which stay when it is emptied.
    removeScriptSymbols(0);
    // Removing slot 0 drops "I", which the interactive line made, but not the built-ins that also
    // sit in slot 0.
    EXPECT_EQ(namesInCreationOrder(), (std::vector<std::string>{"SE", "TAMANHO", "$S", "G"}));
    const uint32_t after = symbolGeneration();
    // Neither kEveryScript nor an unused slot matches anything to remove, so the count and the
    // generation stay the same.
    removeScriptSymbols(kEveryScript);
    removeScriptSymbols(7);
    EXPECT_EQ(namesInCreationOrder().size(), 4u);
    EXPECT_EQ(symbolGeneration(), after);  // nothing removed, nothing cached goes stale
}

// Names that share a bucket: the chain must stay whole when entries in its middle go.
TEST_F(SymbolTable, ChainsStayWholeWhenEntriesAreRemoved) {
    // Slots 1 to 4 each get one name. "ABG" is created again for slot 1 because plain names are
    // per slot, so the shared chain holds five entries.
    const char* names[] = {"AAA", "ABG", "ACE", "ADK"};
    for (int i = 0; i < 4; ++i) global(i + 1, names[i]);
    global(1, "ABG");
    EXPECT_EQ(longestChain(), 5);
    // Removing slots 2 and 1 takes out "ABG" twice and "AAA" from the chain's head and middle,
    // leaving "ACE" and "ADK".
    removeScriptSymbols(2);
    removeScriptSymbols(1);
    EXPECT_EQ(longestChain(), 2);
    EXPECT_EQ(lookupSymbol(3, nullptr, "ACE", false)->script, 3);
    EXPECT_EQ(lookupSymbol(4, nullptr, "ADK", false)->script, 4);
    EXPECT_EQ(lookupSymbol(1, nullptr, "ABG", false), nullptr);
    // The recreated "AAA" goes to the end of both the creation list and its bucket chain, so its
    // previousInBucket is the last survivor, "ADK".
    SymtbEntry* again = lookupSymbol(1, nullptr, "AAA", true);
    EXPECT_EQ(namesInCreationOrder(), (std::vector<std::string>{"ACE", "ADK", "AAA"}));
    EXPECT_EQ(again->previousInBucket->name, "ADK");
}

TEST_F(SymbolTable, LocalsOwnedByAFunctionOfARemovedScriptGoWithIt) {
    SymtbEntry* f = function(1, "F");
    // A local belongs to its owner function, not to the current slot: removing slot 1 removes F
    // and this local with it, leaving the table empty.
    declareLocal(2, f, "X", 1);  // made while slot 2 was current: still F's
    removeScriptSymbols(1);
    EXPECT_EQ(firstSymbol(), nullptr);
}

// Only variables and modules are listed; the command, the function and the label are not. Names
// are cut to 16 characters, and a superglobal shows "*" for its slot. A local shows its owner as
// the scope and "?" for an unset type and value, and a module shows "MOD" with data2 as its value.
TEST_F(SymbolTable, ListsVariablesAndModulesWithTheirScopes) {
    registerCommand("ESCREVE", SK_COMMAND, &noRoutine);
    global(1, "$N")->variable().value = ScriptValue::integer(7);
    global(2, "S")->variable().value = ScriptValue::string("oi");
    SymtbEntry* f = function(2, "F");
    declareLocal(2, f, "P", -1);
    defineLabel(2, nullptr, "@L", 1);
    SymtbEntry* m = lookupSymbol(2, nullptr, "M", true);
    m->kind = SK_MODULE;
    m->data2 = 3;
    global(12, "UM_NOME_MUITO_COMPRIDO")->variable().value = ScriptValue::undefined();

    // The callback is a lambda without captures, so the lines are gathered in a static vector,
    // which must be cleared because it outlives each test.
    static std::vector<std::string> lines;
    lines.clear();
    listSymbols([](std::string_view line) { lines.emplace_back(line); });
    const std::string dashes(69, '-');
    const std::vector<std::string> head = {
        dashes,
        "   IDENTIFICADOR      TIPO   SCRIPT      ESCOPO      VALOR",
        dashes,
        "$N                   inteiro   *         SUPERGLOBAL     7",
        "S                     cadeia   2         GLOBAL          \"oi\"",
        "P                          ?             F               ?",
        "M                        MOD   2         GLOBAL          3",
        "UM_NOME_MUITO_CO  indefinido  12         GLOBAL          indefinido",
        "",
        "Contadores:",
    };
    // Ten fixed lines come first, then seven counter lines.
    ASSERT_EQ(lines.size(), head.size() + 7);
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << i;
    // The counter lines are compared with the live counters and longestChain, not with fixed
    // numbers.
    const ValueCounters counters = valueCounters();
    EXPECT_EQ(lines[10], "   N\xF3s de dicion\xE1rio:         " + std::to_string(counters.dictionaryNodes));
    EXPECT_EQ(lines[11], "   N\xF3s de Listas:             " + std::to_string(counters.listNodes));
    EXPECT_EQ(lines[12], "   N\xF3s de Objetos:            " + std::to_string(counters.bodies));
    EXPECT_EQ(lines[13], "   Comandos Novos:            0");
    EXPECT_EQ(lines[14], "   sizeof Operand, ObjRec:    12, 20");
    EXPECT_EQ(lines[15], "   Maior Lista de Colis\xF5" "es:   " + std::to_string(longestChain()));
    EXPECT_EQ(lines[16], dashes);
}

// With no entries there is no header and no rows: a blank line, "Contadores:" and the counters,
// with a longest chain of 0.
TEST_F(SymbolTable, AnEmptyTableListsOnlyTheCounters) {
    static std::vector<std::string> lines;
    lines.clear();
    listSymbols([](std::string_view line) { lines.emplace_back(line); });
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Contadores:");
    EXPECT_EQ(lines[7], "   Maior Lista de Colis\xF5" "es:   0");
}

TEST(SymbolKindWord, NamesEveryKind) {
    EXPECT_EQ(symbolKindWord(SK_UNDEFINED), "indefinido");
    // Every kind from SK_COMMAND to SK_END gives the same word; the loop relies on those kinds
    // having consecutive values.
    for (uint8_t k = SK_COMMAND; k <= SK_END; ++k) EXPECT_EQ(symbolKindWord(k), "comando") << int(k);
    EXPECT_EQ(symbolKindWord(SK_LABEL), "r\xF3tulo");
    EXPECT_EQ(symbolKindWord(SK_VARIABLE), "vari\xE1vel");
    EXPECT_EQ(symbolKindWord(SK_MODULE), "refer\xEAncia a m\xF3" "dulo");
    EXPECT_EQ(symbolKindWord(SK_NATIVE), "fun\xE7\xE3o nativa");
    EXPECT_EQ(symbolKindWord(SK_USER_FUNCTION), "fun\xE7\xE3o");
}

}  // namespace
