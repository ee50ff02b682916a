#include "script/native.h"

#include <string>

#include "base/text.h"
#include "script/errors.h"
#include "script/interp.h"
#include "script/symbol_table.h"

namespace script {

namespace {

struct NativeEntry {
    const char* name;
    int32_t maxArguments;
    int32_t flags;  // 1: "#" may follow "("; 2: parentheses required
};

constexpr NativeEntry kNatives[] = {
    {"ABREARQ", 3, 1},  {"CHAVES", 1, 0},   {"CHR", 1, 0},      {"CONTEUDO", 2, 2}, {"DATA", 0, 0},
    {"DIA", 0, 0},      {"DIRETORIO", 2, 2}, {"DUPLICA", 1, 0}, {"FALSO", 0, 0},    {"FDA", 1, 1},
    {"FIMARQ", 1, 1},   {"HORA", 0, 0},     {"INDEFINIDO", 0, 0}, {"INSERE", 3, 0}, {"INTEIRO", 1, 0},
    {"MAIUSC", 1, 0},   {"MAP", 2, 0},      {"NAO", 1, 0},      {"ORD", 1, 0},      {"PALAVRA", 2, 0},
    {"POS", 2, 0},      {"RAND", 1, 0},     {"RETIRA", 2, 0},   {"TAMANHO", 1, 0},  {"TEMPO", 0, 0},
    {"TIPO", 1, 0},     {"TRIM", 1, 0},     {"VERDADEIRO", 0, 0},
};

// The natives arrive with the next version; until then a call says so and gives undefined.
bool notAvailable() {
    const SymtbEntry* self = interp().currentFunction;
    reportError("Comando " + (self ? self->name : std::string()) + base::cp1252(" não disponível nesta versão"));
    failCurrentLine();
    return false;
}

}  // namespace

void registerNatives() {
    for (const NativeEntry& n : kNatives) registerNative(n.name, notAvailable, n.maxArguments, n.flags);
}

}  // namespace script
