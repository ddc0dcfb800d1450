// Data path support services the request services call: the radio status
// number service (the status number and companion byte of a request, the
// number kept after a request was sent, the data class test of a number),
// the one-shot data session and the current status type.
//
// Not built yet: stand-ins with their final names (marked PLACEHOLDER) that
// record their calls in msg_DataSupportFake and answer from it: status
// number 100 with result 0, no number allows data, the one-shot session idle.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The status number of a request of `type` (0..7) to `channel` built from
// the dial plan `record` and `value`: the result (0 accepted, 1 refused, 2 no
// path), *number (100 none) and *count (the number's digit count).
uint8_t msg_StatusForRequest(uint16_t channel, uint16_t record, uint32_t value, uint32_t type, uint8_t* number,
                             uint8_t* count);
// A request of `type` was sent with `number` on `channel`.
void msg_StatusAfterRequest(uint16_t channel, uint32_t number, uint32_t type);
// True when `number` on `channel` names a code entry that carries data.
bool msg_StatusAllowsData(uint16_t channel, uint32_t number);
// The one-shot data session: start (with `transfer` the slot layer's
// transfer starts with a, b, c), end, and whether it is active.
void msg_OneShotStart(uint32_t a, uint32_t b, uint32_t c, uint32_t transfer);
void msg_OneShotEnd(uint32_t query, uint32_t value, uint32_t force);
bool msg_OneShotActive();
// Clears the current status type.
void msg_StatusTypeClear();
// The channel mode latch's data channel flag back to 0 and its channel to
// 0xFFFF (none), at the network service options' start-up.
void msg_DataPathClearSlotFields();

struct DataSupportFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
  uint8_t status_result;           // msg_StatusForRequest's answer
  uint8_t status_number = 100;
  uint8_t status_count;
  bool allows_data;
  bool one_shot_active;
};
DataSupportFake* msg_DataSupportFake();
void msg_DataSupportTestReset();
