#include "script/files.h"

#include <array>
#include <cerrno>

#include "base/paths.h"
#include "base/text.h"
#include "script/errors.h"
#include "script/expr.h"
#include "script/lex.h"

namespace script {

namespace {

std::array<Descriptor, kDescriptors>& table() {
    static std::array<Descriptor, kDescriptors> t;
    return t;
}

}  // namespace

Descriptor& descriptor(int n) { return table()[static_cast<size_t>(n)]; }

bool descriptorInUse(int n) { return n >= 0 && n < kDescriptors && descriptor(n).kind != DK_NONE; }

bool openFileDescriptor(int n, std::string_view name, char mode) {
    if (n < 0 || n >= kDescriptors || descriptorInUse(n)) return false;
    const std::string path = base::resolveExisting(name);
    const char* how = mode == 'L' ? "rb" : mode == 'E' ? "wb" : mode == 'A' ? "ab" : nullptr;
    if (!how) {
        errno = EINVAL;
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), how);
    if (!f) return false;
    Descriptor& d = descriptor(n);
    d.kind = DK_FILE;
    d.file = f;
    d.name = std::string(name);
    return true;
}

bool closeDescriptor(int n) {
    if (!descriptorInUse(n)) return false;
    Descriptor& d = descriptor(n);
    const bool ok = d.file ? std::fclose(d.file) == 0 : true;
    d = Descriptor{};
    return ok;
}

void closeAllDescriptors() {
    for (int n = 0; n < kDescriptors; ++n)
        if (descriptorInUse(n)) closeDescriptor(n);
}

std::optional<std::string> readDescriptorLine(int n) {
    if (!descriptorInUse(n) || !descriptor(n).file) return std::nullopt;
    std::FILE* f = descriptor(n).file;
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<uint8_t> readDescriptorByte(int n) {
    if (!descriptorInUse(n) || !descriptor(n).file) return std::nullopt;
    const int c = std::fgetc(descriptor(n).file);
    if (c == EOF) return std::nullopt;
    return static_cast<uint8_t>(c);
}

bool writeDescriptor(int n, std::string_view text, bool lineEnd) {
    if (!descriptorInUse(n) || !descriptor(n).file) return false;
    std::FILE* f = descriptor(n).file;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) return false;
    if (lineEnd && std::fwrite("\r\n", 1, 2, f) != 2) return false;
    return std::fflush(f) == 0;
}

bool descriptorAtEnd(int n) {
    if (!descriptorInUse(n) || !descriptor(n).file) return false;
    std::FILE* f = descriptor(n).file;
    const int c = std::fgetc(f);
    if (c == EOF) return true;
    std::ungetc(c, f);
    return false;
}

bool readDescriptorNumber(int& n) {
    if (tokenRec().kind() != TK_HASH) {
        reportError("Esperava um descritor de arquivo");
        return false;
    }
    scanToken();
    ScriptValue v = toInteger(evalExpression(1));
    if (!v.isInteger() || v.integerValue() < 0 || v.integerValue() >= kDescriptors) {
        reportError(base::cp1252("Descritor de arquivo inválido"));
        return false;
    }
    n = v.integerValue();
    return true;
}

}  // namespace script
