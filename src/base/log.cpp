/*
 * Writes each warning as one prefixed UTF-8 line to standard error, flushed at once. warnOnce
 * remembers its keys for the whole run in a static set.
 */
#include "base/log.h"

#include <cstdio>
#include <set>
#include <string>

#include "base/text.h"

namespace base {

void warn(std::string_view text) {
    std::string line = "ludomar: " + toUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void warnOnce(std::string_view key, std::string_view text) {
    static std::set<std::string, std::less<>> said;
    if (said.contains(key)) return;
    said.emplace(key);
    warn(text);
}

}  // namespace base
