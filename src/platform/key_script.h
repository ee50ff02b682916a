#pragma once

// The key script of a headless run: text typed as it stands, named keys in braces.
//
//   Olá{Enter}{Ctrl+Left}{Shift+Down}{Ctrl+Alt+F9}{Ctrl+\}{MouseLeft}{WheelUp}
//   {Chord 1-3-4}{Chord space+1-2-5}{{  {Wait 500}
//
// Line ends in the file are ignored. `{Wait N}` lets N ms pass (after the previous key was
// read) before the next key becomes pending.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/input_event.h"

namespace platform {

struct ScriptedKey {
    std::vector<InputEvent> events;  // the events one press makes (down, char, up)
    std::optional<int> waitMs;       // set when a {Wait} came before this key
};

// `utf8` is the script file's text. An unknown key name or a malformed brace gives a
// message (in Portuguese, code page 1252) naming the line.
base::Expected<std::vector<ScriptedKey>, std::string> parseKeyScript(std::string_view utf8);

}  // namespace platform
