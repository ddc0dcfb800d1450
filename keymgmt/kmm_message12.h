// Message 12 and the key management idle timer.
//
// Message 12: the radio answers a received message 12 with its own (body 0),
// and sends one to the key management facility when the user asks for it
// (PERS message 0x1CBE code 0), with body 1 when it holds a key-encryption
// key, else 2. The outcome of the user's request goes to the PERS task as
// message 0x1CBC, 16 bytes:
//   OFFSET  SIZE  FIELD
//     0     8     TaskMessage head: size 16, id 0x1CBC, kind plain
//     8     1     sender node 4
//     9     1     sender port 2
//    10     1     receiver node (the local node)
//    11     1     receiver port (the local port)
//    12     4     result code, big-endian: 0 answered, 1 no answer after
//                 the engine's repetitions, 2 not started (engine busy or
//                 its queue refused)
// e.g. code 2 on node 1 port 0: (head) 04 02 01 00 00 00 00 02.
// A request while another is pending gives no second result.
//
// The idle timer: periodic, restarted by every received message while the
// engine is idle and by every channel change. At each expiry (posted to the
// PERS task with its start count; a stale one is dropped) the radio acts by
// the transport in use: kind 3 asks for message 37 (when the profile wants
// it), kind 4 sends the power-down request 0x2842 (12 bytes: head, sender
// node 3, port 0, the local node and port), kind 2 re-arms the data-service
// registration, kinds 0 and 1 nothing. The codeplug period (field 0x1E90B,
// hours) of 0 stops the timer (logged), and one above 1193 hours is clamped
// to 1193 hours, the most milliseconds a 32-bit period holds.
//
// PERS task, except kmm_IdleTimerExpired (timer context; it only posts).
#pragma once

#include <cstdint>

constexpr uint32_t KMM_IDLE_INITIAL_MS = 120000;
constexpr uint32_t KMM_HOUR_MS = 3600000;
constexpr uint32_t KMM_IDLE_MAX_HOURS = 0xFFFFFFFFu / KMM_HOUR_MS;  // 1193
constexpr uint32_t KMM_FIELD_IDLE_HOURS = 0x1E90B;
constexpr uint8_t KMM_MESSAGE_HELLO = 12;
constexpr uint16_t KMM_MSG_HELLO_RESULT = 0x1CBC;
constexpr uint16_t KMM_MSG_POWER_DOWN = 0x2842;

enum KmmHelloResult : uint32_t {
  KMM_HELLO_ANSWERED = 0,
  KMM_HELLO_NO_ANSWER = 1,
  KMM_HELLO_NOT_STARTED = 2,
};

enum : uint32_t {
  KMM_LOG_HELLO_WRITE = 14210,   // a body byte of message 12 not written, or no stream
  KMM_LOG_IDLE_STOPPED = 14211,  // the codeplug's idle period is 0 hours: the timer stays stopped (record, 0)
  KMM_LOG_IDLE_CLAMPED = 14212,  // an idle period above 1193 hours, clamped (record, hours)
};

enum : uint32_t {
  KMM_FATAL_IDLE_CONFIG = 0x6B6D0C01,  // the idle period configured while instance 1 is closed (record, 0)
};

// The dispatcher's handler of a received message 12 (the response header is
// written): a waiting message 7 goes out now, the body 0, kmm_HandlerDone(0, 0).
void kmm_AnswerMessage12();
// The body writer of the radio's own message 12.
void kmm_WriteMessage12Body();
// A user's request for message 12.
void kmm_RequestMessage12();
// The engine ends its wait for the answer to the radio's message 12.
void kmm_Message12Finished(bool answered);
// Clears the pending request and sends 0x1CBC with the code to the PERS task.
void kmm_PostMessage12Result(uint32_t code);
// The PERS entry of message 0x1CBE code 0.
void kmm_Message1CBE();

void kmm_IdleTimerStart(uint32_t period_ms);
// Starts the timer with the period of KMM configuration record `record`.
void kmm_IdleTimerConfigure(uint16_t record);
void kmm_IdleTimerRestart();
void kmm_IdleTimerStop();
void kmm_IdleTimerExpired();
void kmm_IdleTimerAction();

// Test support.
struct KmmIdleTimerCalls {
  uint32_t starts;      // kmm_IdleTimerStart calls that started the timer
  uint32_t restarts;    // restarts of an existing timer
  uint32_t lastPeriod;  // the period in ms
  bool running;         // the timer exists
};
KmmIdleTimerCalls kmm_IdleTimerTestCalls();
void kmm_IdleTimerTestReset();
bool kmm_Message12TestPending();
void kmm_Message12TestReset();
