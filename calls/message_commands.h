// Message commands from the data port and the short data reply (PERS task).
//
// Message 0x282E (200 bytes, from the serial command protocol) routes a
// message command to the service that sends it, always on the selected
// channel: 10 byte client node, 11 byte client port, 12 u32 kind
// (big-endian), 18 the command text, read up to its terminator within the
// message.
//
// The short data reply holds the reply to a received short data frame:
// states 0 idle, 1 ready, 2 frame received, 3 waiting (replyTimer runs), 4
// session requested, 5 sent. When replyTimer expires (PERS message 0x1412)
// the reply is sent at once, or, in session mode (0x2846 on, 0x2845 off),
// once a service session was granted. Outside session mode, events 0x2C58
// and 0x2C59 tell the PERS task that a reply is pending and no longer
// pending.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint16_t CALL_MSG_MESSAGE_COMMAND = 0x282E;
constexpr uint16_t CALL_MSG_REPLY_EXPIRED = MSG_ID_SHORT_DATA_REPLY_EXPIRED;
constexpr uint16_t CALL_EVT_REPLY_PENDING = 0x2C58;
constexpr uint16_t CALL_EVT_REPLY_DONE = 0x2C59;
constexpr uint32_t CALL_REPLY_SESSION_PRIORITY = 8;
constexpr uint8_t CALL_REPLY_NODE = 3;
constexpr uint8_t CALL_REPLY_PORT = 2;

enum ShortDataReplyState : uint32_t {
  REPLY_IDLE = 0,
  REPLY_READY = 1,
  REPLY_FRAME = 2,
  REPLY_WAITING = 3,
  REPLY_SESSION = 4,
  REPLY_SENT = 5,
};

enum : uint32_t {
  CALL_LOG_REPLY_SESSION_ENDED = 3811,  // the session ended outside state 4 (state, reason)
  CALL_LOG_PATH_TEXT_FAILED = 3812,     // the data path's own text (kind 8) did not go (result, detail)
};

void call_MessageCommand(const TaskMessage* m);  // 0x282E

// The short data reply's steps, called by the data path.
void call_ShortDataReplySetup();
void call_ShortDataReplyIdle();
void call_ShortDataReplyFrameReceived(uint16_t channel);
void call_ShortDataReplyRequested(uint32_t ms);
void call_ShortDataReplyExpired();             // 0x1412
void call_ShortDataReplySessionMode(uint8_t on);  // 0x2846 (1) and 0x2845 (0)
void call_ShortDataReplyReady();
void call_ShortDataReplySetValue(uint16_t value);
void call_ShortDataReplyCloseSession();
// "s" and two hex digits: their value; anything else 0.
uint32_t call_ShortDataReplyParseHeader(const char* text);

// Test support.
struct ShortDataReplyView {
  uint32_t state;
  uint8_t sessionMode;
  uint8_t pendingReported;
  uint16_t channel;
  uint16_t value;
  bool replyTimer, holdTimer;
  uint32_t session;
};
ShortDataReplyView call_ShortDataReplyView();
void call_ShortDataReplyTestReset();
