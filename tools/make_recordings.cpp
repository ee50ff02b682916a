// Makes the letters folder at build time: the recordings the speech layer plays for single
// characters, joins for numbers, dates and times, and plays as named sounds, spoken by the
// native engine; and the telephone keypad's tones.
//
//   make_recordings FOLDER     writes every recording into FOLDER
//   make_recordings --list     prints each spoken recording's name and text (UTF-8), to review
//                              how espeak says them (espeak-ng -v pt-br -x "text")
//
// Every file is an 11025 Hz, 8-bit, mono WAV with the plain 44-byte header: the word-joining
// code skips exactly 44 bytes of each file and plays the rest back to back, so the data must
// start there and hold no silence worth hearing at either end.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "console/number_words.h"
#include "platform/speech_engine.h"

namespace {

constexpr int kRate = 11025;

// ---------------------------------------------------------------------------------------------
// What is said. Texts are UTF-8 here and go to the engine in code page 1252. Each text is
// written the way espeak says it best, which is not always the dictionary spelling: a lone
// "ê" or "é" would be spelled out with its accent's name, and a lone "e" is the letter, not
// the word "e", so those are written "êh", "ôh" and "i".
// ---------------------------------------------------------------------------------------------

// A recording: its name (the file is name + ".wav") and its text.
struct Recording {
    std::string name;
    std::string text;  // code page 1252
    bool capital = false;
};

// Capital letters say the same name as small ones, at a higher pitch, as screen readers do:
// spelling a word in capitals stays short, and the difference is still heard.
constexpr int kCapitalPitchRaise = 30;

// The letters a..z: the name alone (character sounds) and the phonetic spelling a field
// speaks with Alt held, the name and a word that starts with it.
struct Letter {
    const char* name;
    const char* phonetic;
};
constexpr Letter kLetters[26] = {
    {"a", "a de amor"},           {"bê", "bê de bola"},         {"cê", "cê de casa"},
    {"dê", "dê de dado"},         {"e", "éh de elefante"},      {"éfe", "éfe de faca"},
    {"gê", "gê de gato"},         {"agá", "agá de hotel"},      {"i", "i de igreja"},
    {"jota", "jota de janela"},   {"cá", "cá de kiwi"},         {"éle", "éle de lua"},
    {"ême", "ême de macaco"},     {"ene", "ene de navio"},      {"ó", "ó de ovo"},
    {"pê", "pê de pato"},         {"quê", "quê de queijo"},     {"érre", "érre de rato"},
    {"ésse", "ésse de sapo"},     {"tê", "tê de tatu"},         {"u", "u de uva"},
    {"vê", "vê de vaca"},         {"dáblio", "dáblio de web"},  {"xis", "xis de xícara"},
    {"ípsilon", "ípsilon de yoga"}, {"zê", "zê de zebra"}};

// Every other character of code page 1252 that has a lower-case form or stands alone, by
// its code. Capitals are not listed: they take their small letter's name (capitalOf).
struct CharacterName {
    unsigned char code;
    const char* name;
};
constexpr CharacterName kCharacters[] = {
    {32, "espaço"},
    {33, "exclamação"},
    {34, "aspas"},
    {35, "cerquilha"},
    {36, "cifrão"},
    {37, "por cento"},
    {38, "i comercial"},
    {39, "apóstrofo"},
    {40, "abre parênteses"},
    {41, "fecha parênteses"},
    {42, "asterisco"},
    {43, "mais"},
    {44, "vírgula"},
    {45, "hífen"},
    {46, "ponto"},
    {47, "barra"},
    {48, "zero"},
    {49, "um"},
    {50, "dois"},
    {51, "três"},
    {52, "quatro"},
    {53, "cinco"},
    {54, "seis"},
    {55, "sete"},
    {56, "oito"},
    {57, "nove"},
    {58, "dois pontos"},
    {59, "ponto i vírgula"},
    {60, "menor"},
    {61, "igual"},
    {62, "maior"},
    {63, "interrogação"},
    {64, "arroba"},
    {91, "abre colchetes"},
    {92, "barra invertida"},
    {93, "fecha colchetes"},
    {94, "circunflexo"},
    {95, "sublinhado"},
    {96, "acento grave"},
    {123, "abre chaves"},
    {124, "barra vertical"},
    {125, "fecha chaves"},
    {126, "til"},
    {128, "euro"},
    {130, "aspa simples baixa"},
    {131, "florim"},
    {132, "aspas baixas"},
    {133, "reticências"},
    {134, "adaga"},
    {135, "adaga dupla"},
    {136, "circunflexo"},
    {137, "por mil"},
    {139, "aspa angular esquerda"},
    {145, "aspa simples esquerda"},
    {146, "aspa simples direita"},
    {147, "aspas esquerdas"},
    {148, "aspas direitas"},
    {149, "marcador"},
    {150, "traço"},
    {151, "travessão"},
    {152, "til"},
    {153, "marca comercial"},
    {154, "ésse caron"},
    {155, "aspa angular direita"},
    {156, "ó i ligados"},
    {158, "zê caron"},
    {160, "espaço rígido"},
    {161, "exclamação invertida"},
    {162, "centavo"},
    {163, "libra"},
    {164, "moeda"},
    {165, "iene"},
    {166, "barra vertical interrompida"},
    {167, "parágrafo"},
    {168, "trema"},
    {169, "copyright"},
    {170, "ordinal feminino"},
    {171, "aspas angulares esquerdas"},
    {172, "negação"},
    {173, "hífen suave"},
    {174, "marca registrada"},
    {175, "mácron"},
    {176, "grau"},
    {177, "mais ou menos"},
    {178, "sobrescrito dois"},
    {179, "sobrescrito três"},
    {180, "acento agudo"},
    {181, "micro"},
    {182, "marca de parágrafo"},
    {183, "ponto médio"},
    {184, "cedilha"},
    {185, "sobrescrito um"},
    {186, "ordinal masculino"},
    {187, "aspas angulares direitas"},
    {188, "um quarto"},
    {189, "meio"},
    {190, "três quartos"},
    {191, "interrogação invertida"},
    {215, "vezes"},
    {223, "ésse alemão"},
    {224, "a crase"},
    {225, "a agudo"},
    {226, "a circunflexo"},
    {227, "a til"},
    {228, "a trema"},
    {229, "a com anel"},
    {230, "a i ligados"},
    {231, "cê cedilha"},
    {232, "é grave"},
    {233, "é agudo"},
    {234, "êh circunflexo"},
    {235, "é trema"},
    {236, "i grave"},
    {237, "i agudo"},
    {238, "i circunflexo"},
    {239, "i trema"},
    {240, "ét"},
    {241, "ene til"},
    {242, "ó grave"},
    {243, "ó agudo"},
    {244, "ôh circunflexo"},
    {245, "ôh til"},
    {246, "ó trema"},
    {247, "dividido"},
    {248, "ó cortado"},
    {249, "u grave"},
    {250, "u agudo"},
    {251, "u circunflexo"},
    {252, "u trema"},
    {253, "ípsilon agudo"},
    {254, "thorn"},
    {255, "ípsilon trema"},
};

// The bytes code page 1252 leaves undefined have no recording: the speech layer plays the
// unknown character's sound for them.
bool undefinedInCodePage(int code) {
    return code == 129 || code == 141 || code == 143 || code == 144 || code == 157;
}

// The small letter whose name a capital takes, or 0 when the byte is no capital.
int smallLetterOf(int code) {
    if (code >= 'A' && code <= 'Z') return code + 32;
    if (code >= 192 && code <= 222 && code != 215) return code + 32;
    switch (code) {
        case 138: return 154;  // Š
        case 140: return 156;  // Œ
        case 142: return 158;  // Ž
        case 159: return 255;  // Ÿ
        default: return 0;
    }
}

// Date and time words: the weekdays and months under the names the date is spoken with (the
// first seven letters of the month), and the words between them.
constexpr std::pair<const char*, const char*> kDateWords[] = {
    {"_Domingo", "domingo"},      {"_Segunda", "segunda-feira"}, {"_Terca", "terça-feira"},
    {"_Quarta", "quarta-feira"},  {"_Quinta", "quinta-feira"},   {"_Sexta", "sexta-feira"},
    {"_Sabado", "sábado"},
    {"_Janeiro", "janeiro"},      {"_Feverei", "fevereiro"},     {"_Marco", "março"},
    {"_Abril", "abril"},          {"_Maio", "maio"},             {"_Junho", "junho"},
    {"_Julho", "julho"},          {"_Agosto", "agosto"},         {"_Setembr", "setembro"},
    {"_Outubro", "outubro"},      {"_Novembr", "novembro"},      {"_Dezembr", "dezembro"},
    {"_primeir", "primeiro"},     {"_de", "de"},                 {"_e", "i"},
    {"_hora", "hora"},            {"_horas", "horas"},           {"_minuto", "minuto"},
    {"_minutos", "minutos"}};

// The console's named sounds: field editing, the file chooser's search, the speed change and
// the power status. Short phrases, since they interrupt typing.
constexpr std::pair<const char*, const char*> kNamedSounds[] = {
    {"_unknown", "caractere desconhecido"},
    {"_MENOS", "menos"},                       // before a negative number
    {"_DEL", "apagado"},                       // before the deleted character
    {"_FON9", "tab"},                          // a tab while spelling
    {"_APFCPO", "apagou o fim do campo"},      // Ctrl+D
    {"_APICPO", "apagou o início do campo"},   // Ctrl+S
    {"_CPOAPA", "campo apagado"},              // Ctrl+Y
    {"_FALACI", "fala ativada"},               // F4: typing echo on
    {"_FALDLG", "fala desligada"},             // F4: typing echo off
    {"_VELOC", "velocidade"},                  // Ctrl+F4, before the level's digit
    {"_BUSCAR", "buscar"},                     // the file chooser's search
    {"_ACHEI", "achei"},
    {"_NAOACH", "não achei"},
    {"_SEMBAT", "sem bateria no sistema"},
    {"_SEMENER", "sem energia elétrica"}};

// Number words as numberToWords writes them that espeak would say wrongly: it has no accent
// ("tres"), or it is the connector "e", which alone is the letter's name.
constexpr std::pair<const char*, const char*> kNumberWordSpoken[] = {{"tres", "três"}, {"e", "i"}};
// The feminine forms of the words the recording names turn feminine ("_uma", "_duas").
constexpr std::pair<const char*, const char*> kFeminineWord[] = {{"um", "uma"}, {"dois", "duas"}};

// The word itself, or what the table puts in its place (tables are UTF-8, words code page
// 1252).
std::string replaced(std::span<const std::pair<const char*, const char*>> table, const std::string& cp1252Word) {
    for (auto [from, to] : table)
        if (cp1252Word == base::fromUtf8(from)) return base::fromUtf8(to);
    return cp1252Word;
}

// Collects the recordings by name. A name that two different texts would claim is a fault of
// these tables (two words cut to the same eight characters, say): the build fails on it.
class RecordingList {
public:
    void add(const std::string& name, const std::string& cp1252Text, bool capital = false) {
        auto [it, inserted] = m_byName.try_emplace(name, m_list.size());
        if (!inserted) {
            const Recording& old = m_list[it->second];
            if (old.text != cp1252Text || old.capital != capital) {
                std::fprintf(stderr, "make_recordings: %s would say both \"%s\" and \"%s\"\n", name.c_str(),
                             base::toUtf8(old.text).c_str(), base::toUtf8(cp1252Text).c_str());
                m_conflict = true;
            }
            return;
        }
        m_list.push_back({name, cp1252Text, capital});
    }
    void addUtf8(const std::string& name, std::string_view utf8Text, bool capital = false) {
        add(name, base::fromUtf8(utf8Text), capital);
    }
    const std::vector<Recording>& list() const { return m_list; }
    bool conflict() const { return m_conflict; }

private:
    std::vector<Recording> m_list;
    std::map<std::string, size_t> m_byName;
    bool m_conflict = false;
};

std::string characterName(int code) {
    if (code >= 'a' && code <= 'z') return kLetters[code - 'a'].name;
    for (const CharacterName& c : kCharacters)
        if (c.code == code) return c.name;
    return {};
}

void addCharacters(RecordingList& out) {
    for (int code = 32; code <= 255; ++code) {
        if (code == 127 || undefinedInCodePage(code)) continue;
        int small = smallLetterOf(code);
        std::string name = characterName(small ? small : code);
        if (name.empty()) {
            std::fprintf(stderr, "make_recordings: no name for character %d\n", code);
            std::exit(1);
        }
        out.addUtf8("_" + std::to_string(code), name, small != 0);
    }
}

// Alt on a letter spells it phonetically: "_FON" + the letter's code. Accented letters say
// their name, which already tells them apart.
void addPhoneticLetters(RecordingList& out) {
    for (int code = 'A'; code <= 255; ++code) {
        int small = smallLetterOf(code);
        int letter = small ? small : code;
        bool isLetter = (letter >= 'a' && letter <= 'z') || (letter >= 223 && letter != 247) ||
                        letter == 154 || letter == 156 || letter == 158;
        if (!isLetter) continue;
        std::string text = letter <= 'z' ? kLetters[letter - 'a'].phonetic : characterName(letter);
        out.addUtf8("_FON" + std::to_string(code), text, small != 0);
    }
}

// Every word numberToWords can write, under the names speakWords looks them up by. The values
// cover each shape of a three-digit group and each scale word in singular and plural.
void addNumberWords(RecordingList& out) {
    std::vector<int64_t> values;
    for (int64_t v = 0; v <= 1000; ++v) values.push_back(v);
    for (int64_t scale : {1'000LL, 1'000'000LL, 1'000'000'000LL, 1'000'000'000'000LL})
        for (int64_t times : {1, 2, 21}) values.push_back(scale * times);
    for (int64_t value : values) {
        std::string words = console::numberToWords(value);
        std::vector<std::string> split;
        for (size_t pos = 0; pos < words.size();) {
            size_t end = std::min(words.find(' ', pos), words.size());
            if (end > pos) split.push_back(words.substr(pos, end - pos));
            pos = end + 1;
        }
        for (bool feminine : {false, true}) {
            std::vector<std::string> names = console::wordRecordingNames(words, feminine);
            if (names.size() != split.size()) {
                std::fprintf(stderr, "make_recordings: %s has %zu words but %zu names\n", words.c_str(),
                             split.size(), names.size());
                std::exit(1);
            }
            for (size_t i = 0; i < names.size(); ++i) {
                std::string word = split[i];
                if (names[i] != console::wordRecordingNames(word, false).front())
                    word = replaced(kFeminineWord, word);
                out.add(names[i], replaced(kNumberWordSpoken, word));
            }
        }
    }
}

RecordingList allRecordings() {
    RecordingList out;
    addCharacters(out);
    addNumberWords(out);
    for (auto [name, text] : kDateWords) out.addUtf8(name, text);
    for (auto [name, text] : kNamedSounds) out.addUtf8(name, text);
    addPhoneticLetters(out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Sound: from the engine's 16-bit PCM to 11025 Hz, 8 bits.
// ---------------------------------------------------------------------------------------------

// Resamples with a windowed-sinc low-pass, so that what lies above the new Nyquist frequency
// (espeak's fricatives have plenty) does not fold back as hiss. The kernel is tabulated for
// 256 fractional positions between input samples.
std::vector<float> resample(const std::vector<int16_t>& in, int inRate, int outRate) {
    if (in.empty() || inRate <= 0) return {};
    constexpr int kPhases = 256;
    const double step = double(inRate) / outRate;
    const double cutoff = 0.45 * std::min(inRate, outRate) / inRate;  // cycles per input sample
    const int halfWidth = static_cast<int>(std::ceil(8 * std::max(step, 1.0)));
    const int taps = 2 * halfWidth;
    // kernel[phase][j] weighs input sample centre - halfWidth + 1 + j.
    std::vector<float> kernel(size_t(kPhases) * taps);
    for (int phase = 0; phase < kPhases; ++phase)
        for (int j = 0; j < taps; ++j) {
            double d = double(phase) / kPhases + halfWidth - 1 - j;
            double x = 2 * cutoff * d;
            double sinc = std::abs(x) < 1e-9 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            double window = 0.5 + 0.5 * std::cos(std::numbers::pi * d / halfWidth);
            kernel[size_t(phase) * taps + j] = static_cast<float>(2 * cutoff * sinc * window);
        }
    const size_t outCount = static_cast<size_t>(double(in.size()) / step);
    std::vector<float> out(outCount);
    for (size_t i = 0; i < outCount; ++i) {
        double t = i * step;
        int centre = static_cast<int>(t);
        const float* weights = &kernel[size_t(static_cast<int>((t - centre) * kPhases)) * taps];
        float sum = 0;
        for (int j = 0; j < taps; ++j) {
            int k = centre - halfWidth + 1 + j;
            if (k >= 0 && k < static_cast<int>(in.size())) sum += in[k] * weights[j];
        }
        out[i] = sum;
    }
    return out;
}

// Cuts silence at both ends, keeping a few milliseconds so words joined back to back neither
// clip nor run together, and fades the cut edges so they do not click.
std::vector<float> trimmed(const std::vector<float>& in) {
    float peak = 0;
    for (float s : in) peak = std::max(peak, std::abs(s));
    if (peak == 0) return in;
    const float threshold = std::max(0.03f * peak, 100.0f);
    size_t first = 0, last = in.size();
    while (first < in.size() && std::abs(in[first]) < threshold) ++first;
    while (last > first && std::abs(in[last - 1]) < threshold) --last;
    const size_t lead = kRate * 10 / 1000, tail = kRate * 30 / 1000;
    first = first > lead ? first - lead : 0;
    last = std::min(in.size(), last + tail);
    std::vector<float> out(in.begin() + first, in.begin() + last);
    const size_t fadeIn = std::min(out.size() / 2, size_t(kRate * 3 / 1000));
    const size_t fadeOut = std::min(out.size() / 2, size_t(kRate * 8 / 1000));
    for (size_t i = 0; i < fadeIn; ++i) out[i] *= float(i) / fadeIn;
    for (size_t i = 0; i < fadeOut; ++i) out[out.size() - 1 - i] *= float(i) / fadeOut;
    return out;
}

// Brings every recording to about the same loudness, so that joined words sound even, without
// letting a peak clip.
void normalise(std::vector<float>& samples) {
    double energy = 0;
    float peak = 0;
    for (float s : samples) {
        energy += double(s) * s;
        peak = std::max(peak, std::abs(s));
    }
    if (peak == 0) return;
    double rms = std::sqrt(energy / samples.size());
    double gain = std::min(0.22 * 32767 / rms, 0.9 * 32767 / peak);
    for (float& s : samples) s = static_cast<float>(s * gain);
}

std::vector<uint8_t> toUnsigned8(const std::vector<float>& samples16) {
    std::vector<uint8_t> out;
    out.reserve(samples16.size() + 1);
    for (float s : samples16)
        out.push_back(static_cast<uint8_t>(std::clamp(std::lround(s / 256.0f) + 128, 0L, 255L)));
    return out;
}

void put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

bool writeWave(const std::filesystem::path& path, std::vector<uint8_t> data) {
    // RIFF chunks have even lengths; a silent sample pads rather than a pad byte outside the
    // chunk, which the word-joining code would play as a click.
    if (data.size() % 2) data.push_back(128);
    std::string file = "RIFF";
    put32(file, static_cast<uint32_t>(36 + data.size()));
    file += "WAVEfmt ";
    put32(file, 16);
    put16(file, 1);      // PCM
    put16(file, 1);      // mono
    put32(file, kRate);  // samples per second
    put32(file, kRate);  // bytes per second
    put16(file, 1);      // block align
    put16(file, 8);      // bits per sample
    file += "data";
    put32(file, static_cast<uint32_t>(data.size()));
    file.append(reinterpret_cast<const char*>(data.data()), data.size());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(file.data(), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(stream);
}

// The keypad's dual tones: a row and a column frequency together, 150 ms.
struct KeypadTone {
    char key;
    const char* fileKey;  // "*" is not a safe file name character, so the file says X
    int rowHz;
    int columnHz;
};
constexpr KeypadTone kKeypad[] = {
    {'1', "1", 697, 1209}, {'2', "2", 697, 1336}, {'3', "3", 697, 1477},
    {'4', "4", 770, 1209}, {'5', "5", 770, 1336}, {'6', "6", 770, 1477},
    {'7', "7", 852, 1209}, {'8', "8", 852, 1336}, {'9', "9", 852, 1477},
    {'*', "X", 941, 1209}, {'0', "0", 941, 1336}, {'#', "#", 941, 1477}};

std::vector<uint8_t> dualTone(int rowHz, int columnHz) {
    const size_t count = kRate * 150 / 1000, fade = kRate * 5 / 1000;
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) {
        double t = double(i) / kRate;
        double s = std::sin(2 * std::numbers::pi * rowHz * t) + std::sin(2 * std::numbers::pi * columnHz * t);
        double envelope = 1;
        if (i < fade) envelope = 0.5 - 0.5 * std::cos(std::numbers::pi * i / fade);
        if (count - 1 - i < fade) envelope = 0.5 - 0.5 * std::cos(std::numbers::pi * (count - 1 - i) / fade);
        samples[i] = static_cast<float>(0.4 * 32767 * s * envelope);
    }
    return toUnsigned8(samples);
}

int makeFolder(const std::filesystem::path& folder, const RecordingList& recordings) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "make_recordings: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    auto engine = platform::makeEspeakEngine();
    platform::NativeVoiceSettings plain;
    platform::NativeVoiceSettings capital;
    capital.sobraFon = kCapitalPitchRaise;
    if (int status = engine->start(plain); status != 0) {
        std::fprintf(stderr, "make_recordings: espeak-ng did not start (%d)\n", status);
        return 1;
    }
    int failures = 0;
    for (const Recording& r : recordings.list()) {
        engine->setParameters(r.capital ? capital : plain);
        std::vector<int16_t> pcm;
        int rate = 0;
        engine->speak(r.text, [&](const int16_t* samples, size_t count, int sampleRate) {
            pcm.insert(pcm.end(), samples, samples + count);
            rate = sampleRate;
            return true;
        });
        std::vector<float> sound = trimmed(resample(pcm, rate, kRate));
        normalise(sound);
        if (sound.empty() || !writeWave(folder / (r.name + ".wav"), toUnsigned8(sound))) {
            std::fprintf(stderr, "make_recordings: %s (\"%s\") was not made\n", r.name.c_str(),
                         base::toUtf8(r.text).c_str());
            ++failures;
        }
    }
    engine->close();
    for (const KeypadTone& k : kKeypad)
        if (!writeWave(folder / (std::string("dtmf_") + k.fileKey + ".wav"), dualTone(k.rowHz, k.columnHz)))
            ++failures;
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_recordings FOLDER | --list\n");
        return 2;
    }
    RecordingList recordings = allRecordings();
    if (recordings.conflict()) return 1;
    if (std::string_view(argv[1]) == "--list") {
        for (const Recording& r : recordings.list())
            std::printf("%s\t%s%s\n", r.name.c_str(), base::toUtf8(r.text).c_str(), r.capital ? "\t(capital)" : "");
        return 0;
    }
    return makeFolder(argv[1], recordings);
}
