/*
 * Tests for the platform file helpers: atomic writes and copies, bounded reads, the descriptor
 * holder, locks, folder changes, Windows-style name patterns, folder listings and the user-folder
 * lookup. Each fixture test gets its own new folder under /tmp, with the umask set to 022 so that
 * expected modes hold; TearDown restores the umask and removes the folder. Atomic-write tests use
 * failNextFileStep to make exactly one step of the next write fail, then use entries() to check
 * that the old content survived and that no temporary file is left next to it. Lookups of letter
 * case and accents work on code page 1252 bytes, while names on disk are UTF-8.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing XXXXXX in place, so after the call pattern names the
        // folder it created.
        char pattern[] = "/tmp/ludomar-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // Fixing the umask makes a new file's mode predictable (0666 & ~022 = 0644) on any runner;
        // the old umask is kept for TearDown.
        m_umask = ::umask(022);
    }
    void TearDown() override {
        ::umask(m_umask);
        std::error_code ec;
        // The error_code overload reports a failure instead of throwing, so cleanup cannot abort
        // the test run.
        fs::remove_all(m_dir, ec);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const {
        // Creating parent folders lets names such as "pasta/dentro" be written in one call.
        fs::create_directories(fs::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string contents(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        // The "(missing)" marker tells an absent file apart from an empty one in comparisons.
        if (!in) return "(missing)";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Everything in the folder, so that a temporary left behind shows.
    std::set<std::string> entries(const std::string& folder = "") const {
        std::set<std::string> names;
        // directory_iterator gives only direct children, without "." and "..", so equality with an
        // expected set proves that no stray temporary exists.
        for (const auto& e : fs::directory_iterator(folder.empty() ? m_dir : path(folder)))
            names.insert(e.path().filename().string());
        return names;
    }
    // fs::status follows symbolic links, so for a link this reports the mode of its target.
    fs::perms modeOf(const std::string& name) const { return fs::status(path(name)).permissions(); }

    std::string m_dir;
    mode_t m_umask = 022;
};

// --- atomic writes ---

TEST_F(FilesTest, AFailedStepLeavesTheOldFileAndNoTemporary) {
    // 300000 bytes cannot be written in one block, so an injected write failure cuts the data
    // partway through.
    const std::string big(300000, 'n');  // several blocks, so that a cut falls inside the data
    struct {
        FileStep step;
        std::errc error;
    } cases[] = {
        {FileStep::create, std::errc::permission_denied},
        {FileStep::write, std::errc::no_space_on_device},
        {FileStep::sync, std::errc::io_error},
        {FileStep::rename, std::errc::io_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // Each round restores "antigo", because the previous round ended by writing big over it.
        put("jogo.jog", "antigo");
        failNextFileStep(c.step);
        auto replaced = writeFileAtomically(path("jogo.jog"), big);
        ASSERT_FALSE(replaced.has_value());
        // The injected failure surfaces as the errc listed for that step, not as whatever the
        // system would report.
        EXPECT_EQ(replaced.error(), std::make_error_code(c.error));
        EXPECT_EQ(contents("jogo.jog"), "antigo");
        // Exactly one name means that the temporary was removed after the failure.
        EXPECT_EQ(entries(), (std::set<std::string>{"jogo.jog"}));

        // A new file does not appear at all.
        failNextFileStep(c.step);
        EXPECT_FALSE(writeFileAtomically(path("novo.jog"), big).has_value());
        EXPECT_EQ(entries(), (std::set<std::string>{"jogo.jog"}));

        // The failure was for one write only.
        ASSERT_TRUE(writeFileAtomically(path("jogo.jog"), big).has_value());
        // A successful write after the two failures shows that each arming affected only one call.
        EXPECT_EQ(contents("jogo.jog"), big);
    }
}

TEST_F(FilesTest, RealFailuresLeaveNothingBehindEither) {
    put("pasta/dentro", "x");
    struct {
        const char* target;
        std::errc error;
    } cases[] = {
        {"falta/jogo.jog", std::errc::no_such_file_or_directory},  // no such folder
        {"pasta", std::errc::is_a_directory},                       // a folder by that name
    };
    for (const auto& c : cases) {
        // No step is injected here; the system itself refuses, with a missing parent folder or a
        // folder in the way.
        auto r = writeFileAtomically(path(c.target), "bytes");
        ASSERT_FALSE(r.has_value()) << c.target;
        EXPECT_EQ(r.error(), std::make_error_code(c.error)) << c.target;
    }
    // Neither failure left a temporary in the test folder or inside "pasta".
    EXPECT_EQ(entries(), (std::set<std::string>{"pasta"}));
    EXPECT_EQ(entries("pasta"), (std::set<std::string>{"dentro"}));
}

TEST_F(FilesTest, AnExistingFileKeepsItsModeAndANewOneGetsTheUsualOne) {
    // 04755 carries the set-user-ID bit and 0444 gives no write permission; in both cases the
    // replaced file must keep the exact mode.
    for (mode_t mode : {0600, 0640, 0755, 0444, 04755}) {
        SCOPED_TRACE(mode);
        put("arquivo", "antes");
        ASSERT_EQ(::chmod(path("arquivo").c_str(), mode), 0);
        ASSERT_TRUE(writeFileAtomically(path("arquivo"), "depois").has_value());
        EXPECT_EQ(modeOf("arquivo"), fs::perms(mode));
        EXPECT_EQ(contents("arquivo"), "depois");
    }
    ASSERT_TRUE(writeFileAtomically(path("novo"), "x").has_value());
    EXPECT_EQ(modeOf("novo"), fs::perms(0644));  // 0666 less the umask of 022
    ::umask(077);
    ASSERT_TRUE(writeFileAtomically(path("reservado"), "x").has_value());
    EXPECT_EQ(modeOf("reservado"), fs::perms(0600));
}

TEST_F(FilesTest, AnotherUsersFileStaysTheirsWhenRootWritesIt) {
    // Changing a file's owner needs root, so other users skip this test.
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    put("deles.ini", "antes");
    // The file is handed to a different user and group id, which the rewrite must keep.
    ASSERT_EQ(::chown(path("deles.ini").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(writeFileAtomically(path("deles.ini"), "depois").has_value());
    struct stat info {};
    ASSERT_EQ(::stat(path("deles.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(contents("deles.ini"), "depois");
}

TEST_F(FilesTest, WritingThroughALinkKeepsTheLinkAndWritesItsTarget) {
    put("real/Ouvira.ini", "antes");
    ::chmod(path("real/Ouvira.ini").c_str(), 0640);
    fs::create_directories(path("casa"));
    // A relative link to a relative link: each is read from its own folder.
    fs::create_symlink("../real/Ouvira.ini", path("casa/meio.ini"));
    fs::create_symlink("meio.ini", path("casa/Ouvira.ini"));
    // A link to a file not there yet: the write makes the file.
    fs::create_symlink("real/futuro.txt", path("adiante.txt"));

    // The path resolves to casa/meio.ini and then to ../real/Ouvira.ini, taken relative to casa,
    // which reaches real/Ouvira.ini.
    ASSERT_TRUE(writeFileAtomically(path("casa/Ouvira.ini"), "depois").has_value());
    ASSERT_TRUE(writeFileAtomically(path("adiante.txt"), "chegou").has_value());

    EXPECT_TRUE(fs::is_symlink(path("casa/Ouvira.ini")));
    EXPECT_TRUE(fs::is_symlink(path("casa/meio.ini")));
    EXPECT_TRUE(fs::is_symlink(path("adiante.txt")));
    EXPECT_EQ(contents("real/Ouvira.ini"), "depois");
    EXPECT_EQ(contents("real/futuro.txt"), "chegou");
    EXPECT_EQ(modeOf("real/Ouvira.ini"), fs::perms(0640));
    // The temporary belongs next to the final target, so "real" is the folder that must hold no
    // leftover.
    EXPECT_EQ(entries("real"), (std::set<std::string>{"Ouvira.ini", "futuro.txt"}));
    EXPECT_EQ(entries("casa"), (std::set<std::string>{"Ouvira.ini", "meio.ini"}));
}

// --- copies ---

TEST_F(FilesTest, ACopyIsWholeAndTakesTheSourcesMode) {
    std::string source;
    // Comma-separated counting numbers up to at least 200000 bytes, so a copy that lost or
    // reordered blocks would not compare equal.
    for (int i = 0; source.size() < 200000; ++i) source += std::to_string(i) + ",";
    put("origem.bin", source);
    ::chmod(path("origem.bin").c_str(), 0750);
    put("copia.bin", "antiga");
    ::chmod(path("copia.bin").c_str(), 0600);
    ASSERT_TRUE(copyFileAtomically(path("origem.bin"), path("copia.bin")).has_value());
    EXPECT_EQ(contents("copia.bin"), source);
    // The copy takes the source's 0750, not the 0600 the old target had.
    EXPECT_EQ(modeOf("copia.bin"), fs::perms(0750));

    put("vazio", "");
    // An empty source still produces a file, with empty contents.
    ASSERT_TRUE(copyFileAtomically(path("vazio"), path("vazio2")).has_value());
    EXPECT_EQ(contents("vazio2"), "");
    EXPECT_EQ(entries(), (std::set<std::string>{"origem.bin", "copia.bin", "vazio", "vazio2"}));
}

TEST_F(FilesTest, ACopyCutOffHalfwayLeavesNoTarget) {
    put("origem.bin", std::string(300000, 'o'));
    // A write failure in a copy reports no_space_on_device, just as it does in
    // writeFileAtomically.
    failNextFileStep(FileStep::write);
    auto cut = copyFileAtomically(path("origem.bin"), path("nova.bin"));
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error(), std::errc::no_space_on_device);
    EXPECT_EQ(entries(), (std::set<std::string>{"origem.bin"}));

    // Over an old copy, the old one stays; so it does when the rename fails.
    put("velha.bin", "velha");
    // Each later step fails once over an existing target, and each time the old "velha" contents
    // stay.
    for (FileStep step : {FileStep::write, FileStep::sync, FileStep::rename}) {
        failNextFileStep(step);
        EXPECT_FALSE(copyFileAtomically(path("origem.bin"), path("velha.bin")).has_value());
        EXPECT_EQ(contents("velha.bin"), "velha");
        EXPECT_EQ(entries(), (std::set<std::string>{"origem.bin", "velha.bin"}));
    }
}

TEST_F(FilesTest, ACopyFromWhatIsNotAFileFailsWithItsReason) {
    put("pasta/x", "x");
    put("destino", "fica");
    ASSERT_EQ(::mkfifo(path("fila").c_str(), 0600), 0);
    struct {
        const char* from;
        std::errc error;
    } cases[] = {
        {"falta", std::errc::no_such_file_or_directory},
        {"pasta", std::errc::is_a_directory},
        {"fila", std::errc::invalid_argument},  // refused at once, not waited on
    };
    for (const auto& c : cases) {
        auto r = copyFileAtomically(path(c.from), path("destino"));
        ASSERT_FALSE(r.has_value()) << c.from;
        EXPECT_EQ(r.error(), std::make_error_code(c.error)) << c.from;
        EXPECT_EQ(contents("destino"), "fica") << c.from;
    }
    // Onto a folder: the folder stays as it was.
    EXPECT_FALSE(copyFileAtomically(path("destino"), path("pasta")).has_value());
    EXPECT_EQ(entries("pasta"), (std::set<std::string>{"x"}));
    // No temporary is left in the test folder after any of the failed copies.
    EXPECT_EQ(entries(), (std::set<std::string>{"pasta", "destino", "fila"}));
}

// --- reading ---

TEST_F(FilesTest, ReadFileRefusesWhatIsTooLargeOrNotAFile) {
    put("dez", "0123456789");
    put("pasta/x", "");
    ASSERT_EQ(::mkfifo(path("fila").c_str(), 0600), 0);
    // Far larger than memory would allow to read: only the size can have refused it.
    {
        std::ofstream(path("enorme"));
        // 1 << 36 bytes is 64 GiB; the size is set without writing data, so only the limit check
        // can refuse it quickly.
        fs::resize_file(path("enorme"), uintmax_t(1) << 36);
    }
    struct {
        const char* name;
        int64_t limit;
        std::errc error;  // std::errc() when it reads
    } cases[] = {
        {"dez", 10, std::errc()},
        {"dez", 9, std::errc::file_too_large},
        {"dez", 0, std::errc::file_too_large},
        {"enorme", int64_t(1) << 20, std::errc::file_too_large},
        {"falta", 100, std::errc::no_such_file_or_directory},
        {"pasta", 100, std::errc::is_a_directory},
        {"fila", 100, std::errc::invalid_argument},
    };
    for (const auto& c : cases) {
        auto r = readFile(path(c.name), c.limit);
        if (c.error == std::errc()) {
            // gtest builds the streamed message only when the assertion fails, so r.error() is
            // called only when r holds an error.
            ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
            EXPECT_EQ(*r, "0123456789");
        } else {
            ASSERT_FALSE(r.has_value()) << c.name << " " << c.limit;
            EXPECT_EQ(r.error(), std::make_error_code(c.error)) << c.name << " " << c.limit;
        }
    }
}

TEST_F(FilesTest, TheBlockReaderReadsToTheEndAndRewinds) {
    put("texto", "abcdef");
    auto fd = openForReading(path("texto"));
    ASSERT_TRUE(fd.has_value());
    // The holder hands over its raw descriptor with get(); value_or(-1) turns a failure into a
    // value that cannot equal 6.
    EXPECT_EQ(regularFileSize(fd->get()).value_or(-1), 6);
    char buffer[4];
    std::string got;
    for (;;) {
        // With a 4-byte buffer the reads return 4, then 2, then 0, and 0 marks the end of the
        // file.
        auto n = readSome(fd->get(), buffer, sizeof buffer);
        ASSERT_TRUE(n.has_value());
        if (*n == 0) break;
        got.append(buffer, *n);
    }
    EXPECT_EQ(got, "abcdef");
    // After rewinding, reading starts at offset 0 again, so the next two bytes are "ab".
    ASSERT_TRUE(rewind(fd->get()).has_value());
    EXPECT_EQ(readSome(fd->get(), buffer, 2).value_or(0), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ab");
}

// --- descriptors, locks and small operations ---

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST_F(FilesTest, TheHolderClosesItsDescriptorOnceWhereverItGoes) {
    put("a", "a");
    int raw = -1;
    {
        // The descriptor is moved out of the returned result, so the holder now owns it.
        UniqueFd first = std::move(*openForReading(path("a")));
        raw = first.get();
        // A move leaves the source empty, so only second closes raw at the end of the scope.
        UniqueFd second = std::move(first);
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), raw);
        EXPECT_TRUE(isOpen(raw));
    }
    // F_GETFD fails on a closed descriptor, which shows that leaving the scope closed it.
    EXPECT_FALSE(isOpen(raw));

    UniqueFd closed = std::move(*openForReading(path("a")));
    raw = closed.get();
    // An explicit close tests false both after a real close and later, when nothing remains to
    // close.
    EXPECT_FALSE(closed.close());
    EXPECT_FALSE(closed.valid());
    EXPECT_FALSE(isOpen(raw));
    EXPECT_FALSE(closed.close());  // nothing left to close
}

TEST_F(FilesTest, ALockIsHeldUntilItsHolderGoes) {
    const std::string lockPath = path(".Ouvira.ini.lock");
    // A second open of the file is another holder, even in this process.
    auto tryLock = [&] {
        // The lambda's own holder closes its descriptor on return, which also drops any lock it
        // got, so attempts do not pile up; LOCK_NB makes an attempt fail at once instead of
        // waiting.
        UniqueFd other(::open(lockPath.c_str(), O_RDWR | O_CLOEXEC));
        return ::flock(other.get(), LOCK_EX | LOCK_NB) == 0;
    };
    {
        auto lock = lockFile(lockPath);
        ASSERT_TRUE(lock.has_value());
        EXPECT_FALSE(tryLock());
    }
    // Once the holder from lockFile is gone, a separate open can take the exclusive lock.
    EXPECT_TRUE(tryLock());
}

TEST_F(FilesTest, SmallOperationsReportTheSystemsReason) {
    put("existe", "conteúdo");
    // An existing file is left untouched, contents included.
    ASSERT_TRUE(createFileIfMissing(path("existe")).has_value());
    EXPECT_EQ(contents("existe"), "conteúdo");
    ASSERT_TRUE(createFileIfMissing(path("novo")).has_value());
    EXPECT_EQ(contents("novo"), "");

    ASSERT_TRUE(createFolder(path("pasta")).has_value());
    // A second create of the same folder is refused with file_exists rather than being treated as
    // success.
    EXPECT_EQ(createFolder(path("pasta")).error(), std::errc::file_exists);
    EXPECT_EQ(createFolder(path("falta/pasta")).error(), std::errc::no_such_file_or_directory);

    ASSERT_TRUE(moveFile(path("novo"), path("pasta/renomeado")).has_value());
    EXPECT_EQ(contents("pasta/renomeado"), "");
    // Moving a missing source reports the system's reason.
    EXPECT_EQ(moveFile(path("falta"), path("x")).error(), std::errc::no_such_file_or_directory);
}

// --- folders ---

TEST_F(FilesTest, ChangingFolderSaysWhyItCouldNot) {
    // The starting folder is saved so that the process's working folder can be restored for later
    // tests.
    const std::string before = currentDirectory();
    ASSERT_FALSE(before.empty());
    put("arquivo", "");
    struct {
        std::string target;
        std::errc error;
    } refused[] = {
        {"", std::errc::no_such_file_or_directory},
        {path("falta"), std::errc::no_such_file_or_directory},
        {path("arquivo"), std::errc::not_a_directory},
    };
    for (const auto& c : refused) {
        auto r = changeDirectory(c.target);
        ASSERT_FALSE(r.has_value()) << c.target;
        EXPECT_EQ(r.error(), std::make_error_code(c.error)) << c.target;
        // A refused change leaves the working folder where it was.
        EXPECT_EQ(currentDirectory(), before);
    }
    ASSERT_TRUE(changeDirectory(m_dir).has_value());
    // canonical resolves any link in the /tmp path, matching the resolved path that
    // currentDirectory reports.
    EXPECT_EQ(currentDirectory(), fs::canonical(m_dir).string());
    ASSERT_TRUE(changeDirectory(before).has_value());
}

TEST(FilePattern, MatchesAsWindowsDoes) {
    struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        // Letter case is ignored, accented letters of code page 1252 included.
        {"som.wav", "*.wav", true},
        {"SOM.WAV", "*.wav", true},
        {"\xC7\xC3O.txt", "\xE7\xE3o.*", true},  // ÇÃO.txt, çãO.*
        {"\xC1gua", "\xE1*", true},              // Água, á*
        {"agua", "\xE1*", false},                // the accent counts
        // "*" any run, "?" exactly one character.
        {"som.wave", "*.wav", false},
        {"a.b.c", "*.c", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"a.c", "a?c", true},  // a dot is a character like any other
        {"aXbXc", "a*b*c", true},
        {"aXbX", "a*b*c", false},
        {"mississippi", "*sip*", true},
        {"abab", "*ab", true},
        {"", "*", true},
        {"x", "", false},
        {"", "?", false},
        // A name without a dot is taken as ending in one.
        {"som", "*.*", true},
        {"notas", "N*.*", true},
        {"nota", "nota.*", true},
        {".oculto", "*.*", true},
        {"nota", "nota.txt", false},
        {"nota", "nota.", false},
        {"nota.txt", "nota", false},
    };
    // Each case is copied by value; the strings are raw code page 1252 bytes compared by
    // matchesPattern.
    for (auto c : cases) EXPECT_EQ(matchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(FilesTest, ListingAFolderGivesTheMatchingNamesInOrder) {
    put("b.wav", "");
    put("a.WAV", "");
    put("c.txt", "");
    // The name is stored on disk in UTF-8; the listing gives it in code page 1252 as name and
    // keeps the disk bytes as systemName.
    put("a\xC3\xA7\xC3\xA3o.wav", "");  // ação.wav, named in UTF-8 on disk
    put("sons.wav/d.wav", "");
    fs::create_symlink("sons.wav", path("atalho.wav"));
    fs::create_symlink("nada", path("quebrado.wav"));

    std::string listed;
    // folder is set for the real folder and for the link to it, but not for the broken link, which
    // is still listed.
    for (const FolderEntry& e : listFolder(m_dir, "*.wav"))
        listed += e.name + (e.folder ? "/" : "") + "|";
    // Byte order of the names on disk: "a\xC3\xA7..." comes after "atalho".
    EXPECT_EQ(listed, "a.WAV|atalho.wav/|a\xE7\xE3o.wav|b.wav|quebrado.wav|sons.wav/|");

    // "A\xC7*" matches "a\xE7\xE3o.wav" because case is ignored for both A and Ç.
    EXPECT_EQ(listFolder(m_dir, "A\xC7*").size(), 1u);
    EXPECT_EQ(listFolder(m_dir, "A\xC7*")[0].systemName, "a\xC3\xA7\xC3\xA3o.wav");
    // Without a pattern all seven entries come back, links included and "." and ".." excluded.
    EXPECT_EQ(listFolder(m_dir).size(), 7u);
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(listFolder(path("falta")).empty());

    const std::string before = currentDirectory();
    ASSERT_TRUE(changeDirectory(path("sons.wav")).has_value());
    // An empty folder argument lists the current working folder.
    ASSERT_EQ(listFolder("").size(), 1u);
    EXPECT_EQ(listFolder("")[0].name, "d.wav");
    ASSERT_TRUE(changeDirectory(before).has_value());
}

// The desktop's folder conventions, with the environment as a user may have left it.
TEST(UserFolder, TakesTheVariableThenHomeAndIgnoresRelativeValues) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // The values are copied because setenv may invalidate the pointers that getenv returned.
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";

    setenv("XDG_DATA_HOME", "/dados", 1);
    setenv("HOME", "/casa/ana", 1);
    // An absolute variable value is used as it is.
    EXPECT_EQ(userFolder("XDG_DATA_HOME", ".local/share"), "/dados");
    setenv("XDG_DATA_HOME", "relativo", 1);
    // A relative variable value is ignored in favour of HOME plus the given suffix.
    EXPECT_EQ(userFolder("XDG_DATA_HOME", ".local/share"), "/casa/ana/.local/share");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "tambem/relativo", 1);
    // Without a usable HOME the password database still knows the home folder.
    const std::string fromPasswd = userFolder("XDG_DATA_HOME", ".local/share");
    // Without a password entry the result may be empty; otherwise it is an absolute path ending in
    // the suffix.
    EXPECT_TRUE(fromPasswd.empty() || (fromPasswd.front() == '/' && fromPasswd.ends_with("/.local/share")));

    // The environment is restored, or the variables are removed if they were unset before.
    if (savedXdg) setenv("XDG_DATA_HOME", xdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");
    if (savedHome) setenv("HOME", home.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
}  // namespace platform
