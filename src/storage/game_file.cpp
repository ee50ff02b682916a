#include "storage/game_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "console/console.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "model/messages.h"

namespace storage {

using model::TDadosGerais;
using model::TJogo;
using model::TLugar;
using model::TSlide;

namespace {

// --- reading -----------------------------------------------------------------------------

// Decimal integer with an optional sign and blanks around it; nothing else, and no overflow
// (a wrapped "4294967297" must not pass for 1).
std::optional<int> parseInteger(std::string_view text) {
    text = base::trimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool firstUpperIs(std::string_view value, char c) {
    return !value.empty() && base::upperCaseByte(static_cast<unsigned char>(value.front())) == static_cast<unsigned char>(c);
}

// Walks the text line by line, counting every physical line (LF or CR LF ends) for the
// error report.
struct Reader {
    std::string_view text;
    size_t position = 0;
    int lineNumber = 0;     // of the last physical line taken
    std::string current;    // the line being handled, en dashes replaced
    int currentNumber = 0;  // its 1-based number

    // The next line that is neither blank nor a comment; false at end of file.
    bool advance() {
        while (position < text.size()) {
            size_t end = text.find('\n', position);
            if (end == std::string_view::npos) end = text.size();
            std::string_view raw = text.substr(position, end - position);
            position = end + 1;
            ++lineNumber;
            if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
            if (raw.empty() || raw.front() == ';' || base::trimBlanks(raw).empty()) continue;
            current.assign(raw);
            for (char& c : current)
                if (static_cast<unsigned char>(c) == 150) c = '-';
            currentNumber = lineNumber;
            return true;
        }
        return false;
    }
    LoadError error(std::string reason) const { return {currentNumber, current, std::move(reason), false}; }
};

struct KeyValue {
    std::string key;  // normalised: upper-case, trimmed, accents folded
    std::string_view value;
    bool hasEquals = false;
};

KeyValue splitKeyValue(std::string_view line) {
    KeyValue kv;
    const size_t eq = line.find('=');
    std::string_view key = eq == std::string_view::npos ? line : line.substr(0, eq);
    // foldUpper already treats both cases of every letter alike.
    kv.key = base::foldUpper(base::trimBlanks(key));
    if (eq != std::string_view::npos) {
        kv.hasEquals = true;
        kv.value = line.substr(eq + 1).substr(0, kMaxValueLength);
    }
    return kv;
}

// What a section does with one key; false when the value is refused (a bad number).
using KeyHandler = std::function<bool(std::string_view value)>;
using KeyTable = std::unordered_map<std::string, KeyHandler>;

enum class SectionEnd { EndOfFile, NextHeader, Failed };

// Reads key lines until end of file or a line whose key begins with "[", which is left in
// `r.current` for the header dispatch. `digitLines` takes keys beginning with a digit.
SectionEnd readSection(Reader& r, const KeyTable& keys, LoadError& error,
                       const std::function<void(std::string_view)>& digitLines = {}) {
    while (r.advance()) {
        KeyValue kv = splitKeyValue(r.current);
        if (!kv.key.empty() && kv.key.front() == '[') return SectionEnd::NextHeader;
        if (!kv.hasEquals) {
            error = r.error("linha sem \"=\"");
            return SectionEnd::Failed;
        }
        if (kv.key.empty()) {
            error = r.error("chave vazia");
            return SectionEnd::Failed;
        }
        if (digitLines && kv.key.front() >= '0' && kv.key.front() <= '9') {
            digitLines(kv.value);
            continue;
        }
        auto it = keys.find(kv.key);
        if (it == keys.end()) {
            error = r.error("chave desconhecida: " + kv.key);
            return SectionEnd::Failed;
        }
        if (!it->second(kv.value)) {
            error = r.error("n\xFAmero inv\xE1lido");
            return SectionEnd::Failed;
        }
    }
    return SectionEnd::EndOfFile;
}

KeyHandler text(std::string& field) {
    return [&field](std::string_view v) { field.assign(v); return true; };
}
KeyHandler number(int& field, int low, int high) {
    return [&field, low, high](std::string_view v) {
        auto n = parseInteger(v);
        if (!n || *n < low || *n > high) return false;
        field = *n;
        return true;
    };
}

void readFont(std::string_view value, model::TFonteLetras& font) {
    font.tamanho = 20;
    const size_t first = value.find(',');
    font.nome.assign(value.substr(0, first));
    std::string_view bold;
    if (first != std::string_view::npos) {
        std::string_view rest = value.substr(first + 1);
        const size_t second = rest.find(',');
        if (second == std::string_view::npos) {
            bold = rest;
        } else {
            if (auto size = parseInteger(rest.substr(0, second))) font.tamanho = *size;
            bold = rest.substr(second + 1);
        }
    }
    font.negrito = !bold.empty() && !firstUpperIs(bold, '0') && !firstUpperIs(bold, 'N');
}

KeyTable generalKeys(TDadosGerais& d) {
    return {{"NOME DO JOGO", text(d.nomeJogo)},
            {"AUTOR", text(d.autor)},
            {"DATA DE CRIACAO", text(d.dataCriacao)},
            {"VERSAO", text(d.versao)},
            {"DATA DA VERSAO", text(d.dataVersao)},
            {"SCRIPT", text(d.script)},
            {"COMENTARIOS", text(d.comentarios[1])},
            {"COMENTARIOS2", text(d.comentarios[2])},
            {"COMENTARIOS3", text(d.comentarios[3])},
            {"COMENTARIOS4", text(d.comentarios[4])},
            {"COMENTARIOS5", text(d.comentarios[5])}};
}

KeyTable modelKeys(TJogo& g) {
    return {{"LUGARES", number(g.nLugares, 0, model::MAX_LUGARES)},
            {"FUNDO", text(g.fundo)},
            {"FONTE DO TEXTO", [&g](std::string_view v) { readFont(v, g.fonte); return true; }},
            {"COR DO FUNDO", text(g.corFundo)},
            {"COR DA LETRA", text(g.corLetra)},
            {"NARRANDO", [&g](std::string_view v) { g.narrando = !firstUpperIs(v, 'N'); return true; }},
            {"ALEATORIO", [&g](std::string_view v) { g.aleatorio = !firstUpperIs(v, 'N'); return true; }}};
}

KeyTable placeKeys(TLugar& p) {
    return {{"NOME", text(p.nome)},
            {"NUMERO DE SLIDES", number(p.nSlides, 0, model::MAX_SLIDES)},
            {"CATEGORIA", text(p.categoria)},
            {"RESPOSTA ESPERADA", text(p.respostaEsperada)},
            {"MEMORIA DA RESPOSTA", text(p.memoriaResposta)},
            {"LUGAR OK", text(p.lugarOk)},
            {"LUGAR ERRO", text(p.lugarErro)},
            {"PONTUACAO", [&p](std::string_view v) { p.pontuacao = parseInteger(v).value_or(0); return true; }},
            {"TERMINADOR", [&p](std::string_view v) { p.terminador = firstUpperIs(v, 'S'); return true; }},
            {"MIDIA", text(p.midia)},
            {"COR DO FUNDO", text(p.corFundo)},
            {"COR DA LETRA", text(p.corLetra)},
            {"FUNDO", text(p.fundo)},
            {"IMAGEMA", text(p.imagemA)},
            {"IMAGEMB", text(p.imagemB)},
            {"SCRIPT ENTRADA", text(p.scriptEntrada)},
            {"SCRIPT SAIDA", text(p.scriptSaida)},
            // Old editors wrote a description that nothing ever used.
            {"DESCRICAO", [](std::string_view) { return true; }}};
}

KeyTable slideKeys(TSlide& s) {
    return {{"TITULO", text(s.titulo)},
            {"POSICAO FIGURA", text(s.posicaoFigura)},
            {"FIGURA", text(s.figura)},
            {"MIDIA", text(s.midia)},
            {"ESPERA MIDIA",
             [&s](std::string_view v) { s.esperaMidia = !v.empty() && (v.front() == 'S' || v.front() == '1'); return true; }},
            {"EFEITO", text(s.efeito)},
            {"AUTO AVANCA", text(s.autoAvanca)},
            {"FALA TEXTO", text(s.falaTexto)},
            {"POSICAO TEXTO", text(s.posicaoTexto)}};
}

// "[LUGAR n]" → n; "[SLIDE p s]" → p, s. The numbers' ranges are checked by the caller.
std::optional<std::vector<int>> headerNumbers(std::string_view upper, std::string_view prefix, size_t count) {
    if (!upper.starts_with(prefix) || !upper.ends_with("]")) return std::nullopt;
    std::string_view inner = upper.substr(prefix.size(), upper.size() - prefix.size() - 1);
    std::vector<int> numbers;
    while (true) {
        inner = base::trimBlanks(inner);
        if (inner.empty()) break;
        size_t end = inner.find_first_of(" \t");
        if (end == std::string_view::npos) end = inner.size();
        auto n = parseInteger(inner.substr(0, end));
        if (!n) return std::nullopt;
        numbers.push_back(*n);
        inner.remove_prefix(end);
    }
    if (numbers.size() != count) return std::nullopt;
    return numbers;
}

base::Expected<void, LoadError> parseGameText(std::string_view text, TJogo& game);

}  // namespace

base::Expected<void, LoadError> readGameFile(const std::string& systemPath, TJogo& game) {
    struct stat st{};
    if (::stat(systemPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kMaxGameFileBytes)
        return base::unexpected(LoadError{0, {}, "arquivo grande demais", false});
    auto bytes = base::readFileBytes(systemPath);
    if (!bytes) return base::unexpected(LoadError{0, {}, "n\xE3o foi poss\xEDvel abrir o arquivo", false});
    if (bytes->size() > static_cast<size_t>(kMaxGameFileBytes))
        return base::unexpected(LoadError{0, {}, "arquivo grande demais", false});
    const std::string text = base::decodeText(*bytes).text;
    // Big games are read within a few times their size: the raw bytes go before the records come.
    std::string().swap(*bytes);
    return parseGameText(text, game);
}

base::Expected<void, LoadError> readGameText(std::string_view bytes, TJogo& game) {
    if (bytes.size() > static_cast<size_t>(kMaxGameFileBytes))
        return base::unexpected(LoadError{0, {}, "arquivo grande demais", false});
    return parseGameText(base::decodeText(bytes).text, game);
}

namespace {

base::Expected<void, LoadError> parseGameText(std::string_view text, TJogo& game) {
    Reader r;
    r.text = text;
    LoadError error;
    bool haveLine = r.advance();
    while (haveLine) {
        const std::string upper = base::upperCaseText(r.current);
        SectionEnd end;
        if (upper == "[DADOS GERAIS]") {
            model::resetGeneralData(game);
            end = readSection(r, generalKeys(game.dadosGerais), error);
            model::nComentarios() = model::countComments(game.dadosGerais);
        } else if (upper == "[MODELO]") {
            model::resetModel(game);
            end = readSection(r, modelKeys(game), error);
        } else if (upper.starts_with("[LUGAR ")) {
            auto n = headerNumbers(upper, "[LUGAR ", 1);
            if (!n || (*n)[0] < 1 || (*n)[0] > model::MAX_LUGARES)
                return base::unexpected(r.error("cabe\xE7" "alho de lugar inv\xE1lido"));
            const int number = (*n)[0];
            auto place = model::newPlace();
            end = readSection(r, placeKeys(*place), error);
            if (end == SectionEnd::Failed) return base::unexpected(error);
            game.lugares[number] = std::move(place);
            if (game.nLugares < number) game.nLugares = number;
        } else if (upper.starts_with("[SLIDE ")) {
            auto n = headerNumbers(upper, "[SLIDE ", 2);
            if (!n || (*n)[0] < 1 || (*n)[0] > model::MAX_LUGARES || (*n)[1] < 1 || (*n)[1] > model::MAX_SLIDES)
                return base::unexpected(r.error("cabe\xE7" "alho de slide inv\xE1lido"));
            LoadError header = r.error("lugar do slide inexistente");
            header.missingPlace = true;
            auto slide = model::newSlide();
            end = readSection(r, slideKeys(*slide), error,
                              [&slide](std::string_view line) { slide->linhas.emplace_back(line); });
            if (end == SectionEnd::Failed) return base::unexpected(error);
            TLugar* place = game.lugar((*n)[0]);
            if (!place) return base::unexpected(header);
            place->slides[(*n)[1]] = std::move(slide);
        } else {
            return base::unexpected(r.error("linha fora de uma se\xE7\xE3o"));
        }
        if (end == SectionEnd::Failed) return base::unexpected(error);
        haveLine = end == SectionEnd::NextHeader;
    }
    return {};
}

}  // namespace

// --- writing -----------------------------------------------------------------------------

namespace {

class Writer {
public:
    void line(std::string_view key, std::string_view value) {
        m_out.append(key).append("=").append(value).append("\r\n");
    }
    void lineIf(std::string_view key, std::string_view value) {
        if (!value.empty()) line(key, value);
    }
    void header(std::string_view text) { m_out.append(text).append("\r\n"); }
    void blank() { m_out.append("\r\n"); }
    std::string take() { return std::move(m_out); }

private:
    std::string m_out;
};

void writePlace(Writer& w, int number, const TLugar& p) {
    w.blank();
    w.header("[LUGAR " + std::to_string(number) + "]");
    w.line("NOME", p.nome);
    w.line("N\xDAMERO DE SLIDES", std::to_string(p.nSlides));
    w.lineIf("CATEGORIA", p.categoria);
    w.lineIf("RESPOSTA ESPERADA", p.respostaEsperada);
    w.lineIf("MEM\xD3RIA DA RESPOSTA", p.memoriaResposta);
    w.lineIf("LUGAR OK", p.lugarOk);
    w.lineIf("LUGAR ERRO", p.lugarErro);
    if (p.pontuacao != 0) w.line("PONTUA\xC7\xC3O", std::to_string(p.pontuacao));
    if (p.terminador) w.line("TERMINADOR", "SIM");
    w.lineIf("M\xCD" "DIA", p.midia);
    w.lineIf("COR DO FUNDO", p.corFundo);
    w.lineIf("COR DA LETRA", p.corLetra);
    w.lineIf("FUNDO", p.fundo);
    w.lineIf("IMAGEMA", p.imagemA);
    w.lineIf("IMAGEMB", p.imagemB);
    w.lineIf("SCRIPT ENTRADA", p.scriptEntrada);
    w.lineIf("SCRIPT SA\xCD" "DA", p.scriptSaida);
}

void writeSlide(Writer& w, int place, int number, const TSlide& s) {
    w.blank();
    w.header("[SLIDE " + std::to_string(place) + " " + std::to_string(number) + "]");
    w.line("T\xCDTULO", s.titulo);
    w.lineIf("POSI\xC7\xC3O FIGURA", s.posicaoFigura);
    w.lineIf("FIGURA", s.figura);
    w.lineIf("M\xCD" "DIA", s.midia);
    w.line("ESPERA M\xCD" "DIA", model::yesNoText(s.esperaMidia));
    w.lineIf("EFEITO", s.efeito);
    w.lineIf("AUTO AVAN\xC7" "A", s.autoAvanca);
    w.lineIf("FALA TEXTO", s.falaTexto);
    w.lineIf("POSI\xC7\xC3O TEXTO", s.posicaoTexto);
    for (size_t i = 0; i < s.linhas.size(); ++i) w.line(std::to_string(i), s.linhas[i]);
}

bool g_failNextWrite = false;

}  // namespace

std::string writeGameText(const TJogo& game) {
    Writer w;
    const TDadosGerais& d = game.dadosGerais;
    w.header("[DADOS GERAIS]");
    w.line("NOME DO JOGO", d.nomeJogo);
    w.line("AUTOR", d.autor);
    w.line("DATA DE CRIA\xC7\xC3O", d.dataCriacao);
    w.line("VERS\xC3O", d.versao);
    w.line("DATA DA VERS\xC3O", d.dataVersao);
    w.lineIf("SCRIPT", d.script);
    w.lineIf("COMENT\xC1RIOS", d.comentarios[1]);
    if (model::countComments(d) > 1)
        for (int i = 2; i <= model::MAX_COMENTARIOS; ++i)
            w.line("COMENT\xC1RIOS" + std::to_string(i), d.comentarios[i]);

    w.blank();
    w.header("[MODELO]");
    w.line("LUGARES", std::to_string(game.nLugares));
    w.lineIf("FUNDO", game.fundo);
    w.line("FONTE DO TEXTO", game.fonte.nome + "," + std::to_string(game.fonte.tamanho) + "," +
                                 model::yesNoText(game.fonte.negrito));
    w.lineIf("COR DO FUNDO", game.corFundo);
    w.lineIf("COR DA LETRA", game.corLetra);
    w.line("NARRANDO", model::yesNoText(game.narrando));
    if (game.aleatorio) w.line("ALEAT\xD3RIO", "SIM");

    // The table is walked only within its bounds, whatever nLugares and nSlides say.
    const int places = std::min(game.nLugares, model::MAX_LUGARES);
    for (int n = 1; n <= places; ++n) {
        const TLugar* p = game.lugar(n);
        if (!p) continue;
        writePlace(w, n, *p);
        const int slides = std::min(p->nSlides, model::MAX_SLIDES);
        for (int s = 1; s <= slides; ++s)
            if (const TSlide* slide = p->slide(s)) writeSlide(w, n, s, *slide);
    }
    return w.take();
}

void failNextWriteForTesting() { g_failNextWrite = true; }

std::error_code writeFileAtomically(const std::string& systemPath, const std::string& bytes) {
    const std::string folder = base::parentPath(systemPath);
    std::string temp = base::joinPath(folder.empty() ? "." : folder, "." + base::fileName(systemPath) + ".XXXXXX");
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return {errno, std::generic_category()};
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::error_code(err, std::generic_category());
    };
    // Keep the permissions the old file had; a new file gets the usual ones.
    struct stat st{};
    const mode_t mode = ::stat(systemPath.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);

    size_t limit = bytes.size();
    if (g_failNextWrite) {
        g_failNextWrite = false;
        limit = bytes.size() / 2;
    }
    size_t done = 0;
    while (done < limit) {
        const ssize_t n = ::write(fd, bytes.data() + done, limit - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    if (done < bytes.size()) return fail(ENOSPC);
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return {err, std::generic_category()};
    }
    if (::rename(temp.c_str(), systemPath.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return {err, std::generic_category()};
    }
    return {};
}

std::string& gameFileName() {
    static std::string name;
    return name;
}

// --- the user's operations ---------------------------------------------------------------

namespace {

void reportLoadError(const LoadError& e) {
    if (e.missingPlace) model::speakMessage("ZULSLINV", 1);
    model::speakMessage("ZUERRARQ", 1);
    if (e.line <= 0) return;
    model::speakMessage("ZULINHA", 0);
    console::writeNumberSpoken(e.line);
    console::write("\r\n");
    console::waitWhileSpeaking();
    model::speakMessage("ZUCONTEU", 1);
    console::speakLine(e.content);
    console::waitWhileSpeaking();
    console::flushKeys();
    model::speakMessage("ZUAPTENT", 1);
    while (console::readChar() != 13) {
    }
}

}  // namespace

bool loadGame(const std::string& name) {
    if (auto r = readGameFile(base::resolveExisting(name), model::jogo()); !r) {
        reportLoadError(r.error());
        return false;
    }
    return true;
}

bool saveGame() {
    const std::string path = base::resolveExisting(gameFileName());
    if (writeFileAtomically(path, writeGameText(model::jogo()))) {
        model::speakMessage("ZUERRCRI", 1);
        console::pauseMs(1000);
        return false;
    }
    model::speakMessage("ZUARQOK", 1);
    console::pauseMs(1000);
    return true;
}

bool saveGameAs() {
    model::speakMessage("ZUNOMNOV", 1);
    const std::string name(base::trimBlanks(console::readLine()));
    if (name.empty()) {
        model::speakMessage("ZUDESIST", 1);
        return false;
    }
    gameFileName() = name;
    if (name.size() < 4 || base::upperCaseText(name.substr(name.size() - 4)) != ".JOG") gameFileName() += ".jog";
    return saveGame();
}

}  // namespace storage
