#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/text.h"
#include "platform/speech_engine.h"

namespace platform {
namespace {

// What one run produced: every sample handed to the sink, and the rate it came at.
struct Spoken {
    std::vector<int16_t> samples;
    int sampleRate = 0;
    int chunks = 0;
    bool finished = false;

    double seconds() const { return sampleRate ? double(samples.size()) / sampleRate : 0; }
    int peak() const {
        int p = 0;
        for (int16_t s : samples) p = std::max(p, std::abs(int(s)));
        return p;
    }
};

// Speaks `run`; with `chunkLimit`, the sink refuses more after that many chunks, as a key
// press does.
Spoken speak(NativeSpeechEngine& engine, std::string_view run, int chunkLimit = -1) {
    Spoken out;
    out.finished = engine.speak(run, [&](const int16_t* samples, size_t count, int rate) {
        out.samples.insert(out.samples.end(), samples, samples + count);
        out.sampleRate = rate;
        ++out.chunks;
        return chunkLimit < 0 || out.chunks < chunkLimit;
    });
    return out;
}

NativeVoiceSettings level(int speedLevel, std::string voice = "") {
    NativeVoiceSettings s;
    s.speedLevel = speedLevel;
    s.voice = std::move(voice);
    return s;
}

class EspeakEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(engine->start(level(3)), 0); }
    void TearDown() override { engine->close(); }
    std::unique_ptr<NativeSpeechEngine> engine = makeEspeakEngine();
};

TEST_F(EspeakEngineTest, SpeaksAPhraseAsAudiblePcm) {
    Spoken s = speak(*engine, "Fim do jogo");
    EXPECT_TRUE(s.finished);
    EXPECT_GT(s.sampleRate, 8000);
    EXPECT_GT(s.seconds(), 0.3);
    EXPECT_LT(s.seconds(), 3.0);
    EXPECT_GT(s.peak(), 1000);
}

TEST_F(EspeakEngineTest, CodePage1252LettersAreSpokenByName) {
    // espeak says a lone letter's name ("cê cedilha"); had the code page 1252 byte reached it
    // unconverted, it would have heard invalid UTF-8 and said next to nothing.
    for (const char* letter : {"ç", "é", "ã"}) {
        Spoken s = speak(*engine, base::cp1252(letter));
        EXPECT_GT(s.seconds(), 0.3) << letter;
        EXPECT_GT(s.peak(), 1000) << letter;
    }
}

TEST_F(EspeakEngineTest, ASinkThatRefusesStopsTheRunAndTheNextRunIsWhole) {
    Spoken whole = speak(*engine, "Fim do jogo");
    Spoken cut = speak(*engine, "Fim do jogo", 1);
    EXPECT_FALSE(cut.finished);
    EXPECT_EQ(cut.chunks, 1);
    EXPECT_LT(cut.samples.size(), whole.samples.size() / 3);

    // Nothing of the cut run leaks into the next one.
    Spoken again = speak(*engine, "Fim do jogo");
    EXPECT_TRUE(again.finished);
    EXPECT_NEAR(double(again.samples.size()), double(whole.samples.size()), 0.05 * whole.samples.size());
}

TEST_F(EspeakEngineTest, FasterLevelsSpeakFaster) {
    const char* text = "O jogo acabou, muito obrigado por jogar";
    engine->setParameters(level(1));
    Spoken slow = speak(*engine, text);
    engine->setParameters(level(5));
    Spoken fast = speak(*engine, text);
    EXPECT_GT(slow.seconds(), 1.5 * fast.seconds());

    // CORTEFON speeds the level up by a percentage.
    NativeVoiceSettings quicker = level(1);
    quicker.corteFon = 50;
    engine->setParameters(quicker);
    Spoken slowQuicker = speak(*engine, text);
    EXPECT_LT(slowQuicker.seconds(), 0.8 * slow.seconds());
}

TEST_F(EspeakEngineTest, WordGapLengthensTheRun) {
    const char* text = "um dois tres quatro cinco";
    Spoken plain = speak(*engine, text);
    NativeVoiceSettings gaps = level(3);
    gaps.interPal = 20;  // 200 ms between words
    engine->setParameters(gaps);
    Spoken spaced = speak(*engine, text);
    EXPECT_GT(spaced.seconds(), plain.seconds() + 0.5);
}

TEST(EspeakEngine, VoiceNamesEspeakLacksFallBackToTheBrazilianVoice) {
    // "mb-br1" is an MBROLA voice espeak knows of, which loads only when MBROLA and its
    // Brazilian database are installed.
    const char* voices[] = {"", "pt-br", "nenhuma", "ZZZ9", "../../etc", "mb-br1"};
    for (const char* voice : voices) {
        auto engine = makeEspeakEngine();
        ASSERT_EQ(engine->start(level(3, voice)), 0) << voice;
        Spoken s = speak(*engine, "Fim do jogo");
        EXPECT_TRUE(s.finished) << voice;
        EXPECT_GT(s.peak(), 1000) << voice;
        engine->close();
    }
}

TEST(EspeakEngine, StartsAgainAfterClosing) {
    // A speed change at run time closes the engine and starts it with the new level.
    auto engine = makeEspeakEngine();
    for (int speed : {3, 5, 1}) {
        ASSERT_EQ(engine->start(level(speed)), 0) << speed;
        EXPECT_GT(speak(*engine, "Fim do jogo").peak(), 1000) << speed;
        engine->close();
    }
    // Closed, it says nothing and does not fail.
    Spoken afterClose = speak(*engine, "Fim do jogo");
    EXPECT_TRUE(afterClose.finished);
    EXPECT_TRUE(afterClose.samples.empty());
}

TEST(SilentEngine, FinishesAtOnceWithoutSound) {
    auto engine = makeSilentEngine();
    ASSERT_EQ(engine->start(level(3)), 0);
    Spoken s = speak(*engine, "Fim do jogo");
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.chunks, 0);
    engine->close();
}

}  // namespace
}  // namespace platform
