// Delayed acknowledgement (message 7): the list of received commands still to
// be acknowledged, the random timer that decides when message 7 goes out,
// and the writer of its body.
//
// The list is a ring of 8 entries in RAM, empty at power-up and never
// emptied: sending message 7 leaves it as it is, an entry goes only when a
// ninth addition overwrites the oldest. So every message 7 repeats the
// entries still in the ring, also those an earlier message 7 carried.
//
// Message 7 body, behind the header (big-endian):
//   OFFSET  SIZE     FIELD
//     0     1        number of entries n (0..8)
//     then n times, oldest first:
//           3        RSI (the acknowledged command's destination RSI)
//           0/1/2/4  its message number, in the width its MN bits give
//           1        its result code
// Example, entries {0x98967F, MN type 0x10, number 0x1234, status 0} then
// {0x000001, 0x30, 0x01020304, 7}:
//   02  98 96 7F 34 00  00 00 01 01 02 03 04 07
//
// The timer: created when first needed, one-shot with a random delay of
// 60 000..3 600 000 ms (restarted by every delayed-response command),
// deleted at its expiry. The expiry runs in the timer context and only posts
// to the PERS task with the timer's start count; an expiry that was posted
// before a restart is stale and dropped.
//
// PERS task, except kmm_DelayedAckTimerExpired (timer context). No locks.
#pragma once

#include <cstdint>

constexpr uint32_t KMM_ACK_ENTRIES = 8;
constexpr uint32_t KMM_ACK_DELAY_MIN_MS = 60000;
constexpr uint32_t KMM_ACK_DELAY_MAX_MS = 3600000;
constexpr uint8_t KMM_MESSAGE_DELAYED_ACK = 7;

enum : uint32_t {
  KMM_LOG_ACK_WRITE = 14200,    // the count, an RSI or a status not written, or no transmit stream
  KMM_LOG_ACK_REFUSED = 14201,  // the engine's queue refused the message 7 job
};

struct DelayedAckEntry {
  uint32_t rsi;            // 24 bits used
  uint32_t messageNumber;
  uint8_t mnType;          // 0x10, 0x20 or 0x30; never 0
  uint8_t status;          // the command's result code
};

struct DelayedAckList {
  DelayedAckEntry entries[KMM_ACK_ENTRIES];
  uint8_t count;  // 0..8; stays 8 once full
  uint8_t next;   // the entry the next addition writes; the oldest when full
};

// Lists a completed command; nothing when mn_type & 0x30 is 0 or the number
// is already listed (compared by number alone; the first entry stays).
void kmm_DelayedAckAdd(uint32_t rsi, uint8_t mn_type, uint32_t message_number, uint8_t status);
// Creates the timer when there is none and (re)starts it with a new random
// delay.
void kmm_DelayedAckSchedule();
// The timer's expiry (timer context): posts the send to the PERS task.
void kmm_DelayedAckTimerExpired();
// While the timer exists: deletes it and queues message 7 with the engine
// now (a refusal is logged; the list stays). Nothing without a timer. Run by
// a current expiry, and by the answer to a received message 12.
void kmm_DelayedAckSend();
// Writes the body into the engine's transmit stream and hands the message to
// the engine (kmm_BuildUnsolicited's writer for message id 7).
void kmm_WriteDelayedAck();

// Test support.
const DelayedAckList& kmm_DelayedAckTestList();
bool kmm_DelayedAckTestTimerExists();
uint32_t kmm_DelayedAckTestRemainingMs();
uint32_t kmm_DelayedAckTestStale();
void kmm_DelayedAckTestReset();
