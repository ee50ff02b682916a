#pragma once

// The command table: all eighty command names with their kinds and routines, registered in
// the symbol table at every reset. Each family of commands lives in a file of its own and
// lists its routines; a name no family binds refuses ("não disponível nesta versão").

#include <span>

#include "script/symbol_table.h"

namespace script {

struct CommandBinding {
    const char* name;  // folded spelling
    CommandRoutine routine;
};

// command.cpp: ESCREVE, LE, FALA, SIMBOLOS.
std::span<const CommandBinding> consoleCommands();
// commands_files.cpp: files, folders, programs and waiting.
std::span<const CommandBinding> fileCommands();
// commands_data.cpp: strings, lists, numbers, the console's colours, cursor, menus and forms.
std::span<const CommandBinding> dataCommands();

// commands_media.cpp: IMAGEM, TOCA, MCI, MIDI.
std::span<const CommandBinding> mediaCommands();

void registerCommands();

}  // namespace script
