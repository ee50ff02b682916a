/*
 * Keeps one process-wide table of kDescriptors slots and one file search, and sends each read or
 * write to either a C stdio file or a DescriptorChannel, depending on what the slot holds. A slot
 * is free while its kind is DK_NONE. Opening fills in the kind, the file or channel, and the name;
 * closing resets the whole record so the slot can be used again. Reads and writes try the channel
 * first and then the file, so a slot with neither gives nothing or false. The search state lasts
 * until startSearch replaces it or closeAllDescriptors clears it.
 */
#include "script/files.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/paths.h"
#include "base/text.h"
#include "platform/files.h"
#include "script/errors.h"
#include "script/expr.h"
#include "script/lex.h"

namespace script {

namespace fs = std::filesystem;

namespace {

// A function-local static, built on first use and shared by every caller; each entry starts as a
// default Descriptor, so every slot starts free.
std::array<Descriptor, kDescriptors>& table() {
    static std::array<Descriptor, kDescriptors> t;
    return t;
}

// Null for a free or out-of-range descriptor, and also for one holding a channel, whose file
// pointer stays null.
std::FILE* openFile(int n) {
    if (!descriptorInUse(n)) return nullptr;
    return descriptor(n).file;
}

// Null for a free descriptor or one holding a file; the I/O functions below try this first, so a
// channel is chosen before the file pointer is looked at.
DescriptorChannel* openChannel(int n) {
    if (!descriptorInUse(n)) return nullptr;
    return descriptor(n).channel.get();
}

// The one search at a time: every name is found up front by findMatches, and next is the index of
// the next name to hand out.
struct Search {
    bool active = false;
    std::vector<std::string> names;
    size_t next = 0;
};

Search& search() {
    static Search s;
    return s;
}

bool isDirectory(const std::string& systemPath) {
    std::error_code ec;
    return fs::is_directory(systemPath, ec);
}

}  // namespace

// No range check here; descriptorInUse and the open functions check 0..kDescriptors-1 before they
// index the table.
Descriptor& descriptor(int n) { return table()[static_cast<size_t>(n)]; }

bool descriptorInUse(int n) { return n >= 0 && n < kDescriptors && descriptor(n).kind != DK_NONE; }

bool openFileDescriptor(int n, std::string_view name, char mode) {
    // An occupied slot is refused rather than closed, so opening again never drops a file that is
    // already open.
    if (n < 0 || n >= kDescriptors || descriptorInUse(n)) return false;
    // Binary modes, because line ends are handled by hand: a CR before LF is stripped on read, and
    // CR LF is written on request.
    const char* how = mode == 'L' ? "rb" : mode == 'E' ? "wb" : mode == 'A' ? "ab" : nullptr;
    if (!how) {
        errno = EINVAL;
        return false;
    }
    // A file to be read must exist, so only the existing-name resolution is used; writing and
    // appending may create the last component.
    const std::string path = mode == 'L' ? base::resolveExisting(name) : resolveForWriting(name);
    // The system opens a folder for reading as if it were a file; every read would then fail.
    if (isDirectory(path)) {
        errno = EISDIR;
        return false;
    }
    // When fopen fails it leaves errno set, which is what the callers read to learn why.
    std::FILE* f = std::fopen(path.c_str(), how);
    if (!f) return false;
    Descriptor& d = descriptor(n);
    d.kind = DK_FILE;
    d.file = f;
    // Kept as the script wrote it, not as the resolved system path.
    d.name = std::string(name);
    return true;
}

bool openChannelDescriptor(int n, DescriptorKind kind, std::unique_ptr<DescriptorChannel> channel,
                           std::string_view name) {
    // Only the channel kinds are accepted: a DK_NONE slot holding a channel would look free, and
    // DK_FILE is the kind for the stdio pointer.
    if (n < 0 || n >= kDescriptors || descriptorInUse(n) || !channel || kind == DK_NONE || kind == DK_FILE)
        return false;
    Descriptor& d = descriptor(n);
    d.kind = kind;
    d.channel = std::move(channel);
    d.name = std::string(name);
    return true;
}

bool closeDescriptor(int n) {
    if (!descriptorInUse(n)) return false;
    Descriptor& d = descriptor(n);
    bool ok = true;
    // Both closes are attempted even when the first fails; ok ends false if either one failed.
    if (d.file) ok = std::fclose(d.file) == 0;
    if (d.channel) ok = d.channel->close() && ok;
    // The slot is freed whatever the outcome, so a failed close cannot leave it stuck in use.
    d = Descriptor{};
    return ok;
}

void closeAllDescriptors() {
    for (int n = 0; n < kDescriptors; ++n)
        if (descriptorInUse(n)) closeDescriptor(n);
    // The search is shared by every script, so the reset drops it along with the descriptors.
    search() = Search{};
}

std::optional<std::string> readDescriptorLine(int n) {
    if (DescriptorChannel* c = openChannel(n)) return c->readLine();
    std::FILE* f = openFile(n);
    if (!f) return std::nullopt;
    // Clearing first means ferror below reports only this read, not an earlier one.
    std::clearerr(f);
    std::string line;
    int c;
    bool any = false;
    // Reads byte by byte up to LF; the LF is consumed but not kept.
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    // Reading no bytes at all means end of file, but a last line without an LF still counts: a
    // file holding "ab" gives "ab" and then nothing.
    if (!any || std::ferror(f)) return std::nullopt;
    // Only the single CR directly before the LF is dropped, so "a\r\r\n" gives "a\r".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<uint8_t> readDescriptorByte(int n) {
    if (DescriptorChannel* c = openChannel(n)) return c->readByte();
    std::FILE* f = openFile(n);
    if (!f) return std::nullopt;
    std::clearerr(f);
    const int c = std::fgetc(f);
    if (c == EOF) return std::nullopt;
    return static_cast<uint8_t>(c);
}

bool writeDescriptor(int n, std::string_view text, bool lineEnd) {
    if (DescriptorChannel* c = openChannel(n)) return c->write(text, lineEnd);
    std::FILE* f = openFile(n);
    if (!f) return false;
    std::clearerr(f);
    // Every write is flushed, so a failure shows up here rather than at close, and other readers
    // of the file see the data at once.
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) return false;
    if (lineEnd && std::fwrite("\r\n", 1, 2, f) != 2) return false;
    return std::fflush(f) == 0;
}

// False for channels and free slots. It reads one byte ahead and pushes it back with ungetc, so
// the next read still gets that byte.
bool descriptorAtEnd(int n) {
    std::FILE* f = openFile(n);
    if (!f) return false;
    const int c = std::fgetc(f);
    if (c == EOF) return true;
    std::ungetc(c, f);
    return false;
}

// No clearerr here: it reads the error flag that the last read or write left, which those
// functions cleared before they started.
bool descriptorFailed(int n) {
    std::FILE* f = openFile(n);
    return f && std::ferror(f);
}

bool descriptorDataReady(int n) {
    DescriptorChannel* c = openChannel(n);
    return c && c->dataReady();
}

bool readDescriptorNumber(int& n) {
    // The "#" must be the current token; what follows may be any expression that converts to an
    // integer, as in "#(n + 1)".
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

// --- names and files ----------------------------------------------------------------------------

std::string resolveForWriting(std::string_view name) {
    // A name that already resolves to an existing file is returned in its resolved form.
    const std::string whole = base::resolveExisting(name);
    if (base::fileExists(whole)) return whole;
    const std::string path = base::toSystemPath(name);
    const std::string folder = base::parentPath(path);
    // A bare name with no folder part is used as written.
    if (folder.empty()) return path;
    // Only the folder part goes through resolveExisting; the last component is appended unchanged,
    // since it may not exist yet.
    return base::joinPath(base::resolveExisting(base::fromSystemPath(folder)), base::fileName(path));
}

CopyResult copyFile(std::string_view source, std::string_view destination) {
    const std::string from = base::resolveExisting(source);
    // What cannot be opened and read as a file is the source's fault; what fails once the copy
    // is under way, the destination's.
    auto readable = platform::openForReading(from);
    // A source that does not open, or for which regularFileSize tests false, is reported as a read
    // failure before any write is attempted.
    if (!readable || !platform::regularFileSize(readable->get())) return CopyResult::readFailed;
    // The probe handle is released before copyFileAtomically opens the source again.
    readable->reset();
    return platform::copyFileAtomically(from, resolveForWriting(destination)) ? CopyResult::ok
                                                                              : CopyResult::writeFailed;
}

std::vector<std::string> findMatches(std::string_view pattern, bool folders) {
    // The last separator of either kind splits the pattern: "dados\\*.txt" gives the folder
    // "dados" and the wildcards "*.txt".
    const size_t cut = pattern.find_last_of("\\/");
    const std::string_view wildcards = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
    std::string folder;
    // A pattern whose only separator is its first character, as in "/x*", means the root folder;
    // substr(0, 0) would be empty.
    if (cut == 0)
        folder = "/";
    else if (cut != std::string_view::npos)
        folder = base::resolveExisting(pattern.substr(0, cut));
    std::vector<std::string> found;
    // A pattern ending in a separator has no wildcards and matches nothing.
    if (wildcards.empty()) return found;
    for (platform::FolderEntry& entry : platform::listFolder(folder, wildcards))
        if (entry.folder == folders) found.push_back(std::move(entry.name));
    return found;
}

// The folder is listed only once, here, so files created or removed afterwards do not change what
// nextMatch gives.
void startSearch(std::string_view pattern, bool folders) { search() = Search{true, findMatches(pattern, folders), 0}; }

bool searchActive() { return search().active; }

std::optional<std::string> nextMatch() {
    Search& s = search();
    // Past the last name it keeps giving nothing, while searchActive stays true until the next
    // startSearch or the reset.
    if (s.next >= s.names.size()) return std::nullopt;
    return s.names[s.next++];
}

}  // namespace script
