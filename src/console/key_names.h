#pragma once

// The name of a key read from the queue, written as the key script writes it ("a",
// "{Enter}", "{Ctrl+Left}", "{Alt+X}"), for the transcript of a run.

#include <cstdint>
#include <string>

namespace console {

// A plain key byte (code page 1252 text for printable bytes).
std::string plainKeyName(uint8_t byte);
// An extended key: the code that followed the 0.
std::string extendedKeyName(uint8_t code);

}  // namespace console
