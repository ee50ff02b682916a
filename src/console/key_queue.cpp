/*
 * Keeps key bytes in a ring. m_head is the front slot and m_count is how many bytes are held, so
 * the tail is their sum modulo kCapacity, and pushFront steps the head back one slot.
 */
#include "console/key_queue.h"

namespace console {

bool KeyQueue::push(uint8_t byte, uint8_t modifiers) {
    if (m_count >= kCapacity) return false;
    int tail = (m_head + m_count) % kCapacity;
    m_bytes[tail] = byte;
    m_modifiers[tail] = modifiers;
    ++m_count;
    return true;
}

bool KeyQueue::pushExtended(uint8_t code, uint8_t modifiers) {
    // Needs two free slots: at 62 bytes the key goes in, at 63 it is refused, so a 0 is never left
    // without its code.
    if (m_count > kCapacity - 2) return false;
    push(0, modifiers);
    push(code, modifiers);
    return true;
}

bool KeyQueue::pushFront(uint8_t byte, uint8_t modifiers) {
    if (m_count >= kCapacity) return false;
    m_head = (m_head + kCapacity - 1) % kCapacity;
    m_bytes[m_head] = byte;
    m_modifiers[m_head] = modifiers;
    ++m_count;
    return true;
}

uint8_t KeyQueue::pop() {
    if (m_count == 0) return 0;
    uint8_t b = m_bytes[m_head];
    m_head = (m_head + 1) % kCapacity;
    --m_count;
    return b;
}

}  // namespace console
