// The two small message forms every task posts: the event (sys_SendEvent)
// and the word (sys_SendWord). One definition for the poster (core/msg.cpp
// builds both) and every handler that reads the value.
//
// Both are 12 bytes: the 8-byte TaskMessage head (the host's record), then
//   event: +8 u8 value, +9..+11 zero
//   word:  +8 u32 value, big-endian
// e.g. from byte 8, event value 1: 01 00 00 00; word value 2: 00 00 00 02
// No pointer: the same bytes whatever sizeof(void*) is.
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"

constexpr uint16_t MSG_EVENT_BYTES = 12;
constexpr uint16_t MSG_EVENT_AT_VALUE = 8;
constexpr uint16_t MSG_WORD_BYTES = 12;
constexpr uint16_t MSG_WORD_AT_VALUE = 8;
static_assert(MSG_EVENT_AT_VALUE == sizeof(TaskMessage) && MSG_EVENT_BYTES == MSG_EVENT_AT_VALUE + 4);
static_assert(MSG_WORD_AT_VALUE == sizeof(TaskMessage) && MSG_WORD_BYTES == MSG_WORD_AT_VALUE + 4);

// m: MSG_EVENT_BYTES bytes; the whole message, head included (plain kind).
inline void sys_EventPut(uint8_t* m, uint16_t id, uint8_t value) {
  *reinterpret_cast<TaskMessage*>(m) = {MSG_EVENT_BYTES, id, MSG_KIND_PLAIN};
  m[MSG_EVENT_AT_VALUE] = value;
  m[MSG_EVENT_AT_VALUE + 1] = m[MSG_EVENT_AT_VALUE + 2] = m[MSG_EVENT_AT_VALUE + 3] = 0;
}
// The event's value; 0 for a message that ends before it.
inline uint8_t sys_EventValue(const TaskMessage* m) {
  return m->size > MSG_EVENT_AT_VALUE ? reinterpret_cast<const uint8_t*>(m)[MSG_EVENT_AT_VALUE] : 0;
}

// m: MSG_WORD_BYTES bytes; the whole message, head included (plain kind).
inline void sys_WordPut(uint8_t* m, uint16_t id, uint32_t value) {
  *reinterpret_cast<TaskMessage*>(m) = {MSG_WORD_BYTES, id, MSG_KIND_PLAIN};
  sys_PutBe32(m + MSG_WORD_AT_VALUE, value);
}
// The word's value; 0 for a message that ends before its last byte.
inline uint32_t sys_WordValue(const TaskMessage* m) {
  return m->size >= MSG_WORD_BYTES ? sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + MSG_WORD_AT_VALUE) : 0;
}
