#pragma once

// A game in memory, played in a headless console from a scratch game folder. Places are
// answered by the test (the hooks of the playthrough tester) unless a test presents them.

#include <deque>
#include <optional>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "../console/console_fixture.h"
#include "base/text.h"
#include "model/game.h"
#include "model/game_session.h"
#include "player/play.h"
#include "player/play_state.h"
#include "script/ovscript.h"
#include "storage/game_file.h"

namespace player_test {

struct PlaceData {
    const char* nome = "";
    const char* categoria = "";
    const char* esperada = "";
    const char* ok = "";
    const char* erro = "";
    int pontos = 0;
    bool terminador = false;
    const char* entrada = "";
    const char* saida = "";
    int slides = 1;
};

class PlayerTest : public widget_test::ScriptedConsoleTest {
protected:
    void SetUp() override {
        ScriptedConsoleTest::SetUp();
        m_before = std::filesystem::current_path();
        std::filesystem::create_directories(m_dir + "/jogo");
        std::filesystem::current_path(m_dir + "/jogo");
        m_session.fileName = "jogo.jog";
    }
    void TearDown() override {
        m_play.reset();
        script::scriptReset();
        std::filesystem::current_path(m_before);
        ScriptedConsoleTest::TearDown();
    }
    // A fresh console typing `keys`, a fresh interpreter and an empty play.
    void begin(std::string_view keys) {
        start(keys);
        script::scriptReset();
        m_play.reset();
        m_hooks = {};
    }
    // The play of the game in the session, begun at its first use with the hooks set then.
    player::Play& play() {
        if (!m_play) m_play.emplace(m_session, m_hooks);
        return *m_play;
    }
    void game(std::initializer_list<PlaceData> places) {
        model::TJogo& g = m_session.jogo;
        model::resetModel(g);
        model::resetGeneralData(g);
        int n = 0;
        for (const PlaceData& data : places) {
            auto p = model::newPlace();
            p->nome = base::cp1252(data.nome);
            p->categoria = base::cp1252(data.categoria);
            p->respostaEsperada = base::cp1252(data.esperada);
            p->lugarOk = base::cp1252(data.ok);
            p->lugarErro = base::cp1252(data.erro);
            p->pontuacao = data.pontos;
            p->terminador = data.terminador;
            p->scriptEntrada = base::cp1252(data.entrada);
            p->scriptSaida = base::cp1252(data.saida);
            p->nSlides = data.slides;
            for (int s = 1; s <= data.slides; ++s) p->slides[size_t(s)] = model::newSlide();
            g.lugares[size_t(++n)] = std::move(p);
        }
        g.nLugares = n;
    }
    model::TSlide& slide(int place, int number) { return *m_session.jogo.lugar(place)->slide(number); }
    // A file of the game folder (UTF-8 source, stored as code page 1252 with CR LF).
    void file(const std::string& name, std::string_view utf8) {
        std::string bytes;
        for (char c : base::cp1252(utf8)) {
            if (c == '\n') bytes += '\r';
            bytes += c;
        }
        std::ofstream(m_dir + "/jogo/" + name, std::ios::binary) << bytes;
    }
    // Places are answered from `answers` ({key, answer}) in turn; the names of the places
    // shown are kept in m_shown.
    void answerWith(std::vector<player::PlaceResult> answers) {
        m_answers.assign(answers.begin(), answers.end());
        m_shown.clear();
        player::PlayHooks hooks;
        hooks.showPlace = [this](int place) {
            m_shown.push_back(base::toUtf8(m_session.jogo.lugar(place)->nome));
            if (m_answers.empty()) {
                ADD_FAILURE() << "no answer left for " << m_shown.back();
                throw widget_test::ConsoleClosed{};
            }
            player::PlaceResult r = m_answers.front();
            m_answers.pop_front();
            r.answer = base::cp1252(r.answer);
            return r;
        };
        hooks.deadEnd = [this](int place, const std::string& target) {
            m_deadEnds.push_back(std::to_string(place) + " " + base::toUtf8(target));
        };
        hooks.scriptError = [this](const std::string& f, int line, const std::string&) {
            m_scriptErrors.push_back(base::toUtf8(f) + ":" + std::to_string(line));
        };
        m_hooks = std::move(hooks);
        m_play.reset();
    }
    std::string variable(std::string_view name) { return base::toUtf8(script::getScriptVariable(name)); }
    std::string currentName() {
        const model::TLugar* p = m_session.jogo.lugar(play().state().currentPlace);
        return p ? base::toUtf8(p->nome) : "-";
    }

    std::filesystem::path m_before;
    model::GameSession m_session;
    player::PlayHooks m_hooks;
    std::optional<player::Play> m_play;
    std::deque<player::PlaceResult> m_answers;
    std::vector<std::string> m_shown, m_deadEnds, m_scriptErrors;
};

inline const player::PlaceResult kEnter{13, ""};
inline const player::PlaceResult kEsc{27, ""};
inline player::PlaceResult answer(const char* text) { return {13, text}; }

}  // namespace player_test
