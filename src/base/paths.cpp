/*
 * Turns Windows-style code page 1252 names into UTF-8 '/' paths and finds them on disk despite
 * differences in letter case. resolveExisting walks a path one component at a time and compares
 * names with upperCaseText after converting them back to code page 1252. It relies on
 * listDirectory's sorted order, so the same match wins on every machine. The other helpers split
 * and join '/' paths and locate the executable and the installed data folder.
 */
#include "base/paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <vector>

#include "base/text.h"

namespace fs = std::filesystem;

namespace base {

std::string toSystemPath(std::string_view name) {
    std::string path = toUtf8(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string fromSystemPath(std::string_view systemPath) { return fromUtf8(systemPath); }

bool fileExists(const std::string& systemPath) {
    std::error_code ec;
    // The error_code overload returns false on errors such as a denied permission instead of
    // throwing.
    return fs::exists(fs::path(systemPath), ec);
}

bool directoryExists(const std::string& systemPath) {
    std::error_code ec;
    return fs::is_directory(fs::path(systemPath), ec);
}

std::vector<std::string> listDirectory(const std::string& systemPath) {
    std::vector<std::string> names;
    std::error_code ec;
    // An empty folder means the current directory. An error stops the listing quietly, keeping
    // whatever names were read.
    fs::directory_iterator it(systemPath.empty() ? "." : systemPath, ec), end;
    for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string resolveExisting(std::string_view name) {
    std::string path = toSystemPath(name);
    if (path.empty() || fileExists(path)) return path;

    // Walk the components; keep each one that exists, look up the others case-insensitively.
    std::string resolved = path.starts_with('/') ? "/" : "";
    // Starting after a leading '/' keeps the root from becoming an empty first part.
    size_t pos = resolved.size();
    // The <= is what lets the last component be handled. For "a/b", the parts are "a" and then
    // "b", and pos ends at 4.
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        pos = next + 1;
        // Doubled or trailing slashes produce empty parts, which are skipped.
        if (part.empty()) continue;
        std::string candidate = resolved.empty() ? part : joinPath(resolved, part);
        if (part != "." && part != ".." && !fileExists(candidate)) {
            std::string wanted = upperCaseText(fromSystemPath(part));
            for (const std::string& entry : listDirectory(resolved)) {
                if (upperCaseText(fromSystemPath(entry)) == wanted) {
                    candidate = resolved.empty() ? entry : joinPath(resolved, entry);
                    break;
                }
            }
            // When a component is not found, the whole converted name is returned, not the part
            // resolved so far.
            if (!fileExists(candidate)) return path;
        }
        resolved = candidate;
    }
    return resolved;
}

std::string parentPath(std::string_view systemPath) {
    size_t slash = systemPath.rfind('/');
    if (slash == std::string_view::npos) return {};
    // A file directly in the root has "/" as its parent.
    if (slash == 0) return "/";
    return std::string(systemPath.substr(0, slash));
}

std::string fileName(std::string_view systemPath) {
    size_t slash = systemPath.rfind('/');
    return std::string(slash == std::string_view::npos ? systemPath : systemPath.substr(slash + 1));
}

std::string joinPath(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    if (!out.ends_with('/')) out += '/';
    while (name.starts_with('/')) name.remove_prefix(1);
    out += name;
    return out;
}

std::string executablePath() {
    std::error_code ec;
    // An empty result here also makes executableDirectory empty.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string executableDirectory() { return parentPath(executablePath()); }

std::string shareDirectory() {
    const std::string exe = executableDirectory();
    const std::string beside = joinPath(exe, "share/ludomar");
    // The installed location is chosen without checking that it exists.
    return directoryExists(beside) ? beside : joinPath(exe, "../share/ludomar");
}

}  // namespace base
