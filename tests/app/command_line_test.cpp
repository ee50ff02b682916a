/*
 * Checks that parseCommandLine fills each field from its option, refuses bad arguments with an
 * error text containing a known Portuguese fragment, and that anchorPaths later joins relative
 * file options to the start folder. The parse result converts to false on failure, and then
 * error() holds the message.
 */
#include "app/command_line.h"
#include "base/text.h"

#include <gtest/gtest.h>

using app::parseCommandLine;

TEST(CommandLine, ReadsTheHeadlessContract) {
    auto cl = parseCommandLine({"--backend=headless", "--keys=a.keys", "--transcript=t.txt",
                                "--screen=s.txt", "--virtual-time", "--now=2024-03-01T10:30:00",
                                "--seed=7", "--audio=capture:x.wav", "--config=c.ini",
                                "--system-config=s.ini", "--speech=transcript", "jogo.jog"});
    // Streaming error() into the assertion makes a refused parse show its reason instead of a bare
    // failure.
    ASSERT_TRUE(cl) << cl.error();
    EXPECT_EQ(cl->backend, "headless");
    EXPECT_EQ(cl->keysFile, "a.keys");
    EXPECT_TRUE(cl->virtualTime);
    EXPECT_EQ(cl->seed, 7u);
    EXPECT_EQ(cl->audio, "capture:x.wav");
    EXPECT_EQ(cl->gameFile, "jogo.jog");
}

TEST(CommandLine, RefusesWhatItDoesNotUnderstand) {
    // Each case pairs the arguments with a fragment that must appear somewhere in the error, not
    // the whole message.
    struct { std::vector<std::string> args; const char* message; } cases[] = {
        {{"--backend=x11"}, "--backend deve ser"},
        {{"--seed=abc"}, "--seed espera"},
        {{"--now=ontem"}, "--now espera"},
        {{"--keys"}, "precisa de um valor"},
        {{"--audio=capture:"}, "--audio deve ser"},
        {{"--bogus"}, "desconhecida"},
        {{"--help=1"}, "não leva valor"},
        {{"a.jog", "b.jog"}, "só um jogo"},
    };
    for (auto& c : cases) {
        auto cl = parseCommandLine(c.args);
        // args[0] names the case in the failure output, since every case has a distinct first
        // argument.
        ASSERT_FALSE(cl) << c.args[0];
        // The fragments are UTF-8 in the source, so fromUtf8 converts them before the search;
        // accented fragments such as "não leva valor" can only match after that.
        EXPECT_NE(cl.error().find(base::fromUtf8(c.message)), std::string::npos) << cl.error();
    }
}

TEST(CommandLine, FilesAreTakenFromTheFolderTheProgramStartedIn) {
    auto cl = parseCommandLine({"--keys=a.keys", "--transcript=../t.txt", "--screen=s.txt",
                                "--screenshot=fotos/s.png", "--config=c.ini", "--system-config=/etc/o.ini",
                                "--audio=capture:x.wav", "jogo.jog"});
    ASSERT_TRUE(cl) << cl.error();
    // Relative paths become "/inicio/" plus the path as typed, with no normalising, so "../t.txt"
    // keeps its "..".
    app::anchorPaths(*cl, "/inicio");
    EXPECT_EQ(cl->keysFile, "/inicio/a.keys");
    EXPECT_EQ(cl->transcriptFile, "/inicio/../t.txt");
    EXPECT_EQ(cl->screenFile, "/inicio/s.txt");
    EXPECT_EQ(cl->screenshotFile, "/inicio/fotos/s.png");
    EXPECT_EQ(cl->configFile, "/inicio/c.ini");
    EXPECT_EQ(cl->systemConfigFile, "/etc/o.ini");  // already absolute
    // Only the path after the "capture:" prefix is anchored; the prefix itself stays at the front.
    EXPECT_EQ(cl->audio, "capture:/inicio/x.wav");
    EXPECT_EQ(cl->gameFile, "jogo.jog");  // found later, from where the program started

    auto plain = parseCommandLine({"--audio=null"});
    ASSERT_TRUE(plain) << plain.error();
    app::anchorPaths(*plain, "/inicio");
    // "null" names no file, so it passes through anchorPaths unchanged.
    EXPECT_EQ(plain->audio, "null");
    EXPECT_EQ(plain->screenFile, "");  // nothing asked, nothing written
}
