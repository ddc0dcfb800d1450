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

// The addressed form most PERS messages take: the head, the 4-byte address
// (sender node, sender port, receiver node, receiver port) at 8, then the
// message's own fields from 12, big-endian. A message's own header names its
// size and the offsets of its fields from MSG_ADDRESSED_AT_BODY.
// e.g. 0x2842 (12 bytes) from node 3 port 0 to node 1 port 2, from byte 8:
//   03 00 01 02
constexpr uint32_t MSG_ADDRESSED_AT_ADDRESS = 8;
constexpr uint32_t MSG_ADDRESSED_AT_BODY = 12;
static_assert(MSG_ADDRESSED_AT_ADDRESS == sizeof(TaskMessage) &&
              MSG_ADDRESSED_AT_BODY == MSG_ADDRESSED_AT_ADDRESS + sizeof(MessageAddress));

// m: size bytes (at least MSG_ADDRESSED_AT_BODY); the head and the address,
// the rest zeroed.
inline void sys_AddressedPut(uint8_t* m, uint16_t size, uint16_t id, uint32_t kind, const MessageAddress& a) {
  *reinterpret_cast<TaskMessage*>(m) = {size, id, kind};
  m[MSG_ADDRESSED_AT_ADDRESS] = a.sender_node;
  m[MSG_ADDRESSED_AT_ADDRESS + 1] = a.sender_port;
  m[MSG_ADDRESSED_AT_ADDRESS + 2] = a.receiver_node;
  m[MSG_ADDRESSED_AT_ADDRESS + 3] = a.receiver_port;
  for (uint32_t i = MSG_ADDRESSED_AT_BODY; i < size; ++i) m[i] = 0;
}
// The address; zero for a message that ends before it.
inline MessageAddress sys_AddressedAddress(const TaskMessage* m) {
  if (m->size < MSG_ADDRESSED_AT_BODY) return {};
  const uint8_t* a = reinterpret_cast<const uint8_t*>(m) + MSG_ADDRESSED_AT_ADDRESS;
  return {a[0], a[1], a[2], a[3]};
}
// The u32 at `at` (from the message's start); 0 for a message that ends
// before its last byte.
inline uint32_t sys_AddressedWord(const TaskMessage* m, uint32_t at) {
  return m->size >= at + 4 ? sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + at) : 0;
}
// The byte at `at`; 0 for a message that ends before it.
inline uint8_t sys_AddressedByte(const TaskMessage* m, uint32_t at) {
  return m->size > at ? reinterpret_cast<const uint8_t*>(m)[at] : 0;
}
