#pragma once

// The console's key queue: 64 bytes, first in first out. A plain key is one byte; any other
// key is two, 0 then its extended code. Each byte remembers the modifiers that were held
// with its key, so that a program can ask about Shift or Ctrl when it reads the key.

#include <array>
#include <cstdint>

namespace console {

class KeyQueue {
public:
    static constexpr int kCapacity = 64;

    // Appends one byte; a full queue drops it (false).
    bool push(uint8_t byte, uint8_t modifiers = 0);
    // Appends 0 and the code; both need room or the key is dropped (false).
    bool pushExtended(uint8_t code, uint8_t modifiers = 0);
    // Puts one byte back in front of the others (a key read and handed back must come
    // before the keys typed after it); a full queue drops it (false).
    bool pushFront(uint8_t byte, uint8_t modifiers = 0);

    int size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // Removes the first byte; 0 when empty (callers check first).
    uint8_t pop();
    uint8_t front() const { return m_bytes[m_head]; }
    uint8_t frontModifiers() const { return m_modifiers[m_head]; }
    // The byte `i` places behind the front (0 is the front); callers check size() first.
    uint8_t at(int i) const { return m_bytes[(m_head + i) % kCapacity]; }
    void clear() { m_head = m_count = 0; }

private:
    std::array<uint8_t, kCapacity> m_bytes{};
    std::array<uint8_t, kCapacity> m_modifiers{};
    int m_head = 0;
    int m_count = 0;
};

}  // namespace console
