#include "storage/game_file.h"

#include <cerrno>
#include <charconv>
#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "console/console.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "model/messages.h"
#include "platform/files.h"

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

// Walks the text line by line, counting every physical line (LF, CR LF or a lone CR ends
// one) for the error report. The text is either all in `buffer` or read from `fd` a block at
// a time, so that a big game never sits whole in memory beside its records. The view
// `current` lasts until the next advance().
struct Reader {
    static constexpr size_t kBlockBytes = 256 * 1024;
    // What the line scan stops to look at: one table look-up a byte.
    static constexpr unsigned char kLineEnd = 1, kEnDash = 2;
    static constexpr std::array<unsigned char, 256> kNotes = [] {
        std::array<unsigned char, 256> notes{};
        notes['\n'] = notes['\r'] = kLineEnd;
        notes[0x96] = kEnDash;
        return notes;
    }();

    std::string buffer;
    size_t position = 0;
    int fd = -1;             // read on when a line runs past the end of `buffer`
    bool readFailed = false;
    int64_t bytesRead = 0;
    int lineNumber = 0;          // of the last physical line taken
    std::string_view current;    // the line being handled, en dashes made plain dashes
    int currentNumber = 0;       // its 1-based number

    // The next line that is neither blank nor a comment; false at end of file.
    bool advance() {
        while (position < buffer.size() || refill()) {
            char* begin = buffer.data() + position;
            const size_t left = buffer.size() - position;
            // Lines are short: one pass finds the line end and any en dash of old editors.
            size_t length = 0;
            bool dash = false;
            for (; length < left; ++length) {
                const unsigned char c = static_cast<unsigned char>(begin[length]);
                if (kNotes[c] == 0) continue;
                if (kNotes[c] == kLineEnd) break;
                dash = true;
            }
            // A line cut by the end of the block, or a CR whose LF may follow: read on.
            // (The buffer moves: scan again in either case.)
            if ((length == left || (length + 1 == left && begin[length] == '\r')) && fd >= 0) {
                refill();
                continue;
            }
            size_t next = position + length + 1;  // past a lone LF or CR
            if (length + 1 < left && begin[length] == '\r' && begin[length + 1] == '\n') ++next;
            position = next;
            ++lineNumber;
            if (dash) std::replace(begin, begin + length, '\x96', '-');
            std::string_view raw(begin, length);
            if (raw.empty() || raw.front() == ';' || base::trimBlanks(raw).empty()) continue;
            current = raw;
            currentNumber = lineNumber;
            return true;
        }
        return false;
    }

    // Drops what was taken and appends the next block; false when there is no more.
    bool refill() {
        if (fd < 0) return false;
        buffer.erase(0, position);
        position = 0;
        const size_t kept = buffer.size();
        buffer.resize(kept + kBlockBytes);
        const auto got = platform::readSome(fd, buffer.data() + kept, kBlockBytes);
        const ssize_t n = got ? static_cast<ssize_t>(*got) : -1;
        buffer.resize(kept + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n > 0) bytesRead += n;
        if (n < 0 || bytesRead > kMaxGameFileBytes) readFailed = true;
        if (n <= 0 || readFailed) fd = -1;
        return n > 0 && !readFailed;
    }

    LoadError error(std::string reason) const {
        return {currentNumber, std::string(current), std::move(reason), false};
    }
};

// Reused from line to line, so that normalising a key allocates nothing.
struct KeyValue {
    std::string key;  // normalised: upper-case, trimmed, accents folded
    std::string_view value;
    bool hasEquals = false;

    void split(std::string_view line) {
        const size_t eq = line.find('=');
        const std::string_view raw = base::trimBlanks(eq == std::string_view::npos ? line : line.substr(0, eq));
        // foldUpper already treats both cases of every letter alike.
        key.resize(raw.size());
        for (size_t i = 0; i < raw.size(); ++i)
            key[i] = static_cast<char>(base::foldUpper(static_cast<unsigned char>(raw[i])));
        hasEquals = eq != std::string_view::npos;
        value = hasEquals ? line.substr(eq + 1).substr(0, kMaxValueLength) : std::string_view();
    }
};

// What a section does with one key of its record; false when the value is refused (a bad
// number). Each section has its fixed table.
template <typename Record>
struct KeyRule {
    std::string_view key;
    bool (*apply)(Record&, std::string_view value);
};

enum class SectionEnd { EndOfFile, NextHeader, Failed };

// Reads key lines until end of file or a line whose key begins with "[", which is left in
// `r.current` for the header dispatch. `digitLines`, when given, takes the values of keys
// beginning with a digit, in the order written, whatever their digits say.
template <typename Record, size_t N>
SectionEnd readSection(Reader& r, const std::array<KeyRule<Record>, N>& rules, Record& record, LoadError& error,
                       std::vector<std::string>* digitLines = nullptr) {
    KeyValue kv;
    while (r.advance()) {
        kv.split(r.current);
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
            digitLines->emplace_back(kv.value);
            continue;
        }
        const KeyRule<Record>* rule = nullptr;
        for (const auto& candidate : rules)
            if (candidate.key == kv.key) {
                rule = &candidate;
                break;
            }
        if (!rule) {
            error = r.error("chave desconhecida: " + kv.key);
            return SectionEnd::Failed;
        }
        if (!rule->apply(record, kv.value)) {
            error = r.error("n\xFAmero inv\xE1lido");
            return SectionEnd::Failed;
        }
    }
    return SectionEnd::EndOfFile;
}

bool numberIn(int& field, std::string_view value, int low, int high) {
    auto n = parseInteger(value);
    if (!n || *n < low || *n > high) return false;
    field = *n;
    return true;
}

// A rule that keeps the value as it stands in a text field.
#define TEXT_RULE(key, Record, field) \
    KeyRule<Record> { key, [](Record& rec, std::string_view v) { rec.field.assign(v); return true; } }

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

constexpr std::array kGeneralRules{
    TEXT_RULE("NOME DO JOGO", TDadosGerais, nomeJogo),
    TEXT_RULE("AUTOR", TDadosGerais, autor),
    TEXT_RULE("DATA DE CRIACAO", TDadosGerais, dataCriacao),
    TEXT_RULE("VERSAO", TDadosGerais, versao),
    TEXT_RULE("DATA DA VERSAO", TDadosGerais, dataVersao),
    TEXT_RULE("SCRIPT", TDadosGerais, script),
    TEXT_RULE("COMENTARIOS", TDadosGerais, comentarios[1]),
    TEXT_RULE("COMENTARIOS2", TDadosGerais, comentarios[2]),
    TEXT_RULE("COMENTARIOS3", TDadosGerais, comentarios[3]),
    TEXT_RULE("COMENTARIOS4", TDadosGerais, comentarios[4]),
    TEXT_RULE("COMENTARIOS5", TDadosGerais, comentarios[5]),
};

constexpr std::array kModelRules{
    KeyRule<TJogo>{"LUGARES",
                   [](TJogo& g, std::string_view v) { return numberIn(g.nLugares, v, 0, model::MAX_LUGARES); }},
    TEXT_RULE("FUNDO", TJogo, fundo),
    KeyRule<TJogo>{"FONTE DO TEXTO", [](TJogo& g, std::string_view v) { readFont(v, g.fonte); return true; }},
    TEXT_RULE("COR DO FUNDO", TJogo, corFundo),
    TEXT_RULE("COR DA LETRA", TJogo, corLetra),
    KeyRule<TJogo>{"NARRANDO", [](TJogo& g, std::string_view v) { g.narrando = !firstUpperIs(v, 'N'); return true; }},
    KeyRule<TJogo>{"ALEATORIO", [](TJogo& g, std::string_view v) { g.aleatorio = !firstUpperIs(v, 'N'); return true; }},
};

constexpr std::array kPlaceRules{
    TEXT_RULE("NOME", TLugar, nome),
    KeyRule<TLugar>{"NUMERO DE SLIDES",
                    [](TLugar& p, std::string_view v) { return numberIn(p.nSlides, v, 0, model::MAX_SLIDES); }},
    TEXT_RULE("CATEGORIA", TLugar, categoria),
    TEXT_RULE("RESPOSTA ESPERADA", TLugar, respostaEsperada),
    TEXT_RULE("MEMORIA DA RESPOSTA", TLugar, memoriaResposta),
    TEXT_RULE("LUGAR OK", TLugar, lugarOk),
    TEXT_RULE("LUGAR ERRO", TLugar, lugarErro),
    KeyRule<TLugar>{"PONTUACAO",
                    [](TLugar& p, std::string_view v) { p.pontuacao = parseInteger(v).value_or(0); return true; }},
    KeyRule<TLugar>{"TERMINADOR",
                    [](TLugar& p, std::string_view v) { p.terminador = firstUpperIs(v, 'S'); return true; }},
    TEXT_RULE("MIDIA", TLugar, midia),
    TEXT_RULE("COR DO FUNDO", TLugar, corFundo),
    TEXT_RULE("COR DA LETRA", TLugar, corLetra),
    TEXT_RULE("FUNDO", TLugar, fundo),
    TEXT_RULE("IMAGEMA", TLugar, imagemA),
    TEXT_RULE("IMAGEMB", TLugar, imagemB),
    TEXT_RULE("SCRIPT ENTRADA", TLugar, scriptEntrada),
    TEXT_RULE("SCRIPT SAIDA", TLugar, scriptSaida),
    // Old editors wrote a description that nothing ever used.
    KeyRule<TLugar>{"DESCRICAO", [](TLugar&, std::string_view) { return true; }},
};

constexpr std::array kSlideRules{
    TEXT_RULE("TITULO", TSlide, titulo),
    TEXT_RULE("POSICAO FIGURA", TSlide, posicaoFigura),
    TEXT_RULE("FIGURA", TSlide, figura),
    TEXT_RULE("MIDIA", TSlide, midia),
    KeyRule<TSlide>{"ESPERA MIDIA",
                    [](TSlide& s, std::string_view v) {
                        s.esperaMidia = !v.empty() && (v.front() == 'S' || v.front() == '1');
                        return true;
                    }},
    TEXT_RULE("EFEITO", TSlide, efeito),
    TEXT_RULE("AUTO AVANCA", TSlide, autoAvanca),
    TEXT_RULE("FALA TEXTO", TSlide, falaTexto),
    TEXT_RULE("POSICAO TEXTO", TSlide, posicaoTexto),
};

#undef TEXT_RULE

// "[LUGAR n]" → n; "[SLIDE p s]" → p, s: exactly `count` numbers between the prefix and the
// closing bracket. Their ranges are checked by the caller.
std::optional<std::array<int, 2>> headerNumbers(std::string_view upper, std::string_view prefix, size_t count) {
    if (!upper.starts_with(prefix) || !upper.ends_with("]")) return std::nullopt;
    std::string_view inner = upper.substr(prefix.size(), upper.size() - prefix.size() - 1);
    std::array<int, 2> numbers{};
    size_t found = 0;
    while (true) {
        inner = base::trimBlanks(inner);
        if (inner.empty()) break;
        size_t end = inner.find_first_of(" \t");
        if (end == std::string_view::npos) end = inner.size();
        auto n = parseInteger(inner.substr(0, end));
        if (!n || found == count) return std::nullopt;
        numbers[found++] = *n;
        inner.remove_prefix(end);
    }
    if (found != count) return std::nullopt;
    return numbers;
}

base::Expected<void, LoadError> parseGameText(Reader& r, TJogo& game);

}  // namespace

base::Expected<void, LoadError> readGameFile(const std::string& systemPath, TJogo& game) {
    const LoadError cannotRead{0, {}, "n\xE3o foi poss\xEDvel abrir o arquivo", false};
    const LoadError tooBig{0, {}, "arquivo grande demais", false};
    auto file = platform::openForReading(systemPath);
    if (!file) return base::unexpected(cannotRead);
    const int fd = file->get();
    const auto size = platform::regularFileSize(fd);
    if (!size) return base::unexpected(cannotRead);
    if (*size > kMaxGameFileBytes) return base::unexpected(tooBig);

    // A first look decides the encoding; code page 1252 gives itself away at its first
    // accented letter, so only a UTF-8 (or plain ASCII) file is read through.
    Reader r;
    r.fd = fd;
    base::Utf8Check utf8;
    while (!utf8.failed() && r.refill()) {
        utf8.feed(r.buffer);
        r.position = r.buffer.size();
    }
    if (r.readFailed) return base::unexpected(r.bytesRead > kMaxGameFileBytes ? tooBig : cannotRead);
    if (!utf8.failed() && utf8.isMultibyteUtf8()) {
        auto bytes = base::readFileBytes(systemPath);
        if (!bytes) return base::unexpected(cannotRead);
        return readGameText(*bytes, game);
    }
    // Code page 1252 (or ASCII): parsed block by block as it is read.
    if (!platform::rewind(fd)) return base::unexpected(cannotRead);
    r = Reader{};
    r.fd = fd;
    auto parsed = parseGameText(r, game);
    if (r.readFailed) return base::unexpected(r.bytesRead > kMaxGameFileBytes ? tooBig : cannotRead);
    return parsed;
}

base::Expected<void, LoadError> readGameText(std::string_view bytes, TJogo& game) {
    if (bytes.size() > static_cast<size_t>(kMaxGameFileBytes))
        return base::unexpected(LoadError{0, {}, "arquivo grande demais", false});
    Reader r;
    r.buffer = base::decodeText(bytes).text;
    return parseGameText(r, game);
}

namespace {

base::Expected<void, LoadError> parseGameText(Reader& r, TJogo& game) {
    LoadError error;
    std::string upper;
    std::vector<std::string> lines;  // a slide's text lines, gathered before they are kept
    bool haveLine = r.advance();
    while (haveLine) {
        upper.assign(r.current);
        for (char& c : upper) c = static_cast<char>(base::upperCaseByte(static_cast<unsigned char>(c)));
        SectionEnd end;
        if (upper == "[DADOS GERAIS]") {
            model::resetGeneralData(game);
            end = readSection(r, kGeneralRules, game.dadosGerais, error);
        } else if (upper == "[MODELO]") {
            model::resetModel(game);
            end = readSection(r, kModelRules, game, error);
        } else if (upper.starts_with("[LUGAR ")) {
            auto n = headerNumbers(upper, "[LUGAR ", 1);
            if (!n || (*n)[0] < 1 || (*n)[0] > model::MAX_LUGARES)
                return base::unexpected(r.error("cabe\xE7" "alho de lugar inv\xE1lido"));
            const int number = (*n)[0];
            auto place = model::newPlace();
            end = readSection(r, kPlaceRules, *place, error);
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
            lines.clear();
            end = readSection(r, kSlideRules, *slide, error, &lines);
            if (end == SectionEnd::Failed) return base::unexpected(error);
            TLugar* place = game.lugar((*n)[0]);
            if (!place) return base::unexpected(header);
            // A big game holds tens of thousands of slides: their line lists get no spare room.
            slide->linhas.reserve(lines.size());
            std::move(lines.begin(), lines.end(), std::back_inserter(slide->linhas));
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

std::error_code writeFileAtomically(const std::string& systemPath, const std::string& bytes) {
    auto written = platform::writeFileAtomically(systemPath, bytes);
    return written ? std::error_code() : written.error();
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

base::Expected<void, LoadError> readGame(model::GameSession& session, const std::string& name) {
    session.newGame();
    session.fileName = name;
    auto read = readGameFile(base::resolveExisting(name), session.jogo);
    // What was read before an error stays in memory, so the count follows it either way.
    session.nComentarios = model::countComments(session.jogo.dadosGerais);
    return read;
}

bool loadGame(model::GameSession& session, const std::string& name) {
    if (auto read = readGame(session, name); !read) {
        reportLoadError(read.error());
        return false;
    }
    return true;
}

bool saveGame(model::GameSession& session) {
    const std::string path = base::resolveExisting(session.fileName);
    if (writeFileAtomically(path, writeGameText(session.jogo))) {
        model::speakMessage("ZUERRCRI", 1);
        console::pauseMs(1000);
        return false;
    }
    model::speakMessage("ZUARQOK", 1);
    console::pauseMs(1000);
    return true;
}

bool saveGameAs(model::GameSession& session) {
    model::speakMessage("ZUNOMNOV", 1);
    const std::string name(base::trimBlanks(console::readLine()));
    if (name.empty()) {
        model::speakMessage("ZUDESIST", 1);
        return false;
    }
    session.fileName = name;
    if (name.size() < 4 || base::upperCaseText(name.substr(name.size() - 4)) != ".JOG") session.fileName += ".jog";
    return saveGame(session);
}

}  // namespace storage
