/*
 * Tests the path helpers. Names written with backslashes or in any case find a file that exists on
 * disk, and the string helpers split and join paths. A folder lists sorted by name. Each test gets
 * its own scratch folder under /tmp, which TempDir removes with everything in it when it is
 * destroyed.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace base;
namespace fs = std::filesystem;

namespace {
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/ludomar-paths-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    void touch(const std::string& rel) {
        fs::create_directories(fs::path(path + "/" + rel).parent_path());
        std::ofstream(path + "/" + rel) << "x";
    }
};
}  // namespace

TEST(Paths, BackslashNamesFindFilesThatDifferInCase) {
    TempDir dir;
    dir.touch("Jogo/Sons/Vitoria.WAV");
    dir.touch("Jogo/a\xC3\xA7\xC3\xA3o.txt");  // ação.txt, named in UTF-8 on disk
    // The third name is spelled in upper-case code page 1252 bytes, yet it resolves to the UTF-8
    // name on disk. The missing file comes back with slashes for backslashes and with its case as
    // written.
    struct { std::string name; std::string expected; } cases[] = {
        {dir.path + "\\jogo\\sons\\vitoria.wav", dir.path + "/Jogo/Sons/Vitoria.WAV"},
        {dir.path + "/JOGO/SONS/VITORIA.wav", dir.path + "/Jogo/Sons/Vitoria.WAV"},
        {dir.path + "\\jogo\\A\xC7\xC3O.TXT", dir.path + "/Jogo/a\xC3\xA7\xC3\xA3o.txt"},
        {dir.path + "\\jogo\\falta.wav", dir.path + "/jogo/falta.wav"},  // none: as given
    };
    for (auto& c : cases) EXPECT_EQ(resolveExisting(c.name), c.expected) << c.name;
}

TEST(Paths, SplitsAndJoins) {
    EXPECT_EQ(parentPath("/a/b/c.ini"), "/a/b");
    EXPECT_EQ(parentPath("/c.ini"), "/");
    EXPECT_EQ(parentPath("c.ini"), "");
    EXPECT_EQ(fileName("/a/b/c.ini"), "c.ini");
    EXPECT_EQ(joinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(joinPath("", "b"), "b");
    EXPECT_EQ(toSystemPath("som\\a\xE7\xE3o.wav"), "som/ação.wav");
}

TEST(Paths, ListsAFolderSortedByName) {
    TempDir dir;
    dir.touch("b");
    dir.touch("a");
    dir.touch("C");
    // The sort is by byte value, not folded case, so "C" (67) comes before "a" (97).
    EXPECT_EQ(listDirectory(dir.path), (std::vector<std::string>{"C", "a", "b"}));
    EXPECT_FALSE(executableDirectory().empty());
}
