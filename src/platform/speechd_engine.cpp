// speech-dispatcher as the external speech engine. The service synthesizes and plays by
// itself; we hand it whole texts and follow its end and cancel notices to know when it is
// quiet.

#include <libspeechd.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/text.h"
#include "platform/speech_engine.h"
#include "platform/speechd_settings.h"

namespace platform {

namespace speechd {

std::optional<int> scaleLevel(int level) {
    if (level <= 0) return std::nullopt;
    return (std::min(level, 10) - 5) * 20;
}

namespace {

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool isBrazilian(const VoiceEntry& voice) { return startsWithNoCase(voice.language, "pt-br"); }

bool isPortuguese(const VoiceEntry& voice) {
    // "pt" alone or "pt-" followed by a region, never another language that starts with pt.
    return startsWithNoCase(voice.language, "pt") &&
           (voice.language.size() == 2 || voice.language[2] == '-' || voice.language[2] == '_');
}

}  // namespace

std::vector<VoiceEntry> parseVoiceList(std::string_view reply) {
    std::vector<VoiceEntry> voices;
    while (!reply.empty()) {
        const size_t end = reply.find('\n');
        std::string_view line = reply.substr(0, end);
        reply = end == std::string_view::npos ? std::string_view() : reply.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only "nnn-" lines carry an entry; "nnn " closes the answer.
        if (line.size() < 4 || line[3] != '-') break;
        line.remove_prefix(4);
        const size_t tab = line.find('\t');
        VoiceEntry voice;
        voice.name = std::string(line.substr(0, tab));
        if (tab != std::string_view::npos) {
            const std::string_view rest = line.substr(tab + 1);
            voice.language = std::string(rest.substr(0, rest.find('\t')));
        }
        if (!voice.name.empty()) voices.push_back(std::move(voice));
    }
    return voices;
}

std::optional<std::string> chooseVoice(const std::vector<VoiceEntry>& voices, int number) {
    if (number <= 0) return std::nullopt;
    for (bool (*wanted)(const VoiceEntry&) :
         {&isBrazilian, &isPortuguese, +[](const VoiceEntry&) { return true; }}) {
        std::vector<const VoiceEntry*> matching;
        for (const VoiceEntry& voice : voices)
            if (wanted(voice)) matching.push_back(&voice);
        if (matching.empty()) continue;
        if (static_cast<size_t>(number) > matching.size()) return std::nullopt;
        return matching[number - 1]->name;
    }
    return std::nullopt;
}

}  // namespace speechd

namespace {

constexpr const char* kClientName = "ludomar";
constexpr const char* kLanguage = "pt-BR";
// Long enough for the service to be started on demand (a fraction of a second on a desktop),
// short enough that a broken installation never holds up the program's start for long.
constexpr auto kOpenTimeout = std::chrono::seconds(5);
// While a text is being spoken we check this often that the service is still there: if it
// goes away in mid-sentence no end notice will ever come.
constexpr auto kProbeInterval = std::chrono::seconds(1);
// A cancel notice comes within milliseconds. When the voice module behind the service has
// died none ever comes, and without this limit every later wait would last until a key.
constexpr auto kCancelGrace = std::chrono::seconds(1);

// libspeechd's notice callbacks are plain functions without user data (only the message and
// client ids) and run on the library's own reader thread. Each open engine takes a slot and
// gets callbacks bound to that slot, so a notice finds its engine without asking the service
// anything; the slot holds nothing but an atomic.
struct NoticeSlot {
    std::atomic<bool> taken{false};
    // The highest message id that has ended or been cancelled. Message ids grow for the
    // life of the service, so one number tells whether the last text handed over is done.
    std::atomic<int> lastFinished{0};
};
constexpr size_t kSlotCount = 4;
std::array<NoticeSlot, kSlotCount> g_slots;

template <size_t N>
void onFinished(size_t messageId, size_t /*clientId*/, SPDNotificationType /*type*/) {
    std::atomic<int>& finished = g_slots[N].lastFinished;
    const int id = static_cast<int>(messageId);
    int seen = finished.load();
    while (seen < id && !finished.compare_exchange_weak(seen, id)) {
    }
}

using NoticeCallback = void (*)(size_t, size_t, SPDNotificationType);

template <size_t... N>
constexpr std::array<NoticeCallback, sizeof...(N)> finishedCallbacks(std::index_sequence<N...>) {
    return {&onFinished<N>...};
}
constexpr auto kFinishedCallbacks = finishedCallbacks(std::make_index_sequence<kSlotCount>{});

int takeSlot() {
    for (size_t i = 0; i < kSlotCount; ++i) {
        bool expected = false;
        if (g_slots[i].taken.compare_exchange_strong(expected, true)) {
            g_slots[i].lastFinished = 0;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// libspeechd writes to its socket with plain write(): a service that goes away while we talk
// to it would end the program with SIGPIPE. Nothing in the program wants that signal's
// default, and a handler someone else installed is left alone.
void ignoreBrokenPipes() {
    struct sigaction current = {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        signal(SIGPIPE, SIG_IGN);
}

struct PendingOpen {
    std::mutex mutex;
    std::condition_variable opened;
    bool finished = false;
    bool abandoned = false;
    SPDConnection* connection = nullptr;
};

// Connecting may start the service first (and a service that accepts but never answers would
// block the library for good), so the connection is made on a thread of its own and given up
// after a while; a connection that arrives after we stopped waiting is closed there.
SPDConnection* openWithin(std::chrono::milliseconds timeout, bool autospawn) {
    auto pending = std::make_shared<PendingOpen>();
    try {
        std::thread([pending, autospawn] {
            char* error = nullptr;
            SPDConnection* connection = spd_open2(kClientName, "main", nullptr, SPD_MODE_THREADED,
                                                  nullptr, autospawn ? 1 : 0, &error);
            std::free(error);
            std::unique_lock lock(pending->mutex);
            if (pending->abandoned) {
                lock.unlock();
                if (connection) spd_close(connection);
                return;
            }
            pending->connection = connection;
            pending->finished = true;
            pending->opened.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    std::unique_lock lock(pending->mutex);
    if (!pending->opened.wait_for(lock, timeout, [&] { return pending->finished; })) {
        pending->abandoned = true;
        return nullptr;
    }
    return pending->connection;
}

class SpeechDispatcherEngine final : public ExternalSpeechEngine {
public:
    ~SpeechDispatcherEngine() override { close(); }

    bool start(int voice, int speed, int pitch, int type) override {
        close();
        ignoreBrokenPipes();
        // The engine type chose among the platform engines of other systems; here there is
        // one service, so it is only kept.
        m_type = type;
        m_slot = takeSlot();
        if (m_slot < 0) return false;
        // Only the desktop's usual service is started on demand: an address given in
        // SPEECHD_ADDRESS names a service someone runs on purpose, and when it is not there
        // the answer should come at once.
        const bool autospawn = std::getenv("SPEECHD_ADDRESS") == nullptr;
        m_connection = openWithin(kOpenTimeout, autospawn);
        if (!m_connection || !configure(voice, speed, pitch)) {
            close();
            return false;
        }
        return true;
    }

    void speak(std::string_view cp1252Text) override {
        if (!m_connection) return;
        // The library takes a C string: whatever follows a NUL byte would not be sent anyway.
        std::string utf8 = base::toUtf8(cp1252Text);
        utf8.erase(std::min(utf8.find('\0'), utf8.size()));
        // Nothing to hear is not handed over. An empty text above all: libspeechd would leave
        // the connection in the middle of a message, and the next command would wait forever.
        if (std::all_of(utf8.begin(), utf8.end(),
                        [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
            return;
        const int id = spd_say(m_connection, SPD_TEXT, utf8.c_str());
        if (id > 0) {
            m_lastSaid = id;
            m_lastProbe = std::chrono::steady_clock::now();
            m_cancelDeadline.reset();
        }
    }

    bool isSpeaking() override {
        if (!m_connection || m_lastSaid == 0) return false;
        if (g_slots[m_slot].lastFinished.load() >= m_lastSaid) return false;
        const auto now = std::chrono::steady_clock::now();
        if (m_cancelDeadline && now >= *m_cancelDeadline) {
            m_lastSaid = 0;
            m_cancelDeadline.reset();
            return false;
        }
        if (now - m_lastProbe >= kProbeInterval) {
            m_lastProbe = now;
            if (spd_execute_command(m_connection, "GET OUTPUT_MODULE") != 0) {
                // The service is gone: nothing more will be said through it.
                close();
                return false;
            }
        }
        return true;
    }

    void stop() override {
        if (!m_connection) return;
        spd_cancel(m_connection);
        if (m_lastSaid != 0 && !m_cancelDeadline)
            m_cancelDeadline = std::chrono::steady_clock::now() + kCancelGrace;
    }

    void close() override {
        if (m_connection) {
            spd_close(m_connection);  // joins the reader thread: no notice comes after this
            m_connection = nullptr;
        }
        if (m_slot >= 0) {
            g_slots[m_slot].taken = false;
            m_slot = -1;
        }
        m_lastSaid = 0;
        m_cancelDeadline.reset();
    }

private:
    bool configure(int voice, int speed, int pitch) {
        // The first command doubles as the test that the service answers at all.
        if (spd_set_language(m_connection, kLanguage) != 0) return false;
        m_connection->callback_end = kFinishedCallbacks[m_slot];
        m_connection->callback_cancel = kFinishedCallbacks[m_slot];
        // Asked for one by one: spd_set_notification_on() also switches on every other
        // notice, index marks included, which would only keep the reader thread busy.
        if (spd_execute_command(m_connection, "SET SELF NOTIFICATION end on") != 0 ||
            spd_execute_command(m_connection, "SET SELF NOTIFICATION cancel on") != 0)
            return false;
        if (voice > 0) selectVoice(voice);
        // A level the service refuses leaves its default: speech still works.
        if (auto rate = speechd::scaleLevel(speed)) spd_set_voice_rate(m_connection, *rate);
        if (auto tone = speechd::scaleLevel(pitch)) spd_set_voice_pitch(m_connection, *tone);
        return true;
    }

    void selectVoice(int number) {
        // Asked for and read here rather than through spd_list_synthesis_voices(), which
        // reads the answer in quadratic time: with espeak-ng's thousands of voices and
        // variants that alone held the start up for more than a second.
        char* reply = nullptr;
        std::vector<speechd::VoiceEntry> voices;
        if (spd_execute_command_with_reply(m_connection, "LIST SYNTHESIS_VOICES", &reply) == 0 &&
            reply)
            voices = speechd::parseVoiceList(reply);
        std::free(reply);
        if (auto name = speechd::chooseVoice(voices, number))
            spd_set_synthesis_voice(m_connection, name->c_str());
    }

    SPDConnection* m_connection = nullptr;
    int m_slot = -1;
    [[maybe_unused]] int m_type = 0;
    int m_lastSaid = 0;  // id of the last text handed over; 0 when none
    std::chrono::steady_clock::time_point m_lastProbe;
    // Set by stop(): past it, the text counts as cut even without the service's notice.
    std::optional<std::chrono::steady_clock::time_point> m_cancelDeadline;
};

}  // namespace

std::unique_ptr<ExternalSpeechEngine> makeSpeechDispatcherEngine() {
    return std::make_unique<SpeechDispatcherEngine>();
}

}  // namespace platform
