#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "base/paths.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }
tl::unexpected<std::error_code> failure(std::errc error) { return tl::unexpected(std::make_error_code(error)); }

}  // namespace

// --- the descriptor holder -----------------------------------------------------------------------

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

std::error_code UniqueFd::close() {
    if (m_fd < 0) return {};
    // The descriptor is gone after close() whatever it answers; it must not be closed again.
    const int result = ::close(std::exchange(m_fd, -1));
    return result == 0 ? std::error_code() : lastError();
}

void UniqueFd::reset() {
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
}

// --- reading -------------------------------------------------------------------------------------

tl::expected<UniqueFd, std::error_code> openForReading(const std::string& systemPath) {
    UniqueFd fd(::open(systemPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return tl::unexpected(lastError());
    return fd;
}

tl::expected<int64_t, std::error_code> regularFileSize(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return tl::unexpected(lastError());
    if (S_ISDIR(info.st_mode)) return failure(std::errc::is_a_directory);
    if (!S_ISREG(info.st_mode)) return failure(std::errc::invalid_argument);
    return static_cast<int64_t>(info.st_size);
}

tl::expected<size_t, std::error_code> readSome(int fd, char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) return tl::unexpected(lastError());
    }
}

tl::expected<void, std::error_code> rewind(int fd) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return tl::unexpected(lastError());
    return {};
}

tl::expected<std::string, std::error_code> readFile(const std::string& systemPath, int64_t maxBytes) {
    auto fd = openForReading(systemPath);
    if (!fd) return tl::unexpected(fd.error());
    auto size = regularFileSize(fd->get());
    if (!size) return tl::unexpected(size.error());
    if (*size > maxBytes) return failure(std::errc::file_too_large);

    std::string bytes;
    bytes.reserve(static_cast<size_t>(*size));
    std::array<char, 65536> block;
    for (;;) {
        auto got = readSome(fd->get(), block.data(), block.size());
        if (!got) return tl::unexpected(got.error());
        if (*got == 0) break;
        bytes.append(block.data(), *got);
        // It may be growing while we read.
        if (static_cast<int64_t>(bytes.size()) > maxBytes) return failure(std::errc::file_too_large);
    }
    return bytes;
}

// --- writing -------------------------------------------------------------------------------------

namespace {

// The failure a test armed, as 1 + its step; 0 when none is. Atomic, because writes may run
// on other threads than the test's.
std::atomic<int> g_armedFault{0};

// What one write or copy was armed with: taken at its start, so that it is used up there.
class Fault {
public:
    Fault() : m_step(g_armedFault.exchange(0)) {}
    bool at(FileStep step) const { return m_step == static_cast<int>(step) + 1; }

private:
    int m_step;
};

}  // namespace

std::string followLinks(const std::string& systemPath) {
    fs::path current = systemPath;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(current, ec) || ec) break;
        fs::path target = fs::read_symlink(current, ec);
        if (ec) break;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current.string();
}

namespace {

tl::expected<void, std::error_code> writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return tl::unexpected(lastError());
        if (put == 0) return failure(std::errc::no_space_on_device);
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return {};
}

// Durability only: the rename has happened, and a folder some file systems cannot flush must
// not turn a finished write into a reported failure.
void syncFolder(const std::string& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
}

// The new contents of a file being replaced, written beside it. Removed when it goes unless it
// took the target's name.
class Temporary {
public:
    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        m_fd.reset();
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }

    // A name no other writer uses: each puts its process id and a count in it, and a
    // leftover of a crashed writer is stepped over. `mode` is narrowed by the umask.
    tl::expected<void, std::error_code> create(const std::string& folder, const std::string& name, mode_t mode,
                                               const Fault& fault) {
        if (fault.at(FileStep::create)) return failure(std::errc::permission_denied);
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string path = base::joinPath(folder, "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(counter++));
            m_fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (m_fd.valid()) {
                m_path = std::move(path);
                return {};
            }
            if (errno != EEXIST) return tl::unexpected(lastError());
        }
        return failure(std::errc::file_exists);
    }

    int fd() const { return m_fd.get(); }

    // Flushes the bytes to disk and gives the temporary the target's name.
    tl::expected<void, std::error_code> commit(const std::string& target, const Fault& fault) {
        if (fault.at(FileStep::sync)) return failure(std::errc::io_error);
        if (::fsync(m_fd.get()) != 0) return tl::unexpected(lastError());
        if (std::error_code ec = m_fd.close()) return tl::unexpected(ec);
        if (fault.at(FileStep::rename)) return failure(std::errc::io_error);
        if (::rename(m_path.c_str(), target.c_str()) != 0) return tl::unexpected(lastError());
        m_path.clear();
        return {};
    }

private:
    UniqueFd m_fd;
    std::string m_path;
};

struct Replacement {
    std::string target;  // links followed
    std::string folder;
    std::optional<struct stat> old;
};

Replacement planReplacement(const std::string& systemPath) {
    Replacement plan;
    plan.target = followLinks(systemPath);
    plan.folder = base::parentPath(plan.target);
    if (plan.folder.empty()) plan.folder = ".";
    struct stat old {};
    if (::stat(plan.target.c_str(), &old) == 0) plan.old = old;
    return plan;
}

// The write of `bytes` as the armed failure may cut it: half of them, then a full disk.
tl::expected<void, std::error_code> writeMaybeCut(int fd, std::string_view bytes, const Fault& fault) {
    if (!fault.at(FileStep::write)) return writeAll(fd, bytes);
    if (auto half = writeAll(fd, bytes.substr(0, bytes.size() / 2)); !half) return half;
    return failure(std::errc::no_space_on_device);
}

}  // namespace

void failNextFileStep(FileStep step) { g_armedFault = static_cast<int>(step) + 1; }

tl::expected<void, std::error_code> writeFileAtomically(const std::string& systemPath, std::string_view bytes) {
    const Fault fault;
    const Replacement plan = planReplacement(systemPath);
    Temporary temp;
    // The new file is never more open to others than the old one, even for a moment.
    const mode_t mode = plan.old ? (plan.old->st_mode & 07777) : 0666;
    if (auto made = temp.create(plan.folder, base::fileName(plan.target), mode, fault); !made) return made;
    if (plan.old) {
        // The owner first: giving a file away clears its set-id bits, which the mode then
        // restores. Only root may give a file away; anyone else's write leaves it theirs.
        if (plan.old->st_uid != ::geteuid() || plan.old->st_gid != ::getegid()) {
            [[maybe_unused]] const int refused = ::fchown(temp.fd(), plan.old->st_uid, plan.old->st_gid);
        }
        // The umask narrowed the mode we asked for; the file keeps exactly what it had.
        if (::fchmod(temp.fd(), plan.old->st_mode & 07777) != 0) return tl::unexpected(lastError());
    }
    if (auto written = writeMaybeCut(temp.fd(), bytes, fault); !written) return written;
    if (auto committed = temp.commit(plan.target, fault); !committed) return committed;
    syncFolder(plan.folder);
    return {};
}

tl::expected<void, std::error_code> copyFileAtomically(const std::string& from, const std::string& to) {
    const Fault fault;
    auto source = openForReading(from);
    if (!source) return tl::unexpected(source.error());
    auto size = regularFileSize(source->get());
    if (!size) return tl::unexpected(size.error());
    struct stat sourceInfo {};
    if (::fstat(source->get(), &sourceInfo) != 0) return tl::unexpected(lastError());
    const mode_t mode = sourceInfo.st_mode & 07777;

    const Replacement plan = planReplacement(to);
    Temporary temp;
    // Private until whole: the source's mode may let others read what is not the copy yet.
    if (auto made = temp.create(plan.folder, base::fileName(plan.target), mode & 0600, fault); !made) return made;
    if (::fchmod(temp.fd(), mode) != 0) return tl::unexpected(lastError());

    // The armed cut falls at half the size the source had when it was opened.
    const bool cut = fault.at(FileStep::write);
    const int64_t cutAt = *size / 2;
    int64_t copied = 0;
    std::array<char, 65536> block;
    for (;;) {
        auto got = readSome(source->get(), block.data(), block.size());
        if (!got) return tl::unexpected(got.error());
        if (*got == 0) break;
        std::string_view piece(block.data(), *got);
        if (cut && copied + static_cast<int64_t>(piece.size()) > cutAt) {
            if (auto written = writeAll(temp.fd(), piece.substr(0, static_cast<size_t>(cutAt - copied))); !written)
                return written;
            return failure(std::errc::no_space_on_device);
        }
        if (auto written = writeAll(temp.fd(), piece); !written) return written;
        copied += static_cast<int64_t>(piece.size());
    }
    if (cut) return failure(std::errc::no_space_on_device);  // an empty source, cut at its start
    if (auto committed = temp.commit(plan.target, fault); !committed) return committed;
    syncFolder(plan.folder);
    return {};
}

namespace {

std::string temporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

tl::expected<UniqueFd, std::error_code> openScratchFile() {
    const std::string dir = temporaryFolder();
    UniqueFd fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.valid()) return fd;
    // File systems without unnamed files: a named one, unlinked at once.
    std::string name = dir + "/ludomar-XXXXXX";
    fd = UniqueFd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid()) return tl::unexpected(lastError());
    ::unlink(name.c_str());
    return fd;
}

tl::expected<std::string, std::error_code> makeScratchFolder(std::string_view prefix) {
    std::string pattern = temporaryFolder() + "/" + std::string(prefix) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return tl::unexpected(lastError());
    return pattern;
}

tl::expected<void, std::error_code> createFileIfMissing(const std::string& systemPath) {
    UniqueFd fd(::open(systemPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (!fd.valid()) return tl::unexpected(lastError());
    if (std::error_code ec = fd.close()) return tl::unexpected(ec);
    return {};
}

tl::expected<void, std::error_code> moveFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return tl::unexpected(lastError());
    return {};
}

tl::expected<void, std::error_code> createFolder(const std::string& systemPath) {
    if (::mkdir(systemPath.c_str(), 0777) != 0) return tl::unexpected(lastError());
    return {};
}

tl::expected<UniqueFd, std::error_code> lockFile(const std::string& lockPath) {
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!lock.valid()) return tl::unexpected(lastError());
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR) return tl::unexpected(lastError());
    return lock;
}

// --- folders -------------------------------------------------------------------------------------

tl::expected<void, std::error_code> changeDirectory(const std::string& systemPath) {
    if (::chdir(systemPath.c_str()) != 0) return tl::unexpected(lastError());
    return {};
}

FolderScope::FolderScope(const std::string& systemPath) : m_before(currentDirectory()) {
    if (systemPath.empty()) return;
    // Without a folder to come back to, going elsewhere would lose our place for good.
    if (m_before.empty()) {
        m_error = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    if (auto entered = changeDirectory(systemPath); !entered) m_error = entered.error();
}

FolderScope::~FolderScope() {
    // Nothing to go back to when the folder we were in has gone; staying put is all we can do.
    if (!m_before.empty()) (void)changeDirectory(m_before);
}

std::string currentDirectory() {
    std::error_code ec;
    fs::path here = fs::current_path(ec);
    return ec ? std::string() : here.string();
}

namespace {

// '*' any run, '?' any one character; both texts upper-cased already. Greedy with one point
// of return: the last '*' seen takes one more character each time the rest fails to match.
bool globMatch(std::string_view name, std::string_view mask) {
    size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++n, ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace

bool matchesPattern(std::string_view name, std::string_view pattern) {
    const std::string n = base::upperCaseText(name);
    const std::string p = base::upperCaseText(pattern);
    if (globMatch(n, p)) return true;
    // A name without an extension is taken to end in a dot, as Windows takes it.
    return p.ends_with(".*") && n.find('.') == std::string::npos &&
           globMatch(n, std::string_view(p).substr(0, p.size() - 2));
}

std::vector<FolderEntry> listFolder(const std::string& systemFolder, std::string_view pattern) {
    std::vector<FolderEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(systemFolder.empty() ? fs::path(".") : fs::path(systemFolder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        FolderEntry entry;
        entry.systemName = it->path().filename().string();
        entry.name = base::fromSystemPath(entry.systemName);
        if (!matchesPattern(entry.name, pattern)) continue;
        std::error_code statusError;
        entry.folder = it->is_directory(statusError) && !statusError;
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.systemName < b.systemName; });
    return entries;
}

namespace {

std::optional<std::string> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::string(value);
}

std::string homeFromPasswordDatabase() {
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

}  // namespace

std::string userFolder(const char* variable, std::string_view underHome) {
    if (auto folder = absoluteFromEnvironment(variable)) return *folder;
    if (auto home = absoluteFromEnvironment("HOME")) return base::joinPath(*home, underHome);
    const std::string home = homeFromPasswordDatabase();
    return home.empty() ? std::string() : base::joinPath(home, underHome);
}

}  // namespace platform
