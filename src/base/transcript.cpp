/*
 * Holds one transcript file for the whole process. open closes any earlier transcript first, and
 * record does nothing while none is open.
 */
#include "base/transcript.h"

#include <cstdio>

#include "base/text.h"

namespace base::transcript {

namespace {
FILE* g_file = nullptr;
}

bool open(const std::string& systemPath) {
    close();
    g_file = std::fopen(systemPath.c_str(), "wb");
    return g_file != nullptr;
}

void close() {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
}

bool active() { return g_file != nullptr; }

void record(std::string_view event, std::string_view text) {
    if (!g_file) return;
    std::string line(event);
    // The space is added only when text follows, so a bare event like "KEY" stays on its own.
    if (!text.empty()) line += ' ';
    std::string escaped;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b == '\n') {
            escaped += "\\n";
        } else if (b == '\r') {
            escaped += "\\r";
        } else if (b < 32 || b == 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    // Escaping happens before the UTF-8 conversion, and the escapes are plain ASCII, so they pass
    // through unchanged.
    line += toUtf8(escaped);
    line += '\n';
    // Flushed at once: a run that ends abruptly still leaves everything that happened.
    std::fwrite(line.data(), 1, line.size(), g_file);
    std::fflush(g_file);
}

}  // namespace base::transcript
