#pragma once

// The command table: all eighty command names with their kinds and routines, registered in
// the symbol table at every reset.

namespace script {

void registerCommands();
// The 16 file descriptors shared by all scripts; the reset closes them.
void closeAllDescriptors();

}  // namespace script
