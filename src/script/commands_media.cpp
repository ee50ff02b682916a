// Pictures and media from scripts: IMAGEM, TOCA, MCI and MIDI.

#include "script/command.h"
#include "script/command_support.h"

namespace script {

namespace {

constexpr CommandBinding kCommands[] = {
    {nullptr, nullptr},
};

}  // namespace

std::span<const CommandBinding> mediaCommands() { return std::span(kCommands).first(0); }

}  // namespace script
