#pragma once

// Problems found before anything can be spoken (or that only a developer can act on) are
// written to standard error, in Portuguese, as UTF-8.

#include <string_view>

namespace base {

// `text` is code page 1252.
void warn(std::string_view text);
// The same, but only the first time for a given `key` (a missing sound device, say).
void warnOnce(std::string_view key, std::string_view text);

}  // namespace base
