/*
 * Plays a loaded game in one of two ways: the game's own program runs and calls back playOnePlace
 * for each place it names, or the built-in loop walks the places from the first one. In the loop,
 * a place's entry program may send play elsewhere through $LUGAR; otherwise the place is
 * presented, its answer kept, its exit program run, and nextPlace picks the following place from
 * the answer. Targets are first tried as categories, which only loop builds into m_state, and then
 * as place names. The score lives in PlayState as a 64-bit value and reaches scripts as $PONTOS,
 * clamped to int. PlayHooks let a tester answer in the player's place and watch entries, dead ends
 * and script errors.
 */
#include "player/play.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <limits>
#include <utility>

#include "base/paths.h"
#include "base/random.h"
#include "base/text.h"
#include "console/console.h"
#include "console/speech.h"
#include "model/game.h"
#include "model/game_session.h"
#include "model/messages.h"
#include "player/play_state.h"
#include "player/slides.h"
#include "player/variables.h"
#include "script/ovscript.h"
#include "storage/game_folders.h"

namespace player {

namespace {

using base::cp1252;

// Pixels kept between the logo and the window's top and right edges.
constexpr int kLogoMargin = 20;

std::string trimmed(std::string_view text) { return std::string(base::trimBlanks(text)); }
std::string upper(std::string_view text) { return base::upperCaseText(text); }

void setVariable(std::string_view name, std::string_view value) { script::setScriptVariable(name, value); }

// Scores are kept wide and clamped when they meet a script, so that a game that hands out
// huge points cannot overflow them.
int64_t clampedScore(int64_t score) {
    // For example, 3000000000 becomes 2147483647, and -3000000000 becomes the int minimum.
    return std::clamp<int64_t>(score, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}
void publishScore(int64_t score) { setVariable("PONTOS", std::to_string(clampedScore(score))); }

// $PONTOS as a program left it: anything but a whole integer counts as 0.
int64_t scoreFromScript() {
    // The text is trimmed first, so " 42 " reads as 42; "42a" and "+5" read as 0, because
    // from_chars takes no leading plus sign and the whole text must be used up.
    const std::string text = trimmed(script::getScriptVariable("PONTOS"));
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end) return 0;
    return clampedScore(value);
}

// Any key other than carriage return (13) is read and thrown away.
void waitForEnter() {
    while (console::readChar() != 13) {
    }
}

// The error_code overload keeps a missing or unreadable path from throwing; a folder counts as no
// file.
bool fileExists(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(base::resolveExisting(name), ec);
}

// Linear search over slots 1..nCategorias. buildCategories stores names upper-cased and trimmed,
// so the lookup ignores case and surrounding blanks.
model::TCateg* findCategory(PlayState& state, std::string_view name) {
    const std::string key = upper(base::trimBlanks(name));
    for (int i = 1; i <= state.nCategorias; ++i)
        if (state.categorias[size_t(i)].nome == key) return &state.categorias[size_t(i)];
    return nullptr;
}

// The lowest-numbered place with a matching name wins; empty entries are skipped, and the search
// never goes past MAX_LUGARES.
int placeNamed(const model::TJogo& game, std::string_view name) {
    const std::string key = upper(base::trimBlanks(name));
    for (int n = 1; n <= std::min(game.nLugares, model::MAX_LUGARES); ++n)
        if (const model::TLugar* p = game.lugar(n); p && upper(base::trimBlanks(p->nome)) == key) return n;
    return -1;
}

// "Animais, FIM, 3": the category hands out three places, then leads to FIM. Said again at
// every resolution, so the author's last word wins.
void applyCategoryDescription(PlayState& state, std::string_view text) {
    // Only called when the text holds a comma (resolveTarget checks), so both substr calls stay
    // within the text.
    const size_t comma = text.find(',');
    const std::string name = upper(base::trimBlanks(text.substr(0, comma)));
    model::TCateg* category = findCategory(state, name);
    // An unknown category is spoken with ZUCATNEX and waits for Enter; no category changes.
    if (!category) {
        console::speakAndWrite(name);
        model::speakMessage("ZUCATNEX", 1);
        waitForEnter();
        return;
    }
    std::string_view rest = text.substr(comma + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    const size_t second = rest.find(',');
    // "Animais, FIM" has no count: every place is handed out again up to the total, then play goes
    // to FIM. proximo is kept as written, and placeNamed upper-cases it when it is used.
    if (second == std::string_view::npos) {
        category->proximo = std::string(rest);
        category->limite = category->total;
        return;
    }
    category->proximo = upper(rest.substr(0, second));
    // A count that is not a whole integer, such as "Animais, FIM, x", sets proximo but leaves the
    // previous limite in force.
    const std::string count = trimmed(rest.substr(second + 1));
    int limit = 0;
    auto [at, error] = std::from_chars(count.data(), count.data() + count.size(), limit);
    if (error == std::errc() && at == count.data() + count.size()) category->limite = limit;
}

// With total 5 and limite 3, the first three calls return lugares[1..3]; the fourth call moves
// visitados to 4 and goes to proximo, and so does every later call. A negative limite goes
// straight to proximo.
int nextOfCategory(const model::TJogo& game, model::TCateg& category) {
    // A count above the places the category holds hands out what it has; counting stops one
    // past the end, so resolving it for ever neither reads past its list nor overflows.
    const int handedOut = std::min(category.limite, category.total);
    if (category.visitados <= handedOut) ++category.visitados;
    if (category.visitados <= handedOut) return category.lugares[size_t(category.visitados)];
    return placeNamed(game, category.proximo);
}

// A set hook answers instead of the player. Otherwise only 'S' or 's' confirms, and the key is
// echoed so the player sees it.
bool confirmEnd(const PlayHooks& hooks) {
    if (hooks.confirmEnd) return hooks.confirmEnd();
    console::clearWindow();
    model::speakMessage("ZUCNFFIM", 1);
    const uint8_t key = console::readCharSpoken();
    console::write(std::string(1, char(key == 0 ? ' ' : key)) + "\r\n");
    if (key == 0) console::readChar();  // an extended key's code says no more than its lead byte
    return base::upperCaseByte(key) == 'S';
}

// The answer as the place's answer variable and $RESPOSTA.
void keepAnswer(const model::TLugar& place, const std::string& answer) {
    // $RESPOSTA is always set. memoriaResposta may be written "$NOME" or "NOME"; both set NOME,
    // and a blank one sets nothing more.
    setVariable("RESPOSTA", answer);
    std::string_view memory = base::trimBlanks(place.memoriaResposta);
    if (memory.starts_with('$')) memory.remove_prefix(1);
    if (!memory.empty()) setVariable(memory, answer);
}

// The program file named after the game's file: "aventura.jog" has "aventura.pro".
std::string defaultProgramFile(const std::string& gameFile) {
    // Assumes a dot and a three-letter extension: a name of four characters or fewer gives just
    // ".pro".
    return (gameFile.size() > 4 ? gameFile.substr(0, gameFile.size() - 4) : std::string()) + ".pro";
}

void showLogo(const std::string& gamesRoot) {
    // A logo that does not load is skipped silently; one that loads is shown at the window's top
    // right.
    if (!console::loadPicture(base::fromSystemPath(base::joinPath(gamesRoot, "ludomar_logo.bmp")))) return;
    if (const platform::Picture* logo = console::picture())
        console::showPicture(console::windowPixelWidth() - logo->width - kLogoMargin, kLogoMargin);
}

}  // namespace

// The session is held by reference and must outlive the Play; the hooks are moved in.
Play::Play(model::GameSession& session, PlayHooks hooks) : m_session(session), m_hooks(std::move(hooks)) {}

const model::TJogo& Play::game() const { return m_session.jogo; }

PlaceResult Play::presentPlace(int place) {
    // A set showPlace hook replaces the real presentation entirely.
    return m_hooks.showPlace ? m_hooks.showPlace(place) : showPlace(game(), place);
}

void Play::reportDeadEnd() {
    // lastPlace and lastTarget are the ones runPlaceProgram or nextPlace recorded before
    // resolution failed; a place that is missing is spoken with an empty name.
    const model::TLugar* place = game().lugar(m_state.lastPlace);
    // A failed program is its own finding; the tester hears of it as a script error, not as
    // a target that leads nowhere.
    if (m_hooks.deadEnd && !m_programFailed) m_hooks.deadEnd(m_state.lastPlace, m_state.lastTarget);
    console::clearWindow();
    model::speakMessage("ZUPRGINC", 1);
    console::speakLine((place ? place->nome : std::string()) + " -- " + m_state.lastTarget);
    model::speakMessage("ZUAPTENT", 0);
    waitForEnter();
}

void Play::runGameProgram(const std::string& file) {
    // The score starts at 0 and is published before the program runs; each target the program
    // plays through the callback goes to playOnePlace, which returns a status string.
    m_state.score = 0;
    publishScore(m_state.score);
    const script::RunResult result =
        script::runScriptWithCallback(file, [this](const std::string& target) { return playOnePlace(target); });
    if (result.code == script::RUN_OK) return;
    // The hook hears of the failure first; then the player hears the file, line and message, and
    // speech finishes before Enter is waited for.
    if (m_hooks.scriptError) m_hooks.scriptError(file, result.line, result.message);
    model::speakMessage("ZUERRPGM", 0);
    console::speakLine(file);
    model::speakMessage("ZU_LINHA", 0);
    console::writeNumberSpoken(result.line);
    console::speakAndWrite(": " + result.message);
    console::write("\r\n");
    console::waitWhileSpeaking();
    waitForEnter();
}

void Play::run() {
    // The script engine is reset before any variable is set for this play.
    script::scriptReset();
    const std::string program = trimmed(game().dadosGerais.script);
    if (program.empty()) {
        loop(1, game().aleatorio);
    } else if (!fileExists(program)) {
        // A program that is named but missing is announced, and the built-in loop plays instead;
        // the game's aleatorio flag decides whether categories are shuffled.
        model::speakMessage("ZUPGMNEX", 0);
        loop(1, game().aleatorio);
    } else {
        runGameProgram(program);
    }
    console::removePicture();
}

// No hooks: play as the player knows it.
void play(model::GameSession& session) { Play(session).run(); }

void chooseAndPlay(model::GameSession& session, const std::string& gamesRoot) {
    if (titleScreen(session, gamesRoot)) play(session);
}

bool titleScreen(model::GameSession& session, const std::string& gamesRoot) {
    console::clearWindow();
    console::setWindowTitle("Ludomar");
    console::setBackColor(1);
    console::write(model::messageText("ZUINIC"));
    console::setBackColor(0);
    console::write("\r\n\r\n");

    // The logo lives in the games root, the chosen game in a folder of its own.
    if (!storage::openGame(session, gamesRoot)) return false;
    const model::TJogo& game = session.jogo;

    console::clearWindow();
    // White is painted in columns 6-66, rows 11-21, and red over columns 8-68, rows 10-20, so
    // white shows only along the left and bottom edges of the red panel.
    console::setTextWindow(6, 11, 66, 21);
    console::setBackColor(15);
    console::clearWindow();
    console::setTextWindow(8, 10, 68, 20);
    console::setForeColor(15);
    console::setBackColor(4);
    console::clearWindow();
    showLogo(gamesRoot);

    const model::TDadosGerais& data = game.dadosGerais;
    const std::string indent(4, ' ');
    console::write("\r\n");
    for (const std::string& line : {data.nomeJogo, data.autor, model::messageText("ZUVERSAO") + data.versao})
        console::write(indent + line + "\r\n\r\n");
    // Written comments stop at nComentarios; the narration further down speaks every non-blank
    // comment slot up to MAX_COMENTARIOS.
    for (int i = 1; i <= std::min(session.nComentarios, model::MAX_COMENTARIOS); ++i)
        console::write(indent + data.comentarios[size_t(i)] + "\r\n");

    if (game.narrando) {
        for (const std::string& line : {data.nomeJogo, data.autor, model::messageText("ZUVERSAO") + data.versao})
            console::speakText(line);
        for (int i = 1; i <= model::MAX_COMENTARIOS; ++i)
            if (!base::trimBlanks(data.comentarios[size_t(i)]).empty()) console::speakText(data.comentarios[size_t(i)]);
    }

    console::setTextWindow(1, 1, 80, 25);
    // The Enter prompt goes on row 24, below the title panel, once the whole screen is the window
    // again.
    console::moveCursor(1, 24);
    model::speakMessage("ZUAPTENT", 0);
    waitForEnter();
    console::removePicture();
    console::setForeColor(15);
    console::setBackColor(0);
    return true;
}

void Play::loop(int start, bool shuffle) {
    PlayState& s = m_state;
    // Categories are rebuilt from nothing on each call, so an earlier loop's table is never
    // extended.
    s.nCategorias = 0;
    s.currentPlace = start;
    s.playing = true;
    s.score = 0;
    publishScore(s.score);
    s.lastPlace = start;
    s.lastTarget.clear();
    buildCategories();
    if (shuffle) shuffleCategories();
    console::clearWindow();

    // Cleared so that only this loop's program failures hold back the deadEnd hook.
    m_programFailed = false;
    while (s.playing && s.currentPlace > 0) {
        const int current = s.currentPlace;
        // currentPlace 0 or -1 ends the loop through the while condition; a number past the game's
        // places ends it here.
        if (current > game().nLugares || current > model::MAX_LUGARES) break;
        const model::TLugar* place = game().lugar(current);
        if (!place) {  // an empty entry: walked over
            ++s.currentPlace;
            continue;
        }
        // The hook can stop play before the entry program runs.
        if (m_hooks.enterPlace && !m_hooks.enterPlace(current)) break;
        s.lastPlace = current;
        setVariable("LUGAR", place->nome);

        // An entry redirect skips this place's scoring and presentation. A failed program returns
        // -1, which ends the loop and leads to the dead-end report.
        int redirected = runPlaceProgram(current, true);
        if (redirected != current) {
            s.currentPlace = redirected;
            continue;
        }

        // Programs change the score through $PONTOS: "10" there plus a place worth 5 gives 15.
        s.score = scoreFromScript() + place->pontuacao;
        publishScore(s.score);

        PlaceResult shown;
        // Esc (27) asks for confirmation; if declined, the place is presented again, and its
        // answer is stored each time.
        for (;;) {
            shown = presentPlace(current);
            shown.answer = trimmed(shown.answer);
            keepAnswer(*place, shown.answer);
            if (shown.key != 27) break;
            if (confirmEnd(m_hooks)) {
                s.playing = false;
                break;
            }
        }
        if (!s.playing) break;

        redirected = runPlaceProgram(current, false);
        if (redirected != current) {
            s.currentPlace = redirected;
            continue;
        }
        // A terminating place ends play. Otherwise play goes on only if nextPlace found a place
        // within the game; running past the last place ends play without a dead-end report.
        if (!place->terminador) {
            nextPlace(shown.answer);
            if (s.currentPlace != -1 && s.currentPlace <= game().nLugares) continue;
        }
        s.playing = false;
    }
    s.playing = false;
    // A failed program has said why; the report still names the place where play stopped and
    // waits for Enter, so the player hears that the game ends there.
    if (s.currentPlace == -1) reportDeadEnd();
    endOfGame();
}

int Play::runPlaceProgram(int place, bool entry) {
    // Four cases: no reference runs "<place name>.pro" from its start, on entry only;
    // "file@label"; "@label" in the game's default program; and a plain "label" in the default
    // program. For example, "saida" in "aventura.jog" runs aventura.pro at label saida.
    const model::TLugar* p = game().lugar(place);
    if (!p) return place;
    const std::string reference = trimmed(entry ? p->scriptEntrada : p->scriptSaida);
    std::string file, label;
    if (reference.empty()) {
        // A program named after the place runs on entering it without being named.
        if (!entry) return place;
        file = trimmed(p->nome) + ".pro";
        if (trimmed(p->nome).empty()) return place;
    } else if (const size_t at = reference.find('@'); at != std::string::npos) {
        file = trimmed(reference.substr(0, at));
        label = trimmed(reference.substr(at + 1));
        if (file.empty()) file = defaultProgramFile(m_session.fileName);
    } else {
        file = defaultProgramFile(m_session.fileName);
        label = reference;
    }
    // A missing program file is no error: play stays on the place.
    if (!fileExists(file)) return place;

    // $LUGAR is kept from before the run so that a change can be detected.
    const std::string before = script::getScriptVariable("LUGAR");
    const script::RunResult result = script::runScriptFile(file, label);
    if (result.code != script::RUN_OK) {
        if (m_hooks.scriptError) m_hooks.scriptError(file, result.line, result.message);
        model::speakMessage("ZUERRSCP", 1);
        console::speakLine(file);
        console::speakLine(result.message);
        console::waitWhileSpeaking();
        m_state.lastPlace = place;
        // Setting m_programFailed keeps reportDeadEnd from also calling the deadEnd hook for this
        // failure.
        m_programFailed = true;
        return -1;
    }
    const std::string after = script::getScriptVariable("LUGAR");
    // Left alone, $LUGAR still names this place; resolving it again could land on another
    // place of the same name, or hand out a place of a category named like it.
    if (after == before) return place;
    // Recorded before resolving, so a -1 can be reported with the text and the place that produced
    // it.
    m_state.lastTarget = after;
    m_state.lastPlace = place;
    return resolveTarget(after);
}

void Play::nextPlace(std::string_view answer) {
    PlayState& s = m_state;
    const model::TLugar* p = game().lugar(s.currentPlace);
    std::string target;
    // A place with no expected answer and no targets simply moves on to the next number.
    if (!p || (p->respostaEsperada.empty() && p->lugarOk.empty() && p->lugarErro.empty())) {
        ++s.currentPlace;
    } else {
        // With expected "|SIM|S|YES|" and answer "s", given "|S|" is found at index 4, after one
        // bar, so k is 1 and target field 1 of lugarOk is used. An empty respostaEsperada gives
        // "||", which only an empty answer matches.
        const std::string given = "|" + upper(base::trimBlanks(answer)) + "|";
        const std::string expected = "|" + substituteOne(upper(p->respostaEsperada)) + "|";
        // An answer holding "|" would match several alternatives at once: typing them all
        // joined would always be right.
        const size_t at = given.find('|', 1) == given.size() - 1 ? expected.find(given) : std::string::npos;
        if (at != std::string::npos) {
            const size_t k = size_t(std::count(expected.begin(), expected.begin() + long(at), '|'));
            // Field k (counting from 0 here) of the targets for the right answers.
            std::string_view fields = p->lugarOk;
            // With fewer target fields than k, fields runs out and the empty target moves on to
            // the next place number.
            for (size_t i = 0; i < k && !fields.empty(); ++i) {
                const size_t bar = fields.find('|');
                fields = bar == std::string_view::npos ? std::string_view() : fields.substr(bar + 1);
            }
            target = substituteOne(fields.substr(0, fields.find('|')));
            if (!base::trimBlanks(target).empty()) s.currentPlace = resolveTarget(target);
            else ++s.currentPlace;
        } else {
            // Blankness is checked before substitution; a lugarErro that substitutes to blank
            // resolves to -1, a dead end.
            target = substituteOne(p->lugarErro);
            if (!base::trimBlanks(p->lugarErro).empty()) s.currentPlace = resolveTarget(target);
            else ++s.currentPlace;
        }
    }
    // $ANTERIOR takes $LUGAR as it stands; $LUGAR then holds the chosen target text, which is
    // empty when play moved on by number.
    setVariable("ANTERIOR", script::getScriptVariable("LUGAR"));
    setVariable("LUGAR", target);
    s.lastTarget = target;
}

int Play::resolveTarget(std::string_view text) {
    text = base::trimBlanks(text);
    // A blank target is a dead end (-1).
    if (text.empty()) return -1;
    std::string_view name = text;
    if (const size_t comma = text.find(','); comma != std::string_view::npos) {
        // "Animais, FIM, 3" reapplies its description each time, then resolves by the name
        // "Animais" alone.
        applyCategoryDescription(m_state, text);
        name = base::trimBlanks(text.substr(0, comma));
    }
    if (model::TCateg* category = findCategory(m_state, name)) {
        // A category whose proximo leads nowhere falls through to a place named like the category.
        if (const int place = nextOfCategory(game(), *category); place > 0) return place;
    }
    return placeNamed(game(), name);
}

void Play::buildCategories() {
    PlayState& s = m_state;
    // Places join their categories in place-number order. total and limite grow together, so
    // limite equals total until a description changes it.
    for (int n = 1; n <= std::min(game().nLugares, model::MAX_LUGARES); ++n) {
        const model::TLugar* p = game().lugar(n);
        if (!p) continue;
        const std::string name = upper(base::trimBlanks(p->categoria));
        if (name.empty()) continue;
        if (model::TCateg* category = findCategory(s, name)) {
            // Places past MAX_LUGARES_CATEGORIA are left out silently.
            if (category->total >= model::MAX_LUGARES_CATEGORIA) continue;
            ++category->total;
            ++category->limite;
            category->lugares[size_t(category->total)] = n;
        } else if (s.nCategorias < model::MAX_CATEGORIAS) {
            model::TCateg& fresh = s.categorias[size_t(++s.nCategorias)];
            // Slots are reused from an earlier loop, so the visit count and targets are cleared.
            fresh = model::TCateg{};
            fresh.nome = name;
            fresh.total = fresh.limite = 1;
            fresh.lugares[1] = n;
        } else {
            console::speakAndWrite(name);
            model::speakMessage("ZUCATEXC", 1);
            waitForEnter();
        }
    }
}

void Play::shuffleCategories() {
    // Reseeded from the clock, so each play orders categories differently.
    base::reseedRandomFromClock();
    for (int i = 1; i <= m_state.nCategorias; ++i) {
        model::TCateg& category = m_state.categorias[size_t(i)];
        for (int n = category.total; n >= 1; --n) {
            const auto r = size_t(base::randomBelow(n));
            // From the end down, slot n swaps with slot r + 1, moving the draw into the list's
            // 1-based slots, Fisher–Yates style.
            std::swap(category.lugares[r + 1], category.lugares[size_t(n)]);
        }
    }
}

void Play::endOfGame() {
    // Any picture is removed before the end message, so the message stands alone.
    console::removePicture();
    console::clearWindow();
    model::speakMessage("ZUFIMJOG", 2);
    model::speakMessage("ZUAPTENT", 0);
    waitForEnter();
}

std::string Play::playOnePlace(const std::string& target) {
    PlayState& s = m_state;
    std::string status = "$OK$";
    std::string answer;
    s.lastTarget = target;
    // Resolved once: resolving it again would hand out one more place of a category.
    const int place = resolveTarget(target);
    const model::TLugar* p = game().lugar(place);
    // A failed resolution (-1), a number past the places or an empty entry gives $ERRO$, and the
    // answer stays empty.
    if (place < 1 || place > game().nLugares || !p) {
        status = "$ERRO$";
    } else if (m_hooks.enterPlace && !m_hooks.enterPlace(place)) {
        status = "$FIM$";
    } else {
        setVariable("LUGAR", target);
        s.score += p->pontuacao;
        const PlaceResult shown = presentPlace(place);
        answer = trimmed(shown.answer);
        if (shown.key == 27) {
            status = "$ESC$";
        } else if (p->terminador) {
            status = "$FIM$";
        } else {
            // nextPlace reads currentPlace, so it is set first; nextPlace then leaves in
            // lastTarget the target the answer chose.
            s.currentPlace = place;
            nextPlace(answer);
        }
        keepAnswer(*p, answer);
    }
    setVariable("RESPOSTA", answer);
    // After a normal answer, $LUGAR names the target the place's answer leads to; after Esc, the
    // end or an error, it names the target that was asked for.
    setVariable("LUGAR", s.lastTarget);
    publishScore(s.score);
    setVariable("STATUS", status);
    return status;
}

}  // namespace player
