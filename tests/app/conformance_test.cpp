// The script conformance suite: every NAME.pro in tests/script/conformance runs as an author
// runs it, `ludomar --backend=headless --virtual-time --script=NAME.pro` in a scratch copy of
// the folder, and what it writes must be NAME.expected. With UPDATE=1 the expected files are
// written anew instead; review the diff before committing them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSuite = fs::path(LUDOMAR_SOURCE_DIR) / "tests" / "script" / "conformance";

std::vector<std::string> suiteScripts() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kSuite, ec))
        if (entry.path().extension() == ".pro") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, WritesWhatIsExpected) {
    const std::string name = GetParam();
    app_test::ScratchFolder folder;
    // Scripts may read their neighbours (IMPORTA) and write files: they get a copy.
    for (const auto& entry : fs::directory_iterator(kSuite))
        if (entry.path().extension() == ".pro") fs::copy_file(entry.path(), folder.path() / entry.path().filename());

    const auto result = folder.run({"--backend=headless", "--virtual-time", "--now=2024-03-01T10:30:00", "--seed=1",
                                    "--audio=null", "--script=" + name + ".pro"});
    ASSERT_TRUE(result.status.has_value()) << name << " did not end";

    const fs::path expected = kSuite / (name + ".expected");
    if (const char* update = std::getenv("UPDATE"); update && std::string(update) == "1") {
        app_test::writeWhole(expected, result.out);
        return;
    }
    ASSERT_TRUE(fs::exists(expected)) << expected << " is missing (UPDATE=1 writes it)";
    EXPECT_EQ(result.out, app_test::readWhole(expected)) << name << " (UPDATE=1 regenerates the expected file)";
}

INSTANTIATE_TEST_SUITE_P(Scripts, Conformance, ::testing::ValuesIn(suiteScripts()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
