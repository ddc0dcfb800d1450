// DSP request slots (stand-in until the PERS task's DSP request service is
// built): hands key-load blocks (request A, DSP command 108) and random-data
// requests (request B, DSP command 144) to the DSP and calls each request's
// handler once with its answer, on the CP task.
//
// Request A: one handler per record id 0..5 (the crypto machines use their
// key slots 2..5), so two machines may load keys at once. The DSP program
// does not answer 108; the stand-in posts reply A {id, 0} to the CP task
// itself, which calls the handler with the id.
// Request B: one handler per selector class (0, not 0). Its answer is DSP
// message 102 {u16 status, u8 selector, u8 0, the asked octets}, taken by
// pers_DspReply102: the handler gets the octets and the slot is cleared.
// A reply with a non-zero status or without a waiting handler is logged and
// dropped instead of stopping the radio; a non-zero status also clears the
// slot and calls its handler with a null payload (failure).
//
// Ownership: the 82-byte key block is copied into the DSP command; the
// stand-in keeps no key bytes.
#pragma once

#include <cstdint>

constexpr uint32_t PERS_DSP_RECORD_A_BYTES = 82;
constexpr uint32_t PERS_DSP_A_IDS = 6;

using PersDspHandlerA = void (*)(uint32_t result);
// payload: the asked octets (big-endian words); null when the DSP failed.
using PersDspHandlerB = void (*)(const uint8_t* payload);

struct PersDspRecordB {
  uint16_t length;  // octets asked for
  uint8_t selector;
};

enum PersDspLogCode : uint32_t {
  PERS_LOG_REPLY_B_STATUS = 5878,      // message 102 with a non-zero status (selector, status)
  PERS_LOG_REPLY_B_NO_HANDLER = 5879,  // message 102 with no handler waiting (selector, 0)
};

void pers_RegisterDspHandlerA(const uint8_t* record, PersDspHandlerA handler);
void pers_RegisterDspHandlerB(const PersDspRecordB* record, PersDspHandlerB handler);
void pers_DspReplyA(uint16_t id, uint16_t status);

// Test view: whether the B slot of a selector holds a handler; clears all.
bool pers_DspHandlerBPending(uint8_t selector);
void pers_DspRequestsReset();
