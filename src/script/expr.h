#pragma once

// Expressions, evaluated straight from the tokens of the line by precedence climbing: no tree
// is built. In check mode they are only parsed.

#include <string>
#include <vector>

#include "script/symbol_table.h"
#include "script/value.h"

namespace script {

// What the identifier at the current token names here (locals first, then the script's
// globals and "$" names, then the built-ins), remembered in the token while nothing changes.
SymtbEntry* resolveCurrentName();
// The same for an identifier token of the current line.
SymtbEntry* resolveToken(const ScannedToken& token);

// Parses from the current token at a precedence level: 1 is the usual entry; 0 also takes a
// range (two integers joined by "..").
ScriptValue evalExpression(int level = 1);
// How deeply the expression being evaluated nests; each function call starts again from 0
// (its own expressions are bounded alone; the call stack bounds the calls).
int& expressionDepth();
// Parses with the error output off and evaluates nothing (the structure check).
void skipExpression();

// A variable with its selectors, as assignments and commands that store name it.
struct AssignTarget {
    SymtbEntry* variable = nullptr;  // null while an unknown name is not yet created
    std::string name;                // the folded name
    int32_t script = 0;              // where an unknown name would be created
    std::vector<SelectorKeys> selectors;
    std::string text;  // as written, for the messages of a store through selectors
};

// Reads a target from the current token. With `create`, an unknown name is created as a
// global of the script (a "$" name for every script); without, it is left for createTarget.
// False, after reporting, when the name means something other than a variable.
bool parseTarget(AssignTarget& target, bool create);
bool createTarget(AssignTarget& target);
// Stores into the target: a plain variable is replaced (an iterator refuses), otherwise the
// value goes where the selectors lead. False after reporting.
bool assignTarget(const AssignTarget& target, ScriptValue value);
// The target's current value (selectors applied).
ScriptValue targetValue(const AssignTarget& target);

}  // namespace script
