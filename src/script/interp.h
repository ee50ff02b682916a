#pragma once

// The interpreter: runs checked scripts line by line. Each line's first word chooses a
// command routine, which reads the rest of the line through the scanner and the expression
// evaluator; control follows the jump and next fields the structure check wrote. User
// functions, CHAMA and RETORNA share one call stack of 2048 entries.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/compile.h"
#include "script/symbol_table.h"
#include "script/value.h"

namespace script {

constexpr int kStackEntries = 2048;
constexpr int kMaxArguments = 32;

enum StackEntryKind : uint8_t { SE_CALL = 0, SE_ARGUMENT = 1, SE_LOCAL = 2 };

struct CallStackEntry {
    uint8_t kind = SE_CALL;
    int32_t slot = 0;
    SymtbEntry* function = nullptr;
    VariableCell cell;  // an argument's or local's value; a call record's return value
    int32_t callerFrameBase = 0;
    int32_t returnLine = 0;
    int32_t nextLine = 0;       // the caller's next line, as it stood at the call
    int32_t argumentCount = 0;  // a call record's arguments below it
};

struct InterpState {
    int32_t currentSlot = 0;
    SymtbEntry* currentFunction = nullptr;
    int32_t frameBase = 0;
    int32_t stackPointer = 0;  // entries 1..2048 in use
    std::array<CallStackEntry, kStackEntries + 1> stack;
    bool errorOutput = true;
    bool checkMode = false;
    int32_t startTime = 0;  // centiseconds since midnight at the reset
};

extern InterpState g_interp;
inline InterpState& interp() { return g_interp; }

// Unwinds every nested run and call up to the host (an interruption by Ctrl+F12, TERMINA
// inside a function). Never leaves the script module: the host catches it.
struct ScriptAbort {
    std::string message;
};

// Empties the stack, switches error output on and check mode off, closes the descriptors,
// unloads every script, places the built-ins and takes the start time.
void resetInterpreter();
// The flow commands (SE, SENAO, FUNCAO, loops, FIM, LOCAL, RETORNA, CHAMA, DESVIA, TERMINA,
// SEJA, IMPORTA) into the symbol table.
void registerFlowCommands();

bool executeLine(int slotIndex, int line);
bool runScript(int slotIndex, int startLine);

// Calls a user function or native with its arguments already evaluated; the result, or
// nothing when the call failed.
bool callFunction(SymtbEntry* function, std::span<ScriptValue> arguments, ScriptValue& result);

// Where a variable symbol keeps its value: a global's cell, or a parameter's or local's entry
// in the running call.
VariableCell* variableCell(SymtbEntry* variable);
// Reading a variable: a PARA iterator gives its current element.
ScriptValue readVariable(SymtbEntry* variable);

// Native routines find their arguments below the call record (1 = the first; a missing one
// is undefined) and leave their result in it.
ScriptValue& nativeArgument(int index);
int nativeArgumentCount();
void setNativeResult(ScriptValue value);
// Bounds the lines executed from now on (0: no bound); running past it aborts the run.
void setLineBudget(int64_t lines);
// A command that waits for long inside one line (a program it started, ESPERA) calls this at
// each step of its wait: Ctrl+F12 interrupts the wait as it interrupts lines, and each step
// costs one line of the budget, so that no wait outlives either.
void pollWaitStep();
// Makes the line that is running fail once it ends (a native that must stop the script).
void failCurrentLine();
// Whether the running line has already failed that way (a command then writes nothing).
bool currentLineFailing();

// The header and message of a script error, honouring the error output switch. Line 0 (or the
// interactive slot) prints the message alone.
void printScriptError(int line, std::string_view message);
// A scanner message: "Erro na linha <n>: <message>" on the console, spoken, whether or not the
// error output is on.
void printScannerMessage(int line, std::string_view message);

}  // namespace script
