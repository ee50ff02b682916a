#pragma once

// Files and folders: the one place that asks the system about them. Paths here are system
// paths (UTF-8, '/'); names from games become such paths through base/paths first. Failures
// come back as the system's error codes, never as exceptions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace platform {

// Owns one open file descriptor and closes it when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports the close's own error: a delayed write error shows up there.
    std::error_code close();
    void reset();
    // Hands the descriptor over to the caller, who closes it.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

// --- reading ---------------------------------------------------------------------------------

// Opens a file for reading. The open never blocks (a FIFO put where a file should be would
// wait for a writer that may never come) and never makes a terminal the controlling one.
tl::expected<UniqueFd, std::error_code> openForReading(const std::string& systemPath);
// The size of an open regular file. Anything else is refused: a folder with
// std::errc::is_a_directory, a FIFO, device or socket with std::errc::invalid_argument.
tl::expected<int64_t, std::error_code> regularFileSize(int fd);
// Up to `size` bytes into `buffer`; 0 at the end of the file. An interrupted read goes on.
tl::expected<size_t, std::error_code> readSome(int fd, char* buffer, size_t size);
// Back to the first byte.
tl::expected<void, std::error_code> rewind(int fd);

// The whole of a regular file. One larger than `maxBytes` is refused with
// std::errc::file_too_large before anything is read (and so is one that grows past it while
// it is read); other kinds of file as regularFileSize refuses them.
tl::expected<std::string, std::error_code> readFile(const std::string& systemPath, int64_t maxBytes);

// --- writing ---------------------------------------------------------------------------------

// The file a path leads to: symbolic links followed (a relative one from its own folder), at
// most 40 of them; the path itself when it is no link.
std::string followLinks(const std::string& systemPath);

// Replaces the file with `bytes`: they go to a temporary file in the same folder, flushed to
// disk, which is then renamed over the old one, and the folder is flushed too. A reader sees
// the old file or the new one, never a part; on any failure the old file stays as it was and
// the temporary is gone. The file keeps its permissions and, where the system lets us, its
// owner; a new file gets the usual permissions (0666 less the umask). A symbolic link stays a
// link: the file it leads to gets the new bytes.
tl::expected<void, std::error_code> writeFileAtomically(const std::string& systemPath, std::string_view bytes);

// Copies `from` to `to` a block at a time through a temporary beside `to`, which takes the
// name only once the whole copy is on disk: `to` appears whole or not at all, and on a
// failure an old `to` stays as it was. The copy gets the permissions of `from`; a link at
// `to` is followed as writeFileAtomically follows it. `from` is refused as readFile refuses
// files that are not regular.
tl::expected<void, std::error_code> copyFileAtomically(const std::string& from, const std::string& to);

// Test seam: the steps of an atomic write or copy at which a test can make the next one fail,
// as the system would fail it there. Nothing fails unless a test asks.
enum class FileStep {
    create,  // the temporary file cannot be created (permission_denied)
    write,   // the disk fills when half the bytes are written (no_space_on_device)
    sync,    // flushing the temporary to disk fails (io_error)
    rename,  // renaming it over the target fails (io_error)
};
// Arms one failure for the next writeFileAtomically or copyFileAtomically; that call uses it
// up whether or not it reaches the step.
void failNextFileStep(FileStep step);

// A file with no name in the system's temporary folder ($TMPDIR, else /tmp), open for reading
// and writing: it goes away with its last descriptor, whatever way the program ends.
tl::expected<UniqueFd, std::error_code> openScratchFile();
// A new empty folder of the program's own in the temporary folder (the caller removes it).
tl::expected<std::string, std::error_code> makeScratchFolder(std::string_view prefix);

// Creates an empty file where none exists; an existing file is left as it is.
tl::expected<void, std::error_code> createFileIfMissing(const std::string& systemPath);
// Gives a file or folder a new name within its file system (a rename: nothing is copied, and
// another file system gives std::errc::cross_device_link). A file of the new name is replaced;
// callers that must keep one check first.
tl::expected<void, std::error_code> moveFile(const std::string& from, const std::string& to);
// Creates one folder (its parent must exist); an existing one gives std::errc::file_exists.
tl::expected<void, std::error_code> createFolder(const std::string& systemPath);

// Holds an exclusive lock on `lockPath` (created when missing) for as long as the returned
// descriptor lives; waits while another process holds it.
tl::expected<UniqueFd, std::error_code> lockFile(const std::string& lockPath);

// --- folders -----------------------------------------------------------------------------------

tl::expected<void, std::error_code> changeDirectory(const std::string& systemPath);
// The current folder; empty when it cannot be known (it was removed, say).
std::string currentDirectory();

// Enters a folder for a while and goes back to where it was on every way out, the program
// ending included. Entering nothing (an empty path) stays where it is.
class FolderScope {
public:
    explicit FolderScope(const std::string& systemPath = {});
    ~FolderScope();
    FolderScope(const FolderScope&) = delete;
    FolderScope& operator=(const FolderScope&) = delete;

    // Why the folder could not be entered; nothing when it was (or none was asked for).
    std::error_code error() const { return m_error; }
    // The folder we were in before.
    const std::string& before() const { return m_before; }

private:
    std::string m_before;
    std::error_code m_error;
};

// Windows wildcard matching of code page 1252 names: "*" any run of characters, "?" exactly
// one, letter case ignored (accented letters too). As on Windows, a pattern ending in ".*"
// also matches a name without a dot, so "*.*" matches every name and "nota.*" finds "nota".
bool matchesPattern(std::string_view name, std::string_view pattern);

struct FolderEntry {
    std::string systemName;  // as on disk
    std::string name;        // code page 1252, for matching and for the screens
    bool folder = false;     // links followed; a broken link is not a folder
};
// The entries of a folder ("" is the current one) whose names match `pattern`, without "."
// and "..", sorted by their names on disk so that every machine lists them alike. A folder
// that cannot be read lists nothing.
std::vector<FolderEntry> listFolder(const std::string& systemFolder, std::string_view pattern = "*");

// The user's folder for a kind of file, as the desktop conventions say: the absolute folder in
// `variable` (XDG_CONFIG_HOME, XDG_DATA_HOME), else `underHome` (".config", ".local/share")
// in the home folder (HOME when absolute, else the password database). Empty when there is no
// home at all. Relative values are ignored: they would scatter files over whatever folder the
// program was started in.
std::string userFolder(const char* variable, std::string_view underHome);

}  // namespace platform
