/*
 * Turns the argument list into a CommandLine in one pass, checking each value and then the
 * combinations of options, or returns the first problem as a message. anchorPaths then rewrites
 * the relative file options against the folder the program started in; run calls it before
 * start-up changes folders. usageText is the matching help text. Messages and help are written in
 * UTF-8 and pass through base::fromUtf8 before leaving.
 */
#include "app/command_line.h"

#include <charconv>
#include <filesystem>
#include <string_view>

#include "base/clock.h"
#include "base/text.h"

namespace app {

namespace {

// Plays of one --playtest run: enough for any game's rounds of answers, and a bound on its time.
constexpr int kMaxPlaytestPlays = 10000;

// A linear comparison against the list; the lists here are short.
bool oneOf(std::string_view v, std::initializer_list<std::string_view> allowed) {
    for (auto a : allowed)
        if (v == a) return true;
    return false;
}

}  // namespace

base::Expected<CommandLine, std::string> parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    // Every error message here is UTF-8 source text, converted once in this lambda.
    auto fail = [](std::string text) { return base::unexpected(base::fromUtf8(text)); };
    for (const std::string& arg : args) {
        // Any argument without two leading dashes, "-h" included, is taken as the game; a second
        // one fails.
        if (!arg.starts_with("--")) {
            if (!cl.gameFile.empty()) return fail("só um jogo pode ser dado: " + arg);
            cl.gameFile = arg;
            continue;
        }
        // Split at the first '=' only: "--seed=1=2" gives name "--seed" and value "1=2", which the
        // number check later rejects.
        size_t eq = arg.find('=');
        std::string name = arg.substr(0, eq);
        bool hasValue = eq != std::string::npos;
        std::string value = hasValue ? arg.substr(eq + 1) : std::string();
        // "--backend=" has a value, but an empty one, so it fails like a bare "--backend".
        auto needValue = [&]() -> bool { return hasValue && !value.empty(); };

        // These flags take no '=' at all; even "--help=" is refused.
        if (name == "--help" || name == "--version" || name == "--virtual-time") {
            if (hasValue) return fail("a opção " + name + " não leva valor");
            if (name == "--help") cl.help = true;
            else if (name == "--version") cl.version = true;
            else cl.virtualTime = true;
            continue;
        }
        // A bare --script sets an empty file name, meaning typed lines; this differs from no
        // --script (nullopt). "--script=" falls through to the empty-value error.
        if (name == "--script" && !hasValue) {
            cl.scriptFile = std::string();
            continue;
        }
        // Checked before the value test, so an unknown "--foo" is reported as unknown rather than
        // as missing a value.
        if (!oneOf(name, {"--backend", "--speech", "--audio", "--keys", "--transcript", "--screen",
                          "--screenshot", "--config", "--system-config", "--now", "--seed", "--check",
                          "--script", "--label", "--playtest"}))
            return fail("opção desconhecida: " + arg + " (veja --help)");
        if (!needValue()) return fail("a opção " + name + " precisa de um valor (" + name + "=...)");

        // A repeated option overwrites the earlier one; "--backend=sdl --backend=tty" ends as tty.
        if (name == "--backend") {
            if (!oneOf(value, {"sdl", "tty", "headless"}))
                return fail("--backend deve ser sdl, tty ou headless, não " + value);
            cl.backend = value;
        } else if (name == "--speech") {
            if (!oneOf(value, {"espeak", "speechd", "transcript", "none"}))
                return fail("--speech deve ser espeak, speechd, transcript ou none, não " + value);
            cl.speech = value;
        } else if (name == "--audio") {
            // The capture prefix is 8 characters, so at least one more is needed: "capture:" alone
            // is refused, "capture:a.wav" accepted.
            if (!oneOf(value, {"sdl", "null"}) && !(value.starts_with("capture:") && value.size() > 8))
                return fail("--audio deve ser sdl, null ou capture:ARQUIVO.wav, não " + value);
            cl.audio = value;
        } else if (name == "--keys") {
            cl.keysFile = value;
        } else if (name == "--transcript") {
            cl.transcriptFile = value;
        } else if (name == "--screen") {
            cl.screenFile = value;
        } else if (name == "--screenshot") {
            cl.screenshotFile = value;
        } else if (name == "--config") {
            cl.configFile = value;
        } else if (name == "--system-config") {
            cl.systemConfigFile = value;
        } else if (name == "--now") {
            // run parses this value again and dereferences the result unchecked, relying on this
            // test having passed.
            if (!base::parseLocalTimestamp(value))
                return fail("--now espera data e hora como 2024-03-01T10:30:00, não " + value);
            cl.now = value;
        } else if (name == "--check") {
            cl.checkFile = value;
        } else if (name == "--script") {
            cl.scriptFile = value;
        } else if (name == "--label") {
            cl.label = value;
        } else if (name == "--playtest") {
            int plays = 0;
            // The whole text must be digits in range: "12x" stops early at p, "0" fails the lower
            // bound, "20000" the upper one, and a value too large for int sets ec.
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), plays);
            if (ec != std::errc() || p != value.data() + value.size() || plays < 1 || plays > kMaxPlaytestPlays)
                return fail("--playtest espera o número de partidas, de 1 a " + std::to_string(kMaxPlaytestPlays) +
                            ", não " + value);
            cl.playtestPlays = plays;
        } else if (name == "--seed") {
            uint64_t seed = 0;
            // For an unsigned type from_chars takes no sign, so "-1" and "+5" fail here.
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
            if (ec != std::errc() || p != value.data() + value.size())
                return fail("--seed espera um número inteiro, não " + value);
            cl.seed = seed;
        }
    }
    // A label needs a named program; it is meaningless for the typed-lines mode.
    if (!cl.label.empty() && (!cl.scriptFile || cl.scriptFile->empty()))
        return fail("--label só vale com --script=ARQUIVO.pro");
    // A script run neither checks nor plays a game, so these are refused together instead of one
    // silently winning.
    if (cl.scriptFile && (!cl.checkFile.empty() || !cl.gameFile.empty()))
        return fail("--script não se combina com --check nem com um jogo");
    if (cl.playtestPlays && cl.gameFile.empty()) return fail("--playtest precisa de um jogo: --playtest=N JOGO.jog");
    if (cl.playtestPlays && (cl.scriptFile || !cl.checkFile.empty()))
        return fail("--playtest não se combina com --check nem com --script");
    return cl;
}

// Only the six file options and a capture file are rewritten; the game, --check and --script names
// are left as given.
void anchorPaths(CommandLine& cl, const std::string& startFolder) {
    auto anchor = [&](std::string& path) {
        // Empty means the option was not given and must stay empty; absolute paths are kept.
        if (path.empty() || std::filesystem::path(path).is_absolute()) return;
        path = (std::filesystem::path(startFolder) / path).string();
    };
    for (std::string* path : {&cl.keysFile, &cl.transcriptFile, &cl.screenFile, &cl.screenshotFile,
                              &cl.configFile, &cl.systemConfigFile})
        anchor(*path);
    // The prefix is stripped so only the file part is anchored, then put back: "capture:out.wav"
    // started in /work becomes "capture:/work/out.wav".
    constexpr std::string_view kCapture = "capture:";
    if (cl.audio.starts_with(kCapture)) {
        std::string file = cl.audio.substr(kCapture.size());
        anchor(file);
        cl.audio = std::string(kCapture) + file;
    }
}

// Returned in the program's text encoding; run converts it back to UTF-8 when printing.
std::string usageText() {
    return base::fromUtf8(
        "Uso: ludomar [opções] [JOGO.jog]\n"
        "\n"
        "Editor e executor de jogos educacionais falados. Com um jogo, joga-o e termina.\n"
        "\n"
        "Opções:\n"
        "  --backend=sdl|tty|headless   janela, terminal ou memória (testes)\n"
        "  --speech=espeak|speechd|transcript|none\n"
        "                               motor de fala\n"
        "  --audio=sdl|null|capture:ARQ.wav\n"
        "                               para onde vai o som\n"
        "  --keys=ARQUIVO               roteiro de teclas (com --backend=headless)\n"
        "  --transcript=ARQUIVO         registra o que é falado, tocado e lido\n"
        "  --screen=ARQUIVO             grava as 25 linhas da tela ao terminar\n"
        "  --screenshot=ARQUIVO.png     grava a imagem da janela ao terminar\n"
        "  --config=ARQUIVO             usa este Ouvira.ini no lugar do do usuário\n"
        "  --system-config=ARQUIVO      o Ouvira.ini geral da máquina\n"
        "  --virtual-time               o relógio avança sem esperar (testes)\n"
        "  --now=2024-03-01T10:30:00    data e hora de partida do relógio\n"
        "  --seed=N                     semente das escolhas ao acaso\n"
        "  --check=JOGO.jog             verifica o jogo e lista os problemas, sem janela nem fala\n"
        "  --check=PROGRAMA.pro         verifica a estrutura do programa e lista os erros\n"
        "  --script=PROGRAMA.pro        executa o programa no console e termina\n"
        "  --label=ROTULO               com --script, começa no rótulo\n"
        "  --script                     executa cada linha digitada (Enter vazio ou Esc termina)\n"
        "  --playtest=N JOGO.jog        joga o jogo N vezes sozinho e lista desvios sem saída,\n"
        "                               lugares não alcançados, voltas sem fim e erros de script\n"
        "  --help                       mostra esta ajuda\n"
        "  --version                    mostra a versão\n");
}

}  // namespace app
