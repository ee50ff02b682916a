#pragma once

// The native functions: 28 names with their argument counts and flags, registered in the
// symbol table at every reset.

namespace script {

// The natives into the symbol table, and TEMPO's count started: part of every reset.
void registerNatives();
// The natives alone, TEMPO's count left as it runs (a check in a symbol table of its own).
void registerNativeEntries();

}  // namespace script
