// How the settings' voice number and levels reach speech-dispatcher.

#include <gtest/gtest.h>

#include "platform/speechd_settings.h"

using platform::speechd::chooseVoice;
using platform::speechd::parseVoiceList;
using platform::speechd::scaleLevel;
using platform::speechd::VoiceEntry;

// Levels follow the settings' scale, on which 5 is the voice's normal. In the traced cases 1 maps
// to -80, 5 to 0 and 10 to 100, so each step is 20 apart. Zero and negative levels give no value,
// and 15 is held at 100.
TEST(SpeechdLevels, FiveIsTheVoicesNormalAndZeroKeepsTheServiceDefault) {
    struct { int level; std::optional<int> scaled; } cases[] = {
        {0, std::nullopt}, {-3, std::nullopt},  // the service's own default, untouched
        {1, -80}, {5, 0}, {10, 100},
        {15, 100},  // levels above 10 (one engine type allows them) stay on the scale
    };
    // Streaming the level names the failing case in the test output.
    for (auto c : cases) EXPECT_EQ(scaleLevel(c.level), c.scaled) << c.level;
}

// Numbers start at 1 and count, in list order, only voices whose language is Brazilian Portuguese.
// "pt-BR" and "pt-br" both count, so "Portuguese (Portugal)" with "pt" is skipped.
TEST(SpeechdVoices, NumbersCountBrazilianVoicesFirst) {
    const std::vector<VoiceEntry> voices = {
        {"Portuguese (Portugal)", "pt"}, {"English", "en-US"},
        {"Portuguese (Brazil)", "pt-BR"}, {"Portuguese (Brazil)+Adam", "pt-br"},
        {"Pitjantjatjara", "pjt"}};
    EXPECT_EQ(chooseVoice(voices, 1), "Portuguese (Brazil)");
    EXPECT_EQ(chooseVoice(voices, 2), "Portuguese (Brazil)+Adam");
    // Past the end, or no number: the service's own Brazilian voice.
    EXPECT_EQ(chooseVoice(voices, 3), std::nullopt);
    // Zero is the "no number" case and gives no voice, as a number past the end does.
    EXPECT_EQ(chooseVoice(voices, 0), std::nullopt);
}

// With no Brazilian voice, any "pt" language counts, whether bare or "pt-PT"; "pjt" does not. With
// no Portuguese voice either, every voice counts, so 2 picks the second entry.
TEST(SpeechdVoices, WithoutBrazilianVoicesAnyPortugueseThenAnyVoiceCounts) {
    const std::vector<VoiceEntry> european = {
        {"English", "en"}, {"Portuguese", "pt"}, {"Pitjantjatjara", "pjt"}, {"Lisboa", "pt-PT"}};
    EXPECT_EQ(chooseVoice(european, 1), "Portuguese");
    EXPECT_EQ(chooseVoice(european, 2), "Lisboa");
    EXPECT_EQ(chooseVoice(european, 3), std::nullopt);

    const std::vector<VoiceEntry> none = {{"English", "en"}, {"Pitjantjatjara", "pjt"}};
    EXPECT_EQ(chooseVoice(none, 2), "Pitjantjatjara");
    // An empty list gives no voice for any number.
    EXPECT_EQ(chooseVoice({}, 1), std::nullopt);
}

// Lines of the reply starting "249-" carry a name, a language and a further field, separated by
// tabs. The "249 " line ends the list, and a reply with another code yields nothing.
TEST(SpeechdVoices, ReadsTheServicesVoiceList) {
    const auto voices = parseVoiceList(
        "249-Portuguese (Brazil)\tpt-BR\tnone\r\n"
        "249-Portuguese (Brazil)+Adam\tpt-BR\tAdam\r\n"
        "249-Bare name\r\n"
        "249 OK VOICE LIST SENT\r\n"
        "249-after the end\tpt-BR\tnone\r\n");
    // The line after the end marker is dropped, leaving the two tabbed entries and the bare one.
    ASSERT_EQ(voices.size(), 3u);
    EXPECT_EQ(voices[1].name, "Portuguese (Brazil)+Adam");  // blanks belong to the name
    EXPECT_EQ(voices[1].language, "pt-BR");
    EXPECT_EQ(voices[2].name, "Bare name");
    EXPECT_EQ(voices[2].language, "");
    EXPECT_TRUE(parseVoiceList("").empty());
    EXPECT_TRUE(parseVoiceList("300 ERR\r\n").empty());
}
