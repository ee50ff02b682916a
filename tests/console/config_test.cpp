/*
 * Tests the configuration store. The tests cover which of the user's file, the machine-wide file
 * and the program folder a read or write reaches, the expansion of the @ and @@ shorthands, and
 * legacy mode. They also check that writes keep the file's bytes, encoding, permissions and link,
 * with a lock file left beside it. The fixture points the store at a fresh folder under /tmp and
 * turns legacy mode on; afterwards it restores the locations and mode the process had. The
 * permission tests run their checks in a forked child without root's privileges. The concurrency
 * test forks two writers while the parent keeps reading the file.
 */
#include "console/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/text.h"
#include "console/ini_file.h"

namespace console {
namespace {

namespace fs = std::filesystem;

// Missing folders are created, and bytes are written in binary with truncation, so NULs and CR LF
// reach the disk unchanged.
void writeFile(const std::string& path, std::string_view bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// "?" stands for a file that could not be read, so comparing it with expected contents fails
// instead of matching an empty file.
std::string readFile(const std::string& path) { return base::readFileBytes(path).value_or("?"); }

std::set<std::string> folderEntries(const std::string& folder) {
    std::set<std::string> names;
    // Only names are kept, so lock or temporary files left next to the config file show up in set
    // comparisons.
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Runs `check` in a child process without root's privileges, since root reads and writes
// past any permission. nullopt when they cannot be dropped here.
std::optional<bool> runUnprivileged(const std::function<bool()>& check) {
    // The privileges are dropped in a forked child, so the test process keeps root. Supplementary
    // groups and the group go first, because once setuid gives up root the process may no longer
    // change them.
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(77);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
    // Any other end, a signal included, counts as a failed check.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ludomar-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The process's locations and mode are saved before being replaced, so TearDown can hand
        // them back to later tests.
        m_saved = configLocations();
        m_savedLegacy = legacyMode();
        userFile = root + "/home/.config/ouvira/Ouvira.ini";
        systemFile = root + "/etc/ouvira/Ouvira.ini";
        programDir = root + "/programa";
        // The order is the user's file, the machine-wide file, then the program folder.
        setConfigLocations({userFile, systemFile, programDir});
        setLegacyMode(true);
    }
    void TearDown() override {
        setConfigLocations(m_saved);
        setLegacyMode(m_savedLegacy);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing in TearDown.
        fs::remove_all(root, ec);
    }

    std::string root, userFile, systemFile, programDir;

private:
    ConfigLocations m_saved;
    bool m_savedLegacy = true;
};

TEST_F(ConfigTest, ExpandsTheAtShorthand) {
    // {P} stands for the program folder, {C} for the configuration folder.
    struct {
        const char* pgmouvira;  // nullptr: no such key
        const char* key;        // in section T, or PGMOUVIRA itself
        const char* value;
        std::string expected;
    } cases[] = {
        {nullptr, "V", "@", "{P}"},
        {nullptr, "V", "@\\som", "{P}\\som"},
        {"", "V", "@\\som", "{P}\\som"},
        {nullptr, "V", "@@\\x.txt", "{C}\\x.txt"},
        {"/opt/ouvira", "V", "@\\som\\letras", "/opt/ouvira\\som\\letras"},
        {"@", "V", "@\\som", "{P}\\som"},
        {"@coisa", "V", "@\\som", "{P}\\som"},  // a folder starting with "@" is not taken
        {"@@\\pgm", "V", "@\\som", "{C}\\pgm\\som"},
        {"@\\x", "V", "@\\som", "{P}\\x\\som"},  // PGMOUVIRA that leads back to itself
        {"@\\x", "PGMOUVIRA", nullptr, "{P}\\x"},
        {"/p", "V", "@\\a;@\\b", "/p\\a;/p\\b"},
        {nullptr, "V", "@@\\a @\\b", "{C}\\a {P}\\b"},
        {nullptr, "V", "fulano@exemplo.com.br", "fulano@exemplo.com.br"},
        {nullptr, "V", "@@", "@@"},
        {nullptr, "V", "a@/b", "a@/b"},
    };
    // The rules these cases show are as follows. "@" starting a value or word, alone or before a
    // backslash, becomes PGMOUVIRA (or the program folder when that is missing or blank). "@@" in
    // that place becomes the configuration folder. An "@" inside a word, a bare "@@" and "@/" stay
    // as written. For example, PGMOUVIRA=/opt/ouvira turns "@\som\letras" into
    // "/opt/ouvira\som\letras".
    const std::string configDir = root + "/home/.config/ouvira";
    for (const auto& c : cases) {
        std::string file = "[OUVIRA]\n";
        if (c.pgmouvira) file += std::string("PGMOUVIRA=") + c.pgmouvira + "\n";
        if (c.value) file += std::string("[T]\nV=") + c.value + "\n";
        writeFile(userFile, file);
        std::string expected = c.expected;
        // The placeholders are filled only after the case is built; 3 is the length of "{P}" and
        // "{C}".
        for (auto [mark, folder] : {std::pair{"{P}", programDir}, std::pair{"{C}", configDir}})
            for (size_t at; (at = expected.find(mark)) != std::string::npos;)
                expected.replace(at, 3, folder);
        // A case with no value reads PGMOUVIRA itself, which shows that it is expanded too.
        const char* section = c.value ? "T" : "OUVIRA";
        EXPECT_EQ(readConfig(section, c.key), expected) << (c.value ? c.value : c.pgmouvira);
    }
}

// LEGADO is read as at program start, from either file; the machine-wide file counts for the
// other keys only when LEGADO turns legacy mode on (or when the user has no file at all).
TEST_F(ConfigTest, LegacyModeIsSetFromLegadoReadAsAtProgramStart) {
    struct {
        const char* user;  // nullptr: the user has no file
        const char* system;
        bool legacy;
        const char* value;  // of [LUDOMAR] DIRJOGOS
    } cases[] = {
        {"[OUVIRA]\nFALANDO=Sim\n", "[LUDOMAR]\nDIRJOGOS=/maquina\n", false, ""},
        {"[OUVIRA]\nLEGADO=Sim\n", "[LUDOMAR]\nDIRJOGOS=/maquina\n", true, "/maquina"},
        {"[OUVIRA]\nLEGADO=s\n", "[LUDOMAR]\nDIRJOGOS=/maquina\n", true, "/maquina"},
        {"[OUVIRA]\nFALANDO=Sim\n", "[OUVIRA]\nLEGADO=SIM\n[LUDOMAR]\nDIRJOGOS=/maquina\n", true, "/maquina"},
        {"[OUVIRA]\nLEGADO=N\n", "[OUVIRA]\nLEGADO=SIM\n[LUDOMAR]\nDIRJOGOS=/maquina\n", false, ""},
        {"[LUDOMAR]\nDIRJOGOS=/minha\n", "[OUVIRA]\nLEGADO=SIM\n[LUDOMAR]\nDIRJOGOS=/maquina\n", true, "/minha"},
        {nullptr, "[LUDOMAR]\nDIRJOGOS=/maquina\n", false, "/maquina"},
    };
    // The user file is removed first, so the case with no user file really has none.
    for (const auto& c : cases) {
        fs::remove(userFile);
        if (c.user) writeFile(userFile, c.user);
        writeFile(systemFile, c.system);
        // Both starting modes must give the same result, so the outcome rests on the files alone.
        // The user's LEGADO=N beats the machine-wide LEGADO=SIM. With legacy on, the user's
        // DIRJOGOS still wins over the machine's.
        for (bool before : {false, true}) {  // whatever the mode was
            setLegacyMode(before);
            applyLegacySetting();
            EXPECT_EQ(legacyMode(), c.legacy) << (c.user ? c.user : "(none)") << c.system;
            EXPECT_EQ(readConfig("LUDOMAR", "DIRJOGOS"), c.value) << (c.user ? c.user : "(none)") << c.system;
        }
    }
}

TEST_F(ConfigTest, LegacyModeFallsBackToTheSystemFileAndWritesBoth) {
    writeFile(userFile, "[A]\nK1=usuario\n");
    writeFile(systemFile, "[A]\nK1=sistema\nK2=sistema\n");
    auto has = [](const std::string& path, const char* key) {
        return IniDocument::parse(readFile(path)).get("A", key).has_value();
    };

    EXPECT_EQ(readConfig("A", "K1"), "usuario");
    EXPECT_EQ(readConfig("A", "K2"), "sistema");
    EXPECT_TRUE(writeConfig("A", "K3", "novo"));
    EXPECT_TRUE(has(userFile, "K3"));
    EXPECT_TRUE(has(systemFile, "K3"));

    // With legacy off, the machine-wide file is neither read nor written; only the user's file
    // counts.
    setLegacyMode(false);
    EXPECT_EQ(readConfig("A", "K2"), "");
    EXPECT_TRUE(writeConfig("A", "K4", "novo"));
    EXPECT_TRUE(has(userFile, "K4"));
    EXPECT_FALSE(has(systemFile, "K4"));
}

TEST_F(ConfigTest, UsesTheSystemFileWhenItIsTheOnlyOne) {
    for (bool withHome : {true, false}) {
        SCOPED_TRACE(withHome ? "home without a file" : "no home at all");
        // An empty user path stands for an account with no home at all.
        setConfigLocations({withHome ? userFile : "", systemFile, programDir});
        writeFile(systemFile, "[A]\nK=sistema\n[T]\nV=@@\\x\n");

        EXPECT_EQ(configDirectory(), root + "/etc/ouvira");
        EXPECT_EQ(readConfig("A", "K"), "sistema");
        EXPECT_EQ(readConfig("T", "V"), root + "/etc/ouvira\\x");
        EXPECT_TRUE(writeConfig("A", "NOVA", "v"));
        // The new key goes at the end of its own section, before [T], and the rest stays byte for
        // byte.
        EXPECT_EQ(readFile(systemFile), "[A]\nK=sistema\nNOVA=v\n[T]\nV=@@\\x\n");
        EXPECT_FALSE(fs::exists(root + "/home"));
    }
}

// The stored value is returned when present. Otherwise the default is returned and written, after
// the existing key's spacing if there is one.
TEST_F(ConfigTest, ReadConfigOrDefaultWritesOnlyAMissingDefault) {
    struct {
        const char* before;
        const char* returned;
        const char* after;
    } cases[] = {
        {"[OUVIRA]\nLEGADO=N\n", "Sim", "[OUVIRA]\nLEGADO=N\nFALANDO=Sim\n"},
        {"[OUVIRA]\nFALANDO= \n", "Sim", "[OUVIRA]\nFALANDO= Sim\n"},  // blank is absent
        {"[OUVIRA]\nfalando=  N\xE3o \n", "N\xE3o", "[OUVIRA]\nfalando=  N\xE3o \n"},
    };
    for (const auto& c : cases) {
        writeFile(userFile, c.before);
        EXPECT_EQ(readConfigOrDefault("OUVIRA", "FALANDO", "Sim"), c.returned) << c.before;
        EXPECT_EQ(readFile(userFile), c.after) << c.before;
    }
}

TEST_F(ConfigTest, DirectReadsTakeTheUsersFileAsItStands) {
    writeFile(userFile, "[VIDEO]\nFONTE=@\\x\n[T]\nCURTO=" + std::string(100, 'c') +
                            "\nLONGO=" + std::string(60000, 'l') + "\n");
    writeFile(systemFile, "[VIDEO]\nLENTO=S\n");

    // Direct reads take only the user's file: no @ expansion, and no fallback to the machine-wide
    // file even in legacy mode.
    EXPECT_EQ(readConfigDirect("VIDEO", "FONTE"), "@\\x");
    EXPECT_EQ(readConfigDirect("VIDEO", "LENTO"), "");
    EXPECT_EQ(readConfig("VIDEO", "LENTO"), "S");
    // Over-long values are cut: a direct read keeps 79 characters of 100, while readConfig keeps
    // 49 999 of 60 000.
    EXPECT_EQ(readConfigDirect("T", "CURTO"), std::string(79, 'c'));
    EXPECT_EQ(readConfig("T", "LONGO"), std::string(49999, 'l'));
}

TEST_F(ConfigTest, WriteKeepsTheFileItsEncodingModeAndLink) {
    // The user's file is a link into another folder, in UTF-8 with CR LF ends.
    const std::string realFolder = root + "/real";
    const std::string real = realFolder + "/Ouvira.ini";
    writeFile(real, "; configura\xC3\xA7\xC3\xA3o\r\n[OUVIRA]\r\n  falando = N\xC3\xA3o\r\n");
    fs::create_directories(fs::path(userFile).parent_path());
    fs::create_symlink(real, userFile);
    chmod(real.c_str(), 0640);

    EXPECT_TRUE(writeConfig("OUVIRA", "FALANDO", "Sim"));
    EXPECT_TRUE(writeConfig("OUVIRA", "VOZ", "Jo\xE3o"));

    // The write follows the link and matches "  falando = " despite its case and spacing, keeping
    // that layout. The new key gets CR LF, and the 1252 "Jo\xE3o" is stored in the file's UTF-8.
    EXPECT_EQ(readFile(real),
              "; configura\xC3\xA7\xC3\xA3o\r\n[OUVIRA]\r\n  falando = Sim\r\nVOZ=Jo\xC3\xA3o\r\n");
    EXPECT_TRUE(fs::is_symlink(userFile));
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
    // The lock file sits beside the real file, not the link, and no temporary file is left behind.
    EXPECT_EQ(folderEntries(realFolder), (std::set<std::string>{"Ouvira.ini", ".Ouvira.ini.lock"}));
}

TEST_F(ConfigTest, FirstWriteCreatesTheFolderAndTheFile) {
    EXPECT_TRUE(writeConfig("OUVIRA", "FALANDO", "Sim"));
    // With no earlier file, the folders are created and lines end in plain LF.
    EXPECT_EQ(readFile(userFile), "[OUVIRA]\nFALANDO=Sim\n");
}

// The cases are NUL bytes, 5 << 20 = 5 242 880 bytes of padding, or a folder where the file should
// be. In each one, reads give nothing, the default is returned but not written, and the write is
// refused.
TEST_F(ConfigTest, FilesWeCannotReadGiveDefaultsAndAreNeverOverwritten) {
    setLegacyMode(false);
    struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"binary", [](const std::string& p) { writeFile(p, std::string("[A]\nK=1\n\0\0", 10)); }},
        {"oversized",
         [](const std::string& p) { writeFile(p, "[A]\nK=1\n" + std::string(5 << 20, ';')); }},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(userFile, ec);
        c.make(userFile);
        const bool isFolder = fs::is_directory(userFile);
        const std::string before = isFolder ? "" : readFile(userFile);

        EXPECT_EQ(readConfig("A", "K"), "");
        EXPECT_EQ(readConfigOrDefault("A", "K", "padrao"), "padrao");
        EXPECT_FALSE(writeConfig("A", "K", "2"));
        EXPECT_EQ(fs::is_directory(userFile), isFolder);
        if (!isFolder) {
            EXPECT_TRUE(readFile(userFile) == before);
        }
    }
}

TEST_F(ConfigTest, UnreadableFileIsNeitherReadNorReplaced) {
    setLegacyMode(false);
    writeFile(userFile, "[A]\nK=1\n");
    chmod(userFile.c_str(), 0600);
    // Others may write in the folder: only the file's own permission stands in the way.
    for (fs::path p = fs::path(userFile).parent_path(); p != fs::path(root).parent_path();
         p = p.parent_path())
        chmod(p.c_str(), 0777);

    auto result = runUnprivileged([] {
        // The child must see an empty read and a refused write; the parent then confirms that the
        // file kept its bytes.
        return readConfig("A", "K").empty() && !writeConfig("A", "K", "2");
    });
    if (!result) GTEST_SKIP() << "cannot run without root's privileges here";
    EXPECT_TRUE(*result);
    EXPECT_EQ(readFile(userFile), "[A]\nK=1\n");
}

TEST_F(ConfigTest, FailedWriteLeavesTheOldFile) {
    setLegacyMode(false);
    writeFile(userFile, "[A]\nK=1\n");
    chmod(userFile.c_str(), 0644);
    // With 0644 and 0755, the child can read the file but can neither rewrite it nor create
    // anything in its folder.
    for (fs::path p = fs::path(userFile).parent_path(); p != fs::path(root).parent_path();
         p = p.parent_path())
        chmod(p.c_str(), 0755);
    const std::string folder = fs::path(userFile).parent_path();

    auto result = runUnprivileged([] {
        return readConfig("A", "K") == "1" && !writeConfig("A", "K", "2");
    });
    if (!result) GTEST_SKIP() << "cannot run without root's privileges here";
    EXPECT_TRUE(*result);
    EXPECT_EQ(readFile(userFile), "[A]\nK=1\n");
    // The failed write leaves neither a lock nor a temporary file.
    EXPECT_EQ(folderEntries(folder), std::set<std::string>{"Ouvira.ini"});
}

TEST_F(ConfigTest, WithoutAHomeNothingIsWrittenAnywhere) {
    setConfigLocations({"", systemFile, programDir});  // and no machine-wide file either
    const bool rootFileExisted = fs::exists("/Ouvira.ini");
    const bool localFileExisted = fs::exists("Ouvira.ini");

    EXPECT_EQ(configFilePath(), "");
    EXPECT_EQ(configDirectory(), "");
    EXPECT_EQ(readConfig("OUVIRA", "FALANDO"), "");
    EXPECT_EQ(readConfigOrDefault("OUVIRA", "FALANDO", "Sim"), "Sim");
    EXPECT_FALSE(writeConfig("OUVIRA", "FALANDO", "Sim"));

    // These checks run only when the file did not exist beforehand, so a file already there does
    // not fail the test.
    if (!rootFileExisted) {
        EXPECT_FALSE(fs::exists("/Ouvira.ini"));
    }
    if (!localFileExisted) {
        EXPECT_FALSE(fs::exists("Ouvira.ini"));
    }
    EXPECT_FALSE(fs::exists(systemFile));
}

TEST(ConfigLocations, DefaultsFollowTheEnvironment) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    } saved[] = {{"XDG_CONFIG_HOME", {}}, {"HOME", {}}};
    // The two variables are saved here and restored after the loop, so later tests see the
    // environment unchanged.
    for (auto& s : saved)
        if (const char* v = std::getenv(s.name)) s.value = v;

    struct {
        const char* xdg;   // nullptr: unset
        const char* home;
        const char* userFile;  // nullptr: the account's home from the system
    } cases[] = {
        {"/x", "/h", "/x/ouvira/Ouvira.ini"},
        {nullptr, "/h", "/h/.config/ouvira/Ouvira.ini"},
        {"", "/h", "/h/.config/ouvira/Ouvira.ini"},
        {"relativo", "/h", "/h/.config/ouvira/Ouvira.ini"},
        {nullptr, nullptr, nullptr},
        {nullptr, "relativo", nullptr},
    };
    for (const auto& c : cases) {
        auto put = [](const char* name, const char* value) {
            value ? setenv(name, value, 1) : unsetenv(name);
        };
        put("XDG_CONFIG_HOME", c.xdg);
        put("HOME", c.home);
        ConfigLocations locations = defaultConfigLocations();
        if (c.userFile) {
            EXPECT_EQ(locations.userFile, c.userFile);
        } else {
            EXPECT_TRUE(locations.userFile.starts_with('/')) << locations.userFile;
            EXPECT_TRUE(locations.userFile.ends_with("/.config/ouvira/Ouvira.ini"));
        }
        EXPECT_EQ(locations.systemFile, "/etc/ouvira/Ouvira.ini");
        EXPECT_FALSE(locations.programDir.empty());
    }
    for (const auto& s : saved)
        s.value ? setenv(s.name, s.value->c_str(), 1) : unsetenv(s.name);
}

TEST_F(ConfigTest, ConcurrentWritersKeepEachOthersKeysAndReadersSeeWholeFiles) {
    constexpr int kKeys = 120;
    const char writers[] = {'A', 'B'};
    auto keyName = [](char writer, int i) { return std::string(1, writer) + std::to_string(i); };
    // Value lengths run from 1 to 40, so files of different sizes race with each other.
    auto valueOf = [](char writer, int i) { return std::string(i % 40 + 1, writer); };
    writeFile(userFile, "; corrida\n[INICIO]\nX=1\n");

    std::vector<pid_t> running;
    for (char writer : writers) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kKeys; ++i)
                ok = writeConfig("CORRIDA", keyName(writer, i), valueOf(writer, i)) && ok;
            _exit(ok ? 0 : 1);
        }
        running.push_back(pid);
    }

    // Each writer adds its keys in order, so every file a reader sees must hold, for each
    // writer, a run of its first keys with their whole values, never fewer than before.
    int seen[2] = {0, 0};
    std::string problem;
    auto check = [&] {
        auto bytes = base::readFileBytes(userFile);
        if (!bytes) return problem = "the file was missing", false;
        auto doc = IniDocument::parse(*bytes);
        if (doc.get("INICIO", "X") != "1") return problem = "a key was lost:\n" + *bytes, false;
        for (int w = 0; w < 2; ++w) {
            int count = 0;
            while (count < kKeys && doc.get("CORRIDA", keyName(writers[w], count))) ++count;
            for (int i = 0; i < kKeys; ++i) {
                auto value = doc.get("CORRIDA", keyName(writers[w], i));
                if (i < count ? value != valueOf(writers[w], i) : value.has_value())
                    return problem = "bad key " + keyName(writers[w], i) + ":\n" + *bytes, false;
            }
            if (count < seen[w]) return problem = "keys went missing:\n" + *bytes, false;
            seen[w] = count;
        }
        return true;
    };

    bool whole = true;
    while (!running.empty()) {
        // After the first failed check the loop stops checking, so `problem` keeps the first fault
        // seen.
        if (whole) whole = check();
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            // WNOHANG lets the parent keep reading the file while the writers run.
            if (waitpid(*it, &status, WNOHANG) == *it) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }
    EXPECT_TRUE(whole) << problem;
    EXPECT_TRUE(check()) << problem;
    EXPECT_EQ(seen[0], kKeys);
    EXPECT_EQ(seen[1], kKeys);
    // Once both writers are done, only the file and its lock remain in the folder.
    EXPECT_EQ(folderEntries(fs::path(userFile).parent_path()),
              (std::set<std::string>{"Ouvira.ini", ".Ouvira.ini.lock"}));
}

}  // namespace
}  // namespace console
