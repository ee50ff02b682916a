// Strings, lists, numbers, and the console: colours, cursor, screen, menus and forms.

#include "script/command.h"
#include "script/command_support.h"

namespace script {

namespace {

constexpr CommandBinding kCommands[] = {
    {nullptr, nullptr},
};

}  // namespace

std::span<const CommandBinding> dataCommands() { return std::span(kCommands).first(0); }

}  // namespace script
