#pragma once

// How the configured voice number, speed and pitch become speech-dispatcher's settings. Kept
// apart from the connection so that the choices can be checked without a running service.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::speechd {

// A speed or pitch level of the settings (1 slow or low .. 10 fast or high, 5 the voice's
// normal) on the service's -100..100 scale, in steps of 20. Levels above 10 count as 10.
// Nothing for 0 or less: the service keeps its own default, which the user may have changed.
std::optional<int> scaleLevel(int level);

struct VoiceEntry {
    std::string name;
    std::string language;  // "pt-BR", "pt", "en-US" …, as the service lists it
};

// The voices in the service's answer to LIST SYNTHESIS_VOICES: one "249-name<TAB>language
// <TAB>variant" line each, then the closing "249 OK" line.
std::vector<VoiceEntry> parseVoiceList(std::string_view reply);

// The voice a voice number picks: the n-th Brazilian Portuguese voice the service lists (in
// its order); when it has none, the n-th Portuguese voice of any region; when it has no
// Portuguese voice at all, the n-th of every voice. Nothing for 0 or less or for a number past
// the end: then the service's own voice for Brazilian Portuguese speaks.
std::optional<std::string> chooseVoice(const std::vector<VoiceEntry>& voices, int number);

}  // namespace platform::speechd
