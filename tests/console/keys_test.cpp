/*
 * Tests how KeyTranslator turns input events into the bytes of a KeyQueue, how the queue stores,
 * drops and hands back keys, and how the braille keyboard turns chords into characters. The
 * helpers build event sequences: press sends down, an optional character and up; chord presses
 * every key of a chord before releasing any. A test that keeps one translator across steps relies
 * on the state it carries from one event to the next, such as break handling, braille mode and the
 * mode-two number and capital conventions. handle also returns a KeyAction, which some tests check
 * instead of the queue.
 */
#include "console/key_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tty_backend.h"

using namespace console;
using platform::InputEvent;
using platform::Key;
namespace mods = platform::mods;

namespace {

// Pops until empty and returns the bytes in queue order, so the queue is empty again for the next
// check.
std::vector<int> drain(KeyQueue& q) {
    std::vector<int> out;
    while (!q.empty()) out.push_back(q.pop());
    return out;
}

// One press: key down, the character it types (if any), key up.
std::vector<int> press(KeyTranslator& t, Key key, uint8_t m = 0, char symbol = 0, int byte = -1) {
    KeyQueue q;
    t.handle(InputEvent::keyDown(key, m, symbol), q);
    // byte defaults to -1, so a key with no typed character sends only its down and up events; the
    // cast keeps values up to 255, such as 0xE7.
    if (byte >= 0) t.handle(InputEvent::character(static_cast<uint8_t>(byte), m), q);
    t.handle(InputEvent::keyUp(key, m, symbol), q);
    return drain(q);
}

// A braille chord: the dots' keys go down together and come up together.
std::vector<int> chord(KeyTranslator& t, std::initializer_list<char> keys, KeyQueue& q) {
    // Every key goes down before any comes up, so the translator sees them held together; a space
    // in the list becomes Key::Space and any other character becomes Key::Letter with that symbol.
    // No character events are sent.
    for (char k : keys)
        t.handle(k == ' ' ? InputEvent::keyDown(Key::Space, 0, ' ') : InputEvent::keyDown(Key::Letter, 0, k), q);
    for (char k : keys)
        t.handle(k == ' ' ? InputEvent::keyUp(Key::Space, 0, ' ') : InputEvent::keyUp(Key::Letter, 0, k), q);
    return drain(q);
}

// One queue and one translator serve every chord, so a number sign or capital sign in one chord
// still applies to the chords after it; each byte is appended as a char.
std::string typeChords(KeyTranslator& t, std::initializer_list<std::initializer_list<char>> chords) {
    KeyQueue q;
    std::string out;
    for (auto c : chords)
        for (int b : chord(t, c, q)) out += static_cast<char>(b);
    return out;
}

}  // namespace

TEST(KeyTranslation, ExtendedKeysFromTheTable) {
    KeyTranslator t;
    // Each case gives a key, its modifiers and the bytes expected from the key down alone; an
    // empty list means nothing is queued.
    struct { Key key; uint8_t mods; std::vector<int> bytes; } cases[] = {
        {Key::F1, 0, {0, 59}},          {Key::F10, 0, {0, 68}},       {Key::F11, 0, {0, 69}},
        {Key::F12, mods::kCtrl, {0, 105}}, {Key::F1, mods::kCtrl, {0, 94}},
        {Key::Left, mods::kCtrl, {0, 115}}, {Key::Right, 0, {0, 77}}, {Key::Up, mods::kCtrl, {0, 113}},
        {Key::Home, mods::kCtrl, {0, 119}}, {Key::PageUp, mods::kCtrl, {0, 132}},
        {Key::PageDown, 0, {0, 81}},   {Key::Delete, mods::kCtrl, {0, 83}},
        {Key::Insert, 0, {0, 82}},     {Key::Insert, mods::kShift, {0, 254}},
        {Key::Insert, mods::kCtrl, {0, 255}},
        {Key::Down, mods::kShift, {0, 80}},  // Shift is seen by asking, not by the code
        {Key::Left, mods::kAlt, {0, 75}},    // Alt+Left and Alt+Right reach the table
        {Key::F5, mods::kAlt, {}},           // other Alt keys belong to the window system
        {Key::Letter, mods::kAlt, {}},
    };
    for (auto& c : cases) {
        KeyQueue q;
        // Only a key down is sent, so these keys must be queued at key down; Key::Letter gets the
        // symbol 'X' so that the Alt+letter case has a character.
        t.handle(InputEvent::keyDown(c.key, c.mods, c.key == Key::Letter ? 'X' : 0), q);
        EXPECT_EQ(drain(q), c.bytes) << int(c.key) << " mods " << int(c.mods);
    }
}

TEST(KeyTranslation, CharactersAndTheirCtrlForms) {
    KeyTranslator t;
    // Ctrl changes Enter's 13 into 10 and Backspace's 8 into 127; Ctrl+B's byte 2 and the byte
    // 0xE7 pass through unchanged.
    EXPECT_EQ(press(t, Key::Enter, mods::kCtrl, 0, 13), (std::vector<int>{10}));
    EXPECT_EQ(press(t, Key::Enter, 0, 0, 13), (std::vector<int>{13}));
    EXPECT_EQ(press(t, Key::Backspace, mods::kCtrl, 0, 8), (std::vector<int>{127}));
    EXPECT_EQ(press(t, Key::Letter, mods::kCtrl, 'B', 2), (std::vector<int>{2}));
    EXPECT_EQ(press(t, Key::Escape, 0, 0, 27), (std::vector<int>{27}));
    EXPECT_EQ(press(t, Key::Other, 0, 0, 0xE7), (std::vector<int>{0xE7}));
}

TEST(KeyTranslation, AltLettersAndDigitsWithCtrlAltOrWithBreakHandlingOff) {
    KeyTranslator t;
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // codes[i] is the second byte expected for letters[i] with Ctrl+Alt; each pair starts with 0.
    const int codes[] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(press(t, Key::Letter, mods::kCtrl | mods::kAlt, letters[i]), (std::vector<int>{0, codes[i]}))
            << letters[i];
    // Digits '1' to '9' run from 120 to 128 and '0' comes after them at 129.
    EXPECT_EQ(press(t, Key::Digit, mods::kCtrl | mods::kAlt, '1'), (std::vector<int>{0, 120}));
    EXPECT_EQ(press(t, Key::Digit, mods::kCtrl | mods::kAlt, '9'), (std::vector<int>{0, 128}));
    EXPECT_EQ(press(t, Key::Digit, mods::kCtrl | mods::kAlt, '0'), (std::vector<int>{0, 129}));
    EXPECT_EQ(press(t, Key::F9, mods::kCtrl | mods::kAlt), (std::vector<int>{0, 102}));

    t.setBreakHandling(false);  // the editor reads Alt combinations as keys
    // With break handling off, plain Alt+X gives the same pair as Ctrl+Alt+X, {0, 45}, the entry
    // for X in codes.
    EXPECT_EQ(press(t, Key::Letter, mods::kAlt, 'X'), (std::vector<int>{0, 45}));
    KeyQueue q;
    EXPECT_EQ(t.handle(InputEvent::keyDown(Key::F4, mods::kAlt), q), KeyAction::None);
    EXPECT_EQ(t.handle(InputEvent::keyDown(Key::Break, mods::kCtrl), q), KeyAction::None);
    EXPECT_EQ(t.handle(InputEvent::of(InputEvent::Type::Close), q), KeyAction::None);
    // Break handling off silences Alt+F4, Ctrl+Break and Close, but Quit still returns Shutdown;
    // turning it back on makes all of them Shutdown. The queue is never checked here.
    EXPECT_EQ(t.handle(InputEvent::of(InputEvent::Type::Quit), q), KeyAction::Shutdown);
    t.setBreakHandling(true);
    EXPECT_EQ(t.handle(InputEvent::keyDown(Key::F4, mods::kAlt), q), KeyAction::Shutdown);
    EXPECT_EQ(t.handle(InputEvent::keyDown(Key::Break, mods::kCtrl), q), KeyAction::Shutdown);
    EXPECT_EQ(t.handle(InputEvent::of(InputEvent::Type::Close), q), KeyAction::Shutdown);
}

TEST(KeyTranslation, MouseButtonsAndWheel) {
    KeyTranslator t;
    KeyQueue q;
    // Both lambdas build the event with InputEvent::of and set only the button or wheel field; all
    // of them feed the same queue.
    auto click = [&](platform::MouseButton b) {
        InputEvent e = InputEvent::of(InputEvent::Type::MouseButton);
        e.button = b;
        t.handle(e, q);
    };
    auto wheel = [&](int8_t w) {
        InputEvent e = InputEvent::of(InputEvent::Type::Wheel);
        e.wheel = w;
        t.handle(e, q);
    };
    click(platform::MouseButton::Left);
    click(platform::MouseButton::Right);
    click(platform::MouseButton::Middle);
    wheel(1);
    wheel(-1);
    // Left gives 13, right 27, middle {0, 67}, wheel up {0, 72} and wheel down {0, 80}.
    EXPECT_EQ(drain(q), (std::vector<int>{13, 27, 0, 67, 0, 72, 0, 80}));

    // The click that activates the window is not a key; the next one is.
    InputEvent focus = InputEvent::of(InputEvent::Type::FocusGained);
    // A focus event with a button held makes the translator swallow the next left click, so the
    // two clicks after it queue a single 13.
    focus.buttonHeld = true;
    t.handle(focus, q);
    click(platform::MouseButton::Left);
    click(platform::MouseButton::Left);
    EXPECT_EQ(drain(q), (std::vector<int>{13}));
}

TEST(KeyTranslation, TerminalEscThenAKeyIsAltOnlyWhenThatMeansSomething) {
    struct {
        bool breakHandling;
        const char* bytes;
        std::vector<int> queued;
    } cases[] = {
        // Alt letters and digits mean nothing outside the editor: Esc and the key both count.
        {true, "\x1bx", {27, 'x'}},
        {true, "\x1b" "1", {27, '1'}},
        {true, "\x1bX", {27, 'X'}},
        {true, "\x1b\r", {27, 13}},
        {true, "\x1b\x1b", {27, 27}},
        {true, "\x1b\xc3\xa7", {27, 0xE7}},
        {true, "\x1b\x02", {0, 48}},  // Ctrl+Alt+B always means something
        // In the editor Alt with a letter or digit is a key of its own.
        {false, "\x1bx", {0, 45}},
        {false, "\x1b" "1", {0, 120}},
        {false, "\x1b.", {27, '.'}},
        {false, "\x1b\r", {27, 13}},
        {false, "\x1b\x7f", {27, 8}},
        // Shift+Tab is Tab, with Shift held.
        {true, "\x1b[Z", {9}},
    };
    for (const auto& c : cases) {
        // A fresh translator for each case, so no Esc left pending by one case can change the
        // next.
        KeyTranslator t;
        t.setBreakHandling(c.breakHandling);
        std::string bytes = c.bytes;
        std::vector<InputEvent> events;
        platform::decodeTerminalInput(bytes, true, events);
        KeyQueue q;
        // Every decoded event is fed in order; with break handling on, Esc followed by a letter or
        // digit stays two keys, but Esc with Ctrl+B becomes the extended pair {0, 48}.
        for (const InputEvent& e : events) t.handle(e, q);
        EXPECT_EQ(drain(q), c.queued) << c.bytes << " break handling " << c.breakHandling;
    }
    KeyTranslator t;
    KeyQueue q;
    std::string backTab = "\x1b[Z";
    std::vector<InputEvent> events;
    platform::decodeTerminalInput(backTab, true, events);
    for (const InputEvent& e : events) t.handle(e, q);
    // A separate run checks that the Tab decoded from the back-tab sequence carries Shift in the
    // queue's modifiers.
    EXPECT_EQ(q.frontModifiers(), mods::kShift);
}

TEST(KeyQueue, AKeyHandedBackGoesInFront) {
    KeyQueue q;
    q.push('b');
    EXPECT_TRUE(q.pushFront('a'));  // in front of the ring's first cell
    EXPECT_EQ(drain(q), (std::vector<int>{'a', 'b'}));
    // Pushing and popping 62 keys moves the queue's start 62 cells along the ring, so 'b' and 'c'
    // and the 'a' put in front of them sit away from the ring's first cell.
    for (int i = 0; i < 62; ++i) q.push('a');
    for (int i = 0; i < 62; ++i) q.pop();
    q.push('b');
    q.push('c');
    // pushFront also takes modifiers, and frontModifiers reports them for the key handed back.
    EXPECT_TRUE(q.pushFront('a', mods::kShift));
    EXPECT_EQ(q.frontModifiers(), mods::kShift);
    EXPECT_EQ(drain(q), (std::vector<int>{'a', 'b', 'c'}));
    // The queue is empty after the drain, so kCapacity pushes fill it; pushFront then fails and
    // leaves the front key unchanged.
    for (int i = 0; i < KeyQueue::kCapacity; ++i) q.push('z');
    EXPECT_FALSE(q.pushFront('a'));
    EXPECT_EQ(q.front(), 'z');
}

TEST(KeyQueue, AFullQueueDropsKeys) {
    KeyTranslator t;
    KeyQueue q;
    // 70 characters into a queue that keeps 64: the last six are dropped.
    for (int i = 0; i < 70; ++i) t.handle(InputEvent::character('a'), q);
    EXPECT_EQ(q.size(), 64);
    q.pop();
    q.pop();
    q.pop();  // 61 left: an extended key (two bytes) fits, a second one does not
    // F1 takes two cells, 61 to 63.
    t.handle(InputEvent::keyDown(Key::F1), q);
    EXPECT_EQ(q.size(), 63);
    // F2 needs two cells with one free and is dropped whole, so no half of an extended key is ever
    // queued.
    t.handle(InputEvent::keyDown(Key::F2), q);
    EXPECT_EQ(q.size(), 63);
    EXPECT_TRUE(q.push('z'));
    EXPECT_FALSE(q.push('z'));
    // The last free cell takes one byte; after that both push and pushExtended fail.
    EXPECT_FALSE(q.pushExtended(59));
}

TEST(KeyQueue, RemembersTheModifiersOfEachKey) {
    KeyTranslator t;
    KeyQueue q;
    // Shift+Down queues two bytes, both tagged with Shift, so the second byte still reports Shift
    // after the first is popped, and 'a' reports 0.
    t.handle(InputEvent::keyDown(Key::Down, mods::kShift), q);
    t.handle(InputEvent::character('a'), q);
    EXPECT_EQ(q.frontModifiers(), mods::kShift);
    q.pop();
    EXPECT_EQ(q.frontModifiers(), mods::kShift);
    q.pop();
    EXPECT_EQ(q.frontModifiers(), 0);
}

TEST(BrailleKeyboard, ModeOneTypesTheTableCharacters) {
    KeyTranslator t;
    t.braille().setMode(1);
    // F, D, S, J, K and L are dots 1 to 6 in the cases of this file: F gives a, F+D gives b, F+J
    // gives c, and S alone gives an apostrophe.
    EXPECT_EQ(typeChords(t, {{'F'}, {'F', 'D'}, {'F', 'J'}, {'S'}, {'D', 'J', 'K', 'L', 'F', 'S'}}),
              "abc'\xE9");  // all six dots: é
    // With space: control characters and the space itself; the Char events of the keys
    // are not typed in braille mode.
    KeyQueue q;
    // With space held the chords give control characters: dots 1-3-4 give 13, 1-2-5 give 8, 2-4
    // give 9, 4-6 give 27; space alone gives 32.
    EXPECT_EQ(chord(t, {' ', 'F', 'S', 'J'}, q), (std::vector<int>{13}));
    EXPECT_EQ(chord(t, {' ', 'F', 'D', 'K'}, q), (std::vector<int>{8}));
    EXPECT_EQ(chord(t, {' ', 'D', 'J'}, q), (std::vector<int>{9}));
    EXPECT_EQ(chord(t, {' ', 'J', 'L'}, q), (std::vector<int>{27}));
    EXPECT_EQ(chord(t, {' '}, q), (std::vector<int>{32}));
    t.handle(InputEvent::character('f'), q);
    t.handle(InputEvent::character(' '), q);
    t.handle(InputEvent::character('3'), q);
    // Character events of the dot keys and space are dropped in braille mode, while '3', which is
    // not a dot key, is still queued.
    EXPECT_EQ(drain(q), (std::vector<int>{'3'}));
}

TEST(BrailleKeyboard, ModeTwoConventions) {
    struct { const char* name; std::initializer_list<std::initializer_list<char>> chords; const char* typed; } cases[] = {
        {"number sign then a", {{'S', 'J', 'K', 'L'}, {'F'}}, "1"},
        {"numbers until dot 5", {{'S', 'J', 'K', 'L'}, {'F', 'D'}, {'D', 'J'}, {'K'}, {'F'}}, "29~a"},
        {"j is zero", {{'S', 'J', 'K', 'L'}, {'D', 'J', 'K'}}, "0"},
        {"capital next", {{'J', 'L'}, {'F', 'D'}, {'F'}}, "Ba"},
        {"capital lock", {{'J', 'L'}, {'J', 'L'}, {'F'}, {'F', 'D'}}, "AB"},
        {"dot 3 is a period", {{'S'}}, "."},
        {"dots 1-5-6 are @", {{'F', 'K', 'L'}}, "@"},
    };
    // A fresh translator per case, so one case's number sign or capital lock cannot reach the
    // next.
    for (auto& c : cases) {
        KeyTranslator t;
        t.braille().setMode(2);
        EXPECT_EQ(typeChords(t, c.chords), c.typed) << c.name;
    }
}

TEST(BrailleKeyboard, CapitalLockLastsUntilAChordWithSpace) {
    KeyTranslator t;
    t.braille().setMode(2);
    // The capital lock holds for A and B and ends with the space chord, so the last F gives a
    // lowercase a.
    EXPECT_EQ(typeChords(t, {{'J', 'L'}, {'J', 'L'}, {'F'}, {'F', 'D'}, {' '}, {'F'}}), "AB a");
    // A key that is neither a letter nor space also ends the conventions.
    KeyQueue q;
    // Two capital signs alone type nothing; the lock stays set until the Enter release below ends
    // it.
    EXPECT_EQ(typeChords(t, {{'J', 'L'}, {'J', 'L'}}), "");
    t.handle(InputEvent::keyUp(Key::Enter), q);
    // typeChords uses its own queue, so q here only receives the Enter release.
    EXPECT_EQ(typeChords(t, {{'F'}}), "a");
}

TEST(BrailleKeyboard, CtrlKeysAreNotDotsAndAReleasedDotNeverSticks) {
    KeyTranslator t;
    t.braille().setMode(1);
    KeyQueue q;
    t.handle(InputEvent::keyDown(Key::Letter, mods::kCtrl, 'F'), q);
    t.handle(InputEvent::character(6, mods::kCtrl), q);
    t.handle(InputEvent::keyUp(Key::Letter, mods::kCtrl, 'F'), q);
    // F held with Ctrl is not dot 1: its character 6 is queued as typed and no chord is made.
    EXPECT_EQ(drain(q), (std::vector<int>{6}));
    // Dot 1 goes down plainly but comes up with Ctrl held: no chord, and the next one works.
    t.handle(InputEvent::keyDown(Key::Letter, 0, 'F'), q);
    t.handle(InputEvent::keyUp(Key::Letter, mods::kCtrl, 'F'), q);
    // The release with Ctrl still removes dot 1 from the held dots, so the next chord is exactly
    // dots 1-2 and the lone down and up queued nothing.
    EXPECT_EQ(typeChords(t, {{'F', 'D'}}), "b");
    EXPECT_TRUE(q.empty());
}

TEST(BrailleKeyboard, SwitchingKeys) {
    KeyTranslator t;
    KeyQueue q;
    const uint8_t ctrlAlt = mods::kCtrl | mods::kAlt;
    // Ctrl+Alt+F12 turns braille off and Ctrl+Alt+F11 steps between modes 1 and 2; only a real
    // change returns BrailleModeChanged, and no byte is ever queued.
    EXPECT_EQ(t.handle(InputEvent::keyDown(Key::F12, ctrlAlt), q), KeyAction::None);  // already off
    EXPECT_EQ(t.handle(InputEvent::keyDown(Key::F11, ctrlAlt), q), KeyAction::BrailleModeChanged);
    EXPECT_EQ(t.braille().mode(), 1);
    t.handle(InputEvent::keyDown(Key::F11, ctrlAlt), q);
    EXPECT_EQ(t.braille().mode(), 2);
    t.handle(InputEvent::keyDown(Key::F11, ctrlAlt), q);
    EXPECT_EQ(t.braille().mode(), 1);
    EXPECT_EQ(t.handle(InputEvent::keyDown(Key::F12, ctrlAlt), q), KeyAction::BrailleModeChanged);
    EXPECT_EQ(t.braille().mode(), 0);
    EXPECT_TRUE(q.empty());
}
