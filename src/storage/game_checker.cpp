#include "storage/game_checker.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "base/paths.h"
#include "base/text.h"

namespace storage {

using base::cp1252;
using model::TJogo;
using model::TLugar;
using model::TSlide;

namespace {

std::string notInFolder() { return cp1252(" não existe na pasta do jogo."); }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string upper(std::string_view text) { return base::upperCaseText(text); }
std::string trimmed(std::string_view text) { return std::string(base::trimBlanks(text)); }

std::vector<std::string> splitBars(std::string_view text) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t bar = text.find('|', start);
        fields.emplace_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) return fields;
        start = bar + 1;
    }
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A field naming a file or a target may hold a variable reference, known only in play.
bool hasVariable(std::string_view text) { return text.find('$') != std::string_view::npos; }

std::string where(const TLugar& place, int number) {
    return cp1252("Lugar ") + std::to_string(number) + " (" + place.nome + ")";
}

class Checker {
public:
    Checker(const TJogo& game, const std::string& folder, const std::string& gameFile)
        : m_game(game), m_folder(folder), m_gameFile(gameFile) {}

    std::vector<std::string> run() {
        buildCategories();
        checkFiles();
        checkPrograms();
        checkTargets();
        checkReach();
        return std::move(m_findings);
    }

private:
    const TJogo& m_game;
    std::string m_folder;
    std::string m_gameFile;
    std::vector<std::string> m_findings;
    // Category name (trimmed, upper case) → its places in game order, at most 20 categories
    // as play builds them.
    std::map<std::string, std::vector<int>> m_categories;
    // Next targets a category may lead on to once used up: "FIM" and any a description gives.
    std::map<std::string, std::set<std::string>> m_categoryNext;
    std::set<int> m_reached;
    bool m_dynamicTargets = false;

    int lastPlace() const { return std::min(m_game.nLugares, model::MAX_LUGARES); }

    // The system path of a name (code page 1252, either separator) in the game folder as it
    // exists on disk, or empty when there is no such file.
    std::string findFile(std::string_view name) const {
        std::string inFolder = m_folder.empty() ? std::string(name)
                                               : base::fromSystemPath(m_folder) + "/" + std::string(name);
        std::string path = base::resolveExisting(inFolder);
        return base::fileExists(path) && !base::directoryExists(path) ? path : std::string();
    }

    void checkFile(const std::string& place, std::string_view what, std::string_view name) {
        std::string n = trimmed(name);
        if (n.empty() || hasVariable(n)) return;
        if (findFile(n).empty())
            m_findings.push_back(place + ": " + cp1252(what) + " " + quoted(n) + notInFolder());
    }

    void checkFiles() {
        checkFile(cp1252("Jogo"), "o fundo", m_game.fundo);
        for (int p = 1; p <= lastPlace(); ++p) {
            const TLugar* place = m_game.lugar(p);
            if (!place) continue;
            std::string at = where(*place, p);
            checkFile(at, "a mídia", place->midia);
            checkFile(at, "o fundo", place->fundo);
            checkFile(at, "a imagem A", place->imagemA);
            checkFile(at, "a imagem B", place->imagemB);
            for (int s = 1; s <= std::min(place->nSlides, model::MAX_SLIDES); ++s) {
                const TSlide* slide = place->slide(s);
                if (!slide) continue;
                std::string atSlide = at + ", slide " + std::to_string(s);
                checkFile(atSlide, "a figura", slide->figura);
                for (const std::string& media : splitBars(slide->midia)) checkFile(atSlide, "a mídia", media);
            }
        }
    }

    // The game's program file: the game file name without its last four characters, ".pro".
    std::string defaultProgram() const {
        std::string base = m_gameFile.size() >= 4 ? m_gameFile.substr(0, m_gameFile.size() - 4) : std::string();
        return base + ".pro";
    }

    // A label line, trimmed, upper-cased and with one blank added, begins with "@", the
    // label and a blank.
    static bool hasLabel(const std::string& programText, std::string label) {
        label = upper(trimmed(label));
        if (label.starts_with('@')) label.erase(0, 1);
        const std::string wanted = "@" + label + " ";
        for (const std::string& line : splitLines(programText))
            if ((upper(trimmed(line)) + " ").starts_with(wanted)) return true;
        return false;
    }

    void checkProgramReference(const std::string& at, std::string_view what, const std::string& reference) {
        std::string ref = trimmed(reference);
        if (ref.empty() || hasVariable(ref)) return;
        std::string file = defaultProgram();
        std::string label = ref;
        if (size_t at_ = ref.find('@'); at_ != std::string::npos) {
            if (std::string named = trimmed(ref.substr(0, at_)); !named.empty()) file = named;
            label = ref.substr(at_ + 1);
        }
        const std::string head = at + ", " + cp1252(what) + " " + quoted(ref) + ": ";
        std::string path = findFile(file);
        if (path.empty()) {
            m_findings.push_back(head + cp1252("o arquivo ") + quoted(file) + notInFolder());
            return;
        }
        if (trimmed(label).empty()) return;  // runs from the start of the file
        auto text = base::readFileBytes(path);
        if (!text) {
            m_findings.push_back(head + cp1252("não foi possível ler o arquivo ") + quoted(file) + ".");
        } else if (!hasLabel(*text, label)) {
            std::string shown = upper(trimmed(label));
            if (!shown.starts_with('@')) shown.insert(0, "@");
            m_findings.push_back(head + cp1252("o rótulo ") + shown + cp1252(" não existe em ") + quoted(file) +
                                 ".");
        }
    }

    void checkPrograms() {
        if (std::string script = trimmed(m_game.dadosGerais.script); !script.empty() && !hasVariable(script) &&
                                                                    findFile(script).empty())
            m_findings.push_back(cp1252("Jogo: o programa do jogo ") + quoted(script) + notInFolder());
        for (int p = 1; p <= lastPlace(); ++p) {
            const TLugar* place = m_game.lugar(p);
            if (!place) continue;
            checkProgramReference(where(*place, p), "programa de entrada", place->scriptEntrada);
            checkProgramReference(where(*place, p), "programa de saída", place->scriptSaida);
        }
    }

    void buildCategories() {
        for (int p = 1; p <= lastPlace(); ++p) {
            const TLugar* place = m_game.lugar(p);
            if (!place) continue;
            std::string name = upper(trimmed(place->categoria));
            if (name.empty()) continue;
            if (!m_categories.contains(name) && m_categories.size() >= size_t(model::MAX_CATEGORIAS)) continue;
            m_categories[name].push_back(p);
            m_categoryNext[name].insert("FIM");
        }
    }

    // The next target of a category description, from what follows its first comma: up to a
    // second comma (upper-cased, blanks before that comma kept), or all of it; blanks on the
    // left dropped.
    static std::string nextOfDescription(std::string_view rest) {
        size_t first = rest.find_first_not_of(" \t");
        rest = first == std::string_view::npos ? std::string_view() : rest.substr(first);
        size_t second = rest.find(',');
        return second == std::string_view::npos ? std::string(rest) : upper(rest.substr(0, second));
    }

    // The first place, in number order, with this name (compared in upper case), or 0.
    int placeNamed(std::string_view name) const {
        const std::string wanted = upper(name);
        for (int p = 1; p <= lastPlace(); ++p)
            if (const TLugar* place = m_game.lugar(p); place && upper(place->nome) == wanted) return p;
        return 0;
    }

    // Resolves a target as play does, marking what it can reach; returns a finding's text
    // (after "o destino X ") when it names nothing, else empty.
    std::string resolve(const std::string& target, std::set<int>& reach) {
        if (hasVariable(target)) {
            m_dynamicTargets = true;
            return {};
        }
        std::string name = target;
        std::optional<std::string> next;
        if (size_t comma = target.find(','); comma != std::string::npos) {
            name = trimmed(target.substr(0, comma));
            next = nextOfDescription(target.substr(comma + 1));
        }
        auto category = m_categories.find(upper(name));
        if (category != m_categories.end()) {
            for (int p : category->second) reach.insert(p);
            std::set<std::string> nexts = m_categoryNext[category->first];
            if (next) nexts.insert(*next);
            for (const std::string& n : nexts)
                if (int p = placeNamed(n)) reach.insert(p);
            if (next && !hasVariable(*next) && !placeNamed(*next))
                return cp1252("leva a categoria ") + category->first + cp1252(", quando acabar, a ") + quoted(*next) +
                       cp1252(", que não é lugar.");
            return {};
        }
        if (int p = placeNamed(name)) {
            reach.insert(p);
            if (next) return cp1252("descreve a categoria ") + quoted(name) + cp1252(", que não existe.");
            return {};
        }
        return cp1252("não é lugar nem categoria.");
    }

    // The first place from `from` on, as play walks over empty entries of the table; 0 when
    // there is none before the end.
    int nextExisting(int from) const {
        for (int n = std::max(from, 1); n <= lastPlace(); ++n)
            if (m_game.lugar(n)) return n;
        return 0;
    }

    // The places play can go to from place p, by its targets or by number order.
    std::set<int> successors(int p, bool report) {
        std::set<int> next;
        const TLugar& place = *m_game.lugar(p);
        if (place.terminador) return next;
        auto numberOrder = [&] {
            if (const int n = nextExisting(p + 1)) next.insert(n);
        };
        if (place.respostaEsperada.empty() && place.lugarOk.empty() && place.lugarErro.empty()) {
            numberOrder();
            return next;
        }
        const size_t alternatives = splitBars(place.respostaEsperada).size();
        std::vector<std::string> fields;
        if (!place.lugarOk.empty()) fields = splitBars(place.lugarOk);
        for (size_t k = 0; k < std::max(alternatives, fields.size()); ++k) {
            if (k >= fields.size() || fields[k].empty()) {
                if (k < alternatives) numberOrder();
                continue;
            }
            std::string problem = resolve(fields[k], next);
            if (report && !problem.empty())
                m_findings.push_back(where(place, p) + cp1252(", destino da resposta certa ") + std::to_string(k + 1) +
                                    ": " + cp1252("o destino ") + quoted(fields[k]) + " " + problem);
        }
        if (place.lugarErro.empty()) {
            numberOrder();
        } else {
            std::string problem = resolve(place.lugarErro, next);
            if (report && !problem.empty())
                m_findings.push_back(where(place, p) + cp1252(", destino da resposta errada: o destino ") +
                                    quoted(place.lugarErro) + " " + problem);
        }
        return next;
    }

    void checkTargets() {
        // Descriptions change a category's next target for the rest of play: gather them first.
        for (int p = 1; p <= lastPlace(); ++p) {
            const TLugar* place = m_game.lugar(p);
            if (!place) continue;
            std::vector<std::string> targets = splitBars(place->lugarOk);
            targets.push_back(place->lugarErro);
            for (const std::string& target : targets) {
                size_t comma = target.find(',');
                if (comma == std::string::npos || hasVariable(target)) continue;
                std::string name = upper(trimmed(target.substr(0, comma)));
                if (!m_categories.contains(name)) continue;
                m_categoryNext[name].insert(nextOfDescription(target.substr(comma + 1)));
            }
        }
        for (int p = 1; p <= lastPlace(); ++p)
            if (m_game.lugar(p)) successors(p, true);
    }

    // Text of every program file in the game folder, upper-cased: a program that sets $LUGAR
    // to a place's name sends play there.
    std::string programTexts() const {
        std::string all;
        for (const std::string& entry : base::listDirectory(m_folder.empty() ? "." : m_folder)) {
            if (upper(entry).ends_with(".PRO"))
                if (auto text = base::readFileBytes(base::joinPath(m_folder, entry))) all += upper(*text) + "\n";
        }
        return all;
    }

    void checkReach() {
        // A game program plays places in its own order; variable targets may go anywhere.
        if (!trimmed(m_game.dadosGerais.script).empty() || m_dynamicTargets) return;
        std::vector<int> pending;
        auto visit = [&](int p) {
            if (p >= 1 && p <= lastPlace() && m_game.lugar(p) && m_reached.insert(p).second) pending.push_back(p);
        };
        visit(nextExisting(1));
        const std::string programs = programTexts();
        for (int p = 1; p <= lastPlace(); ++p)
            if (const TLugar* place = m_game.lugar(p);
                place && !trimmed(place->nome).empty() &&
                programs.find(upper(trimmed(place->nome))) != std::string::npos)
                visit(p);
        while (!pending.empty()) {
            int p = pending.back();
            pending.pop_back();
            for (int n : successors(p, false)) visit(n);
        }
        for (int p = 1; p <= lastPlace(); ++p)
            if (const TLugar* place = m_game.lugar(p); place && !m_reached.contains(p))
                m_findings.push_back(where(*place, p) +
                                    cp1252(": nenhum destino, categoria ou ordem dos lugares leva a este lugar."));
    }
};

}  // namespace

std::string describeLoadError(const LoadError& error) {
    if (error.line <= 0) return cp1252("O jogo não pôde ser lido: ") + error.reason + ".";
    return cp1252("Erro ao carregar o jogo na linha ") + std::to_string(error.line) + ": " + quoted(error.content) +
           (error.reason.empty() ? std::string() : " (" + error.reason + ")") + ".";
}

std::vector<std::string> checkGame(const TJogo& game, const std::string& gameFolder, const std::string& gameFile) {
    return Checker(game, gameFolder, gameFile).run();
}

}  // namespace storage
