/*
 * Checks that an error reported while no sink is installed is kept, and that one reported with a
 * sink installed goes to the sink, with its line, instead.
 */
#include "script/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptErrors, GoToTheInstalledSinkOrAreKept) {
    script::keptErrors().clear();
    script::reportError("um");
    int seenLine = 0;
    std::string seen;
    script::setErrorSink([&](int line, std::string_view message) {
        seenLine = line;
        seen = message;
    });
    script::reportErrorAt(7, "dois");
    script::setErrorSink({});
    EXPECT_EQ(seenLine, 7);
    EXPECT_EQ(seen, "dois");
    EXPECT_EQ(script::keptErrors(), std::vector<std::string>{"um"});
}

}  // namespace
