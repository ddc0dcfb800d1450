// What the emergency alarm step uses of the message request service and
// the channel data lookup, neither built yet: stand-ins with their final
// names (marked PLACEHOLDER) that record their calls in
// call_EmergencyServicesFake and complete posted to the PERS task, as the
// real services complete.
//
// Ownership: call_AlarmDataRequest copies what it keeps of the request
// block; the block stays the caller's. The result handed to a done call-back
// is valid only during the call.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pers/status/request_gate.h"

constexpr uint32_t CALL_ALARM_BLOCK_BYTES = 24;

// The 16-byte result of an alarm data request: word 0 is 0 when the request
// was sent; (1, 2) when the channel has no network.
struct AlarmDataResult {
  uint32_t words[4];
};
using AlarmDataDoneFn = void (*)(const AlarmDataResult* result);

// The slot operations with which the message request service holds the
// alarm data request's request slot: a slot that no longer holds them was
// released or taken by another service.
extern const RequestSlotOps call_AlarmRequestSlotOps;

// Submits the alarm data request (limit 30, kind 3). The stand-in completes
// posted: (1, 2) when the channel has no network; otherwise the fake's
// answer (first word 1, not sent: no message service sends it yet), or it
// keeps done when hold_alarm is set, for the test to complete.
void call_AlarmDataRequest(AlarmDataDoneFn done, const uint8_t* block, uint32_t node, uint32_t port,
                           uint16_t channel, uint32_t dataWord);
// Fills the two request block bytes from the channel's data; the result is
// the data word. The stand-in finds nothing: first 100, second 0, result 0.
uint32_t call_ChannelDataLookup(uint16_t channel, uint8_t* first, uint8_t* second, uint16_t value, uint8_t limit,
                                uint32_t kind);

struct CallEmergencyServicesFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
  bool hold_alarm;                 // keep the alarm request open
  AlarmDataResult alarm_answer = {{1, 0, 0, 0}};
  AlarmDataDoneFn alarm_done;      // the open request's call-back
  uint8_t alarm_block[CALL_ALARM_BLOCK_BYTES];  // the last request's block
};
CallEmergencyServicesFake* call_EmergencyServicesFake();
// Completes the open alarm request with the result (posted to the PERS task).
void call_AlarmDataTestComplete(const AlarmDataResult& result);
void call_EmergencyServicesStandinsTestReset();
