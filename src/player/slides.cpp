#include "player/slides.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "base/text.h"
#include "console/console.h"
#include "console/field.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "model/game.h"
#include "player/media.h"
#include "player/slide_picture.h"
#include "player/variables.h"

namespace player {

namespace {

constexpr int kAnswerLength = 40;
constexpr int kStepMs = 50;
// No slide waits longer than an hour: a number from a game file must not keep a player (or
// the playthrough tester, whose clock never waits) in one slide for ever.
constexpr int64_t kLongestWaitMs = 3600 * 1000;

namespace ext {
constexpr uint8_t kHome = 71, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kPgDn = 81;
}

// A key as the console delivers it: a byte, or 0 followed by an extended code.
struct Key {
    uint8_t character = 0;
    uint8_t extended = 0;
};

Key readKey() {
    Key key{console::readChar(), 0};
    if (key.character == 0) key.extended = console::readChar();
    return key;
}

std::string trimmed(std::string_view text) { return std::string(base::trimBlanks(text)); }
bool startsWithLetter(std::string_view text, char letter) {
    return !text.empty() && base::upperCaseByte(static_cast<unsigned char>(text.front())) == letter;
}

// The number before a unit; nothing when it does not parse.
std::optional<int64_t> numberOf(std::string_view text) {
    text = base::trimBlanks(text);
    int64_t value = 0;
    auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || at != text.data() + text.size()) return std::nullopt;
    return value;
}

// The wait of a timed advance: every key pressed meanwhile is read, the last one kept.
Key timedWait(std::string_view rule) {
    const std::string upper = base::upperCaseText(base::trimBlanks(rule));
    std::string_view number = upper;
    int64_t unitMs = 1000;
    bool bips = false;
    if (upper.ends_with("MS")) {
        number.remove_suffix(2);
        unitMs = 1;
    } else if (upper.ends_with("BIPS")) {
        number.remove_suffix(4);
        bips = true;
    } else if (upper.ends_with('S')) {
        number.remove_suffix(1);
    }
    const std::optional<int64_t> count = numberOf(number);
    int64_t remainingMs = 1000;
    if (count) remainingMs = std::clamp<int64_t>(*count, 0, kLongestWaitMs / unitMs) * unitMs;

    Key last{' ', 0};
    while (remainingMs > 0) {
        const int64_t step = std::min<int64_t>(kStepMs, remainingMs);
        console::delayMs(int(step));
        remainingMs -= step;
        while (console::keyPressed()) last = readKey();
        if (bips && remainingMs % 1000 == 0) console::playClick();
    }
    return last;
}

// Media names joined by "|": each but the last is heard to its end (a key cuts it short);
// the last goes on under the slide, unless the slide waits for it.
void startSlideMedia(const model::TSlide& slide) {
    const std::string names = substituteOne(slide.midia);
    std::string_view rest = names;
    for (size_t bar = rest.find('|'); bar != std::string_view::npos; bar = rest.find('|')) {
        const std::string name = trimmed(rest.substr(0, bar));
        rest.remove_prefix(bar + 1);
        if (name.empty()) continue;
        playSlideMedia(name);
        waitForSlideMedia(false);
    }
    const std::string last = trimmed(rest);
    if (last.empty()) return;
    playSlideMedia(last);
    if (slide.esperaMidia) waitForSlideMedia(true);
}

// The slide's own words: a quoted text always; otherwise its lines when the game narrates and
// the slide is not marked silent. Lines run together into one utterance up to an empty line.
void speakSlide(const model::TJogo& game, const model::TSlide& slide) {
    const std::string fala = trimmed(slide.falaTexto);
    if (fala.starts_with('"')) {
        std::string_view text = std::string_view(fala).substr(1);
        if (text.ends_with('"')) text.remove_suffix(1);
        const std::string said = substituteOne(text);
        if (!base::trimBlanks(said).empty()) console::speakText(said);
    } else if (!startsWithLetter(fala, 'N') && game.narrando) {
        std::string utterance;
        auto flush = [&utterance] {
            if (!utterance.empty()) console::speakText(utterance);
            utterance.clear();
        };
        for (const std::string& line : slide.linhas) {
            const std::string text = trimmed(substituteAll(line));
            if (text.empty()) {
                flush();
                continue;
            }
            if (!utterance.empty()) utterance += ' ';
            utterance += text;
        }
        flush();
    }
    console::waitWhileSpeaking();
}

// How the slide moves on by itself, or the key the player pressed.
Key advance(const model::TSlide* slide, bool lastSlide) {
    if (console::keyPressed()) return readKey();
    const std::string rule = slide ? trimmed(slide->autoAvanca) : std::string();
    if (rule.empty() || startsWithLetter(rule, 'N')) return readKey();
    if (rule.front() >= '0' && rule.front() <= '9') {
        Key key = timedWait(rule);
        if (lastSlide && key.character == ' ') key.character = 13;
        return key;
    }
    if (!lastSlide && (base::upperCaseText(rule) == "AUTO" || startsWithLetter(rule, 'S'))) return Key{' ', 0};
    return readKey();
}

}  // namespace

PlaceResult showPlace(const model::TJogo& game, int place) {
    PlaceResult result;
    const model::TLugar* p = game.lugar(place);
    if (place < 1 || place > game.nLugares || !p) {
        console::playBeep();
        return result;
    }
    console::setTextWindow(1, 1, 80, 25);
    console::moveCursor(1, 25);
    console::clearToLineEnd();
    const std::string placeMedia = trimmed(substituteOne(p->midia));
    if (!placeMedia.empty()) playPlaceMedia(placeMedia);

    // A place without slides is shown as one empty slide, so its answer line can be reached.
    const int last = std::clamp(p->nSlides, 1, model::MAX_SLIDES);
    int slideNumber = 1;
    bool done = false;
    while (!done) {
        const model::TSlide* slide = p->slide(slideNumber);
        drawSlide(game, place, slideNumber, slide ? std::string_view(slide->efeito) : std::string_view());
        console::stopSpeech();
        if (slide) startSlideMedia(*slide);
        console::flushKeys();
        if (slide) speakSlide(game, *slide);

        const bool lastSlide = slideNumber == last;
        const Key key = advance(slide, lastSlide);
        if (key.character == 0) {
            switch (key.extended) {
                case ext::kHome: slideNumber = 1; break;
                case ext::kLeft:
                case ext::kPgUp:
                    if (slideNumber > 1) --slideNumber;
                    else console::playBeep();
                    break;
                case ext::kRight:
                case ext::kPgDn:
                    if (!lastSlide) ++slideNumber;
                    else console::playBeep();
                    break;
                case ext::kEnd: slideNumber = last; break;
                default: break;
            }
        } else if (lastSlide) {
            if (key.character == 13) {
                result = {13, {}};
                done = true;
            } else {
                // The key that started the answer is its first letter, before whatever was
                // typed after it.
                console::unreadKey(key.character);
                std::string answer;
                const int ended = console::editField(answer, 1, 25, false, kAnswerLength, kAnswerLength);
                if (ended == 13 || ended == 27) {
                    result = {ended, answer};
                    done = true;
                }
            }
        } else if (key.character == ' ' || key.character == 13) {
            ++slideNumber;
        } else if (key.character == 8) {
            if (slideNumber > 1) --slideNumber;
            else console::playBeep();
        } else if (key.character == 27) {
            result = {27, {}};
            done = true;
        }
        stopSlideMedia();
    }
    stopPlaceMedia();
    return result;
}

int timedAdvance(std::string_view rule) {
    const Key key = timedWait(rule);
    return key.character == 0 ? key.extended : key.character;
}

}  // namespace player
