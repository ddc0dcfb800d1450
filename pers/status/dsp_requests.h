// DSP request slots, the DSP status watchdog and the DSP id text.
//
// Request A (key loads, DSP command 108): an 82-byte record whose first word
// is its id 0..5; one reply slot per id, so the trunking loads (ids 0, 1) and
// the four crypto machines (key slots 2..5) may all wait at once. The reply
// is DSP message 32 {u16 id, u16 status}, handed over by the CP task in its
// alternate state: the slot's handler is called once with (id, status) and
// the slot is cleared.
// Request B (random data, DSP command 144): {u16 length, u8 selector, u8 0};
// one slot per selector class (0, not 0), shared by packet data, trunking
// and key management. A slot has one command out; up to PERS_DSP_B_QUEUE
// more requests wait behind it in order, and the next command goes out once
// the answer before it has been handed on, so each requester gets its own
// octets (an indicator used twice under one key would repeat the key
// stream). The reply is DSP message 102 {u16 status, u8 selector, u8 0,
// payload}: the handler gets the payload (offset 4) once. A request meeting
// a full queue is logged and fails as a DSP failure does: its handler gets a
// null payload through a call posted to the CP task, never inside the
// registration.
// DSP bytes never stop the radio: a reply with a non-zero status clears its
// slot and tells the handler of the failure (A: the status; B: a null
// payload); a reply for an unknown id or with no handler waiting is logged
// and dropped. Registering A into an occupied slot, an id above 5 or a null
// record is a caller's fault and stops the radio.
//
// Watchdog: a DSP status report other than 1 (re)starts a 10 s one-shot; its
// expiry posts to the CP task, which stops the radio with the last reported
// status as first word. A report of 1 stops the watchdog: a DSP that
// recovered does not restart the radio. Expiries posted before a later
// report are stale (start counter) and dropped.
//
// Ownership: the 82-byte key record is copied into the DSP command and the
// copy is wiped; no key bytes are kept, logged or put into a fatal word.
// Runs on the CP task (registration also on PERS); the B slots are changed
// under the scheduler lock, A slots have at most one outstanding request by
// construction.
#pragma once

#include <cstdint>
#include "cp/upcalls.h"

constexpr uint32_t PERS_DSP_REPLY_A_BYTES = 4;
constexpr uint32_t PERS_DSP_REPLY_B_BYTES = 68;
constexpr uint32_t PERS_DSP_A_IDS = 6;
constexpr uint32_t PERS_DSP_WATCHDOG_MS = 10000;
constexpr uint32_t PERS_DSP_ID_TEXT_BYTES = 27;
// Requests B waiting behind the one sent, per selector class: packet data,
// trunking's transmit key and key management's cipher queue each ask one at
// a time, so four leaves room to spare.
constexpr uint32_t PERS_DSP_B_QUEUE = 4;  // 26 characters and the terminating zero

// payload: the asked octets (big-endian words); null when the DSP failed.
using PersDspHandlerB = void (*)(const uint8_t* payload);

struct PersDspRecordB {
  uint16_t length;  // octets asked for
  uint8_t selector;
};

enum PersDspLogCode : uint32_t {
  PERS_LOG_REPLY_B_STATUS = 5878,      // message 102 with a non-zero status (selector, status)
  PERS_LOG_REPLY_B_NO_HANDLER = 5879,  // message 102 with no handler waiting (selector, status)
  PERS_LOG_REQUEST_B_FULL = 5880,      // request B refused: its class's queue is full (selector, queue size)
  PERS_LOG_REPLY_A_STATUS = 6010,      // message 32 with a non-zero status (id, status)
  PERS_LOG_REPLY_A_ID = 6011,          // message 32 for an id above 5 (id, status)
  PERS_LOG_WATCHDOG_AT_INIT = 6012,    // the watchdog already running at start-up (last status, 0)
};

// Request A's record (PersDspKeyRecord, its layout and its encoder) is
// declared where the crypto machines use it: cp/upcalls.h.

// Once: sends DSP command 107 and clears the slots; later calls do nothing.
void pers_DspRequestsInit();
void pers_RegisterDspHandlerB(const PersDspRecordB* record, PersDspHandlerB handler);
// Request A's registration and the CP task's DSP rows (reply A, reply B,
// status report): cp/upcalls.h.
// out: at least PERS_DSP_ID_TEXT_BYTES; the DSP's 13 words, high byte first,
// and a zero at out[26].
void pers_ReadDspIdText(char* out);

// Test views: whether the B slot of a selector holds a handler; the last
// reported status; whether the watchdog runs; stale expiries dropped; clears
// slots, status, watchdog and the initialised flag.
bool pers_DspHandlerBPending(uint8_t selector);
uint16_t pers_DspLastStatus();
bool pers_DspWatchdogRunning();
uint32_t pers_DspWatchdogStale();
void pers_DspRequestsReset();
// Test seam: posts the watchdog's expiry now, as its timer does, so a test
// can let a report overtake an expiry already on its way.
void pers_DspWatchdogExpireNow();
