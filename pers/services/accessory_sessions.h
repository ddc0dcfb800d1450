// Accessory sessions: up to two attached clients (accessories or control
// heads of the PERS hub) open a session by sending their client id in
// 0x2C31. Each session then gets, in three stages and each stage once, the
// hub's mode words (0x1C6A), the hub state (0x1C6B) and a ping (0x1C6C,
// followed by a category-11 status event while the hub flag is set). A stage
// is sent only once the hub has its data: the system messages tell this
// module when the mode words are known and when stages 2 and 3 are allowed.
//
// Session record (two, fields in order): client id (u32); stage (u32: 0 new,
// 1 mode words sent, 2 state sent, 3 ping sent); in use; stage-1, stage-2
// and stage-3 sent (bytes).
//
// 0x2C31 session register (12 bytes, copy to the PERS task): the head, then
// 8 u32 client id in place of an address. Example for client 9:
//   head (12, 0x2C31, kind 0) | 00 00 00 09
//
// A client that registers while stage 2 is already allowed gets only the
// power-down request 0x2842: the radio powers down with restart so that the
// start-up runs again with the new client. A third distinct client while
// both records are in use is counted, logged and ignored; both sessions stay
// as they are.
//
// PERS task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"

constexpr uint16_t PERS_MSG_SESSION_REGISTER = 0x2C31;
constexpr uint16_t PERS_MSG_ACCESSORY_POWER_DOWN = 0x2842;
constexpr uint32_t PERS_SESSION_REGISTER_BYTES = 12;  // the word form (core/msg_forms.h)
static_assert(PERS_SESSION_REGISTER_BYTES == MSG_WORD_BYTES);
constexpr uint32_t PERS_ACCESSORY_SESSIONS = 2;
constexpr uint32_t PERS_ACCESSORY_MODE_WORDS = 7;  // bytes 12..18 of the system message

enum : uint32_t {
  PERS_LOG_ACCESSORY_FULL = 9710,   // a third distinct client (client id, session count)
  PERS_LOG_ACCESSORY_STAGE = 9711,  // a stage step finds a session in a later stage (client id, stage)
  PERS_LOG_ACCESSORY_SHORT = 9712,  // a message shorter than it reads (id, size)
};

// 0x2C31's step of the system messages: the client id is word 8.
void pers_AccessorySessionMessage(uint32_t client);
// The mode words are known: bytes 12..18 of the message.
void pers_AccessoryModeWords(const TaskMessage* m);
// Stage 2 is allowed; object and value go into 0x1C6B (word 20, byte 16).
void pers_AccessoryStage2Allow(uint32_t id, uint32_t object, uint8_t value);
void pers_AccessoryStage3Allow();
// Sends 0x2C31 with the client id.
void pers_PostSessionRegister(uint32_t client);

// For tests.
struct PersAccessorySession {
  uint32_t client;
  uint32_t stage;
  uint8_t in_use;
  uint8_t sent1, sent2, sent3;
};
PersAccessorySession pers_AccessorySessionView(uint32_t index);
uint16_t pers_AccessorySessionCount();
void pers_AccessorySessionsTestReset();
