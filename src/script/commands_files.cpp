// Files, folders, programs and waiting.

#include "script/command.h"
#include "script/command_support.h"

namespace script {

namespace {

constexpr CommandBinding kCommands[] = {
    {nullptr, nullptr},
};

}  // namespace

std::span<const CommandBinding> fileCommands() { return std::span(kCommands).first(0); }

}  // namespace script
