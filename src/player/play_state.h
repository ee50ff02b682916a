#pragma once

// One play of a game: its state and the steps of the built-in loop, for the loop's own tests
// and for the playthrough tester, which answers in the player's place and watches where play
// goes.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/game.h"
#include "model/game_session.h"
#include "player/slides.h"

namespace player {

struct PlayState {
    int currentPlace = 0;    // -1: a target that could not be resolved
    bool playing = false;
    int64_t score = 0;
    int lastPlace = 0;       // the place whose answer or program was evaluated last
    std::string lastTarget;  // the target text evaluated last
    std::array<model::TCateg, model::MAX_CATEGORIAS + 1> categorias;  // 1..20; [0] unused
    int nCategorias = 0;
};

// The playthrough tester's hold on play. Each hook that is set replaces or watches one step;
// unset hooks leave play as the player knows it.
struct PlayHooks {
    // Called as play enters a place (before its entry program); false stops the play.
    std::function<bool(int place)> enterPlace;
    // Answers the place instead of presenting it.
    std::function<PlaceResult(int place)> showPlace;
    // Answers "Confirma fim?": true ends play.
    std::function<bool()> confirmEnd;
    // A target that led nowhere, with the place it was evaluated at.
    std::function<void(int place, const std::string& target)> deadEnd;
    // A place or game program that failed: its file, line and message.
    std::function<void(const std::string& file, int line, const std::string& message)> scriptError;
};

// A play of the session's game. The game and its file name are read from the session while
// it lasts; what the play itself keeps (the place, the score, the categories) starts afresh
// with each Play.
class Play {
public:
    explicit Play(model::GameSession& session, PlayHooks hooks = {});

    // The game's own program when it names one that exists, otherwise the built-in loop from
    // the first place.
    void run();
    // The built-in loop from place `start`; `shuffle` shuffles the categories.
    void loop(int start, bool shuffle);
    // The game program's remote routine: plays the named place and gives "$OK$", "$ERRO$",
    // "$ESC$" or "$FIM$".
    std::string playOnePlace(const std::string& target);
    // The place a target text leads to, or -1.
    int resolveTarget(std::string_view text);
    // Moves the current place on from the answer given there.
    void nextPlace(std::string_view answer);
    // Runs the place's entry or exit program; the place play goes to (the same one when the
    // program left $LUGAR alone), or -1 after an error.
    int runPlaceProgram(int place, bool entry);
    void buildCategories();
    void shuffleCategories();
    void endOfGame();

    PlayState& state() { return m_state; }
    const model::TJogo& game() const;

private:
    PlaceResult presentPlace(int place);
    void reportDeadEnd();
    void runGameProgram(const std::string& file);

    model::GameSession& m_session;
    PlayHooks m_hooks;
    PlayState m_state;
    // Set when a place program failed: it has said why, and it is no target leading nowhere.
    bool m_programFailed = false;
};

}  // namespace player
