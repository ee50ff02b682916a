#pragma once

// The native functions: 28 names with their argument counts and flags, registered in the
// symbol table at every reset.

namespace script {

void registerNatives();

}  // namespace script
