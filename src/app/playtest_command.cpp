#include "app/playtest_command.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <limits>
#include <set>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/paths.h"
#include "base/random.h"
#include "base/text.h"
#include "console/config.h"
#include "console/console.h"
#include "console/speech.h"
#include "model/game.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/key_script.h"
#include "platform/speech_engine.h"
#include "player/play.h"
#include "player/play_state.h"
#include "player/variables.h"
#include "script/interp.h"
#include "script/ovscript.h"
#include "storage/game_checker.h"
#include "storage/game_file.h"
#include "storage/game_folders.h"

namespace app {

namespace {

using base::cp1252;

// Keys a whole run may ask for besides the answers ("Aperte enter", programs that read keys):
// far more than any game needs, so that a program waiting for a key that never comes ends.
constexpr int kMaxKeys = 200000;
// Lines a play's programs may run before the play is taken for an endless loop.
constexpr int64_t kLinesPerPlay = 5'000'000;
// How many of the last places a loop report names.
constexpr size_t kLoopTrail = 8;

void printLine(std::FILE* out, const std::string& cp1252Text) {
    const std::string line = base::toUtf8(cp1252Text) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
}

std::string trimmed(std::string_view text) { return std::string(base::trimBlanks(text)); }
std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Nobody is at the keys: every wait for a key is answered with Enter at once.
class EnterKeys final : public platform::DisplayBackend {
public:
    EnterKeys() {
        if (auto keys = platform::parseKeyScript("{Enter}"); keys && !keys->empty()) m_enter = keys->front().events;
    }
    void poll(const platform::PollContext& context, std::vector<platform::InputEvent>& out) override {
        if (!context.blockingForKey || !context.keyQueueEmpty) return;
        if (++m_given > kMaxKeys) {
            out.push_back(platform::InputEvent::of(platform::InputEvent::Type::Quit));
            return;
        }
        out.insert(out.end(), m_enter.begin(), m_enter.end());
    }
    void waitForEvents(const platform::PollContext&, int timeoutMs) override {
        base::clock().sleepUntilMs(base::clock().nowMs() + timeoutMs);
    }
    std::string_view name() const override { return "headless"; }

private:
    std::vector<platform::InputEvent> m_enter;
    int m_given = 0;
};

std::string placeLabel(const model::TJogo& game, int number) {
    const model::TLugar* p = game.lugar(number);
    return "Lugar " + std::to_string(number) + " (" + (p ? p->nome : std::string()) + ")";
}

// Findings in the order they were found, each said once.
class Findings {
public:
    void add(const std::string& text) {
        if (m_seen.insert(text).second) m_lines.push_back(text);
    }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
    std::set<std::string> m_seen;
};

// Plays in the player's place. At each visit of a place the next behaviour in its round is
// taken: each expected alternative in turn, then a wrong answer, then Esc answered with N
// (the built-in loop only: a game program takes Esc as the player leaving).
class Tester {
public:
    Tester(const model::TJogo& game, Findings& findings, bool gameProgram)
        : m_game(game), m_findings(findings), m_gameProgram(gameProgram) {
        const int places = std::clamp(game.nLugares, 0, model::MAX_LUGARES);
        m_visits.assign(size_t(places) + 1, 0);
        m_reached.assign(size_t(places) + 1, false);
        m_bound = 10 * places + 50;
    }

    player::PlayHooks hooks() {
        player::PlayHooks hooks;
        hooks.enterPlace = [this](int place) { return enter(place); };
        hooks.showPlace = [this](int place) { return answer(place); };
        hooks.confirmEnd = [] { return false; };
        hooks.deadEnd = [this](int place, const std::string& target) {
            m_findings.add(placeLabel(m_game, place) + cp1252(": o desvio ") + inQuotes(target) +
                           cp1252(" não leva a lugar nenhum"));
        };
        hooks.scriptError = [this](const std::string& file, int line, const std::string& message) {
            // A program stopped by the tester itself is a loop, reported as such.
            if (m_overrun) return;
            m_findings.add("Erro no script " + file + ", linha " + std::to_string(line) + ": " + trimmed(message));
        };
        return hooks;
    }

    void beginPlay() {
        m_steps = 0;
        m_overrun = false;
        m_trail.clear();
    }
    bool overrun() const { return m_overrun; }
    std::string trail() const {
        std::string text;
        for (int place : m_trail) text += (text.empty() ? "" : ", ") + m_game.lugar(place)->nome;
        return text;
    }
    bool reached(int place) const { return place < int(m_reached.size()) && m_reached[size_t(place)]; }
    int bound() const { return m_bound; }

private:
    bool enter(int place) {
        if (m_overrun) return false;
        if (++m_steps > m_bound) {
            m_overrun = true;
            // A game program may go on asking for places: its next lines end it.
            script::setLineBudget(1);
            return false;
        }
        if (place < int(m_reached.size())) m_reached[size_t(place)] = true;
        m_trail.push_back(place);
        if (m_trail.size() > kLoopTrail) m_trail.pop_front();
        return true;
    }

    player::PlaceResult answer(int place) {
        const model::TLugar* p = m_game.lugar(place);
        // A place that expects nothing is answered with Enter alone.
        std::vector<std::string> alternatives{std::string()};
        if (p && !p->respostaEsperada.empty()) {
            alternatives.clear();
            std::string_view rest = p->respostaEsperada;
            const std::string expected = player::substituteOne(rest);
            rest = expected;
            for (;;) {
                const size_t bar = rest.find('|');
                const std::string_view alternative = rest.substr(0, bar);
                if (!alternative.empty() && alternative != base::trimBlanks(alternative))
                    m_findings.add(placeLabel(m_game, place) + cp1252(": a resposta esperada ") + inQuotes(alternative) +
                                   cp1252(" tem brancos nas pontas e nunca é aceita"));
                alternatives.emplace_back(alternative);
                if (bar == std::string_view::npos) break;
                rest.remove_prefix(bar + 1);
            }
        }
        const size_t round = alternatives.size() + (m_gameProgram ? 1 : 2);
        const size_t turn = place < int(m_visits.size()) ? m_visits[size_t(place)]++ % round : 0;
        if (turn < alternatives.size()) return {13, trimmed(alternatives[turn])};
        if (turn == alternatives.size()) return {13, cp1252("resposta errada do testador")};
        return {27, {}};
    }

    const model::TJogo& m_game;
    Findings& m_findings;
    bool m_gameProgram;
    std::vector<size_t> m_visits;
    std::vector<bool> m_reached;
    std::deque<int> m_trail;
    int m_steps = 0;
    int m_bound = 0;
    bool m_overrun = false;
};

// The console of a batch run: keys from EnterKeys, a silent voice, no sound, virtual time,
// and a configuration of its own in a scratch folder so nothing of the user's is written.
class BatchConsole {
public:
    BatchConsole() {
        if (auto made = platform::makeScratchFolder("ludomar-playtest")) m_scratch = *made;
        console::setConfigLocations({m_scratch + "/Ouvira.ini", m_scratch + "/sistema/Ouvira.ini", m_scratch});
        base::clock().setVirtual(true);
        if (auto audio = platform::openAudioOutput("null")) m_audio = std::move(*audio);
        console::ConsoleSetup setup;
        setup.audio = m_audio.get();
        setup.makeBackend = [](const console::VideoSettings&) { return std::make_unique<EnterKeys>(); };
        console::configureConsole(std::move(setup));
        console::SpeechSetup speech;
        speech.makeNative = [] { return platform::makeSilentEngine(); };
        speech.external = console::SpeechSetup::External::Never;
        console::configureSpeech(std::move(speech));
        console::speechStartup();
        console::speechInit(0, m_scratch);
    }
    ~BatchConsole() {
        console::resetSpeech();
        console::resetConsole();
        if (m_audio) m_audio->close();
        std::error_code ec;
        if (!m_scratch.empty()) std::filesystem::remove_all(m_scratch, ec);
    }
    BatchConsole(const BatchConsole&) = delete;
    BatchConsole& operator=(const BatchConsole&) = delete;

private:
    std::string m_scratch;
    std::unique_ptr<platform::AudioOutput> m_audio;
};

bool isRegularFile(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(base::resolveExisting(name), ec);
}

int64_t scoreNow() {
    const std::string text = trimmed(script::getScriptVariable("PONTOS"));
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return text.empty() || *end ? 0 : value;
}

}  // namespace

int runPlaytest(const std::string& systemPath, int plays, std::optional<uint64_t> seed, std::FILE* out) {
    model::GameSession session;
    const std::string folder = base::parentPath(systemPath);
    if (!folder.empty() && !storage::enterGameFolder(session, folder)) {
        printLine(out, cp1252("Não foi possível entrar na pasta do jogo ") + base::fromSystemPath(folder));
        return 2;
    }
    // Loaded as the player loads it, but told in a line of text instead of spoken.
    if (auto loaded = storage::readGame(session, base::fromSystemPath(base::fileName(systemPath))); !loaded) {
        printLine(out, storage::describeLoadError(loaded.error()));
        return 2;
    }
    const model::TJogo& game = session.jogo;

    const uint64_t usedSeed = seed ? *seed : uint64_t(base::clock().nowMs());
    base::seedRandom(usedSeed);
    const std::string program = trimmed(game.dadosGerais.script);

    Findings findings;
    int64_t lowest = std::numeric_limits<int64_t>::max(), highest = std::numeric_limits<int64_t>::min();
    // The end of the batch console's keys: a game that kept asking for them.
    std::optional<int> ended;
    {
        BatchConsole batch;
        Tester tester(game, findings, !program.empty() && isRegularFile(program));
        try {
            for (int play = 1; play <= plays; ++play) {
                tester.beginPlay();
                script::setLineBudget(kLinesPerPlay);
                player::Play(session, tester.hooks()).run();
                script::setLineBudget(0);
                if (tester.overrun()) {
                    findings.add("Partida " + std::to_string(play) + cp1252(": não terminou em ") +
                                 std::to_string(tester.bound()) + cp1252(" passos; últimos lugares: ") + tester.trail());
                    continue;
                }
                const int64_t score = scoreNow();
                lowest = std::min(lowest, score);
                highest = std::max(highest, score);
            }
        } catch (const console::ProgramEnding& ending) {
            script::setLineBudget(0);
            ended = ending.status();
        }
        for (int n = 1; !ended && n <= std::min(game.nLugares, model::MAX_LUGARES); ++n)
            if (game.lugar(n) && !tester.reached(n))
                findings.add(placeLabel(game, n) + cp1252(": nenhuma partida chegou a este lugar"));
    }

    for (const std::string& line : findings.lines()) printLine(out, line);
    if (ended) {
        // A signal ends the test as it ends the program; running out of keys is the game's fault.
        if (*ended != 0) return *ended;
        printLine(out, cp1252("O jogo ficou esperando teclas sem fim; o teste parou."));
        return 1;
    }
    printLine(out, "Partidas: " + std::to_string(plays) + " (semente " + std::to_string(usedSeed) + ")");
    if (lowest <= highest)
        printLine(out, "Pontos ao final: de " + std::to_string(lowest) + " a " + std::to_string(highest));
    else
        printLine(out, cp1252("Pontos ao final: nenhuma partida terminou"));
    std::fflush(out);
    return findings.lines().empty() ? 0 : 1;
}

}  // namespace app
