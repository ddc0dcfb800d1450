// RF control's three status notification lists (0, 1 and 2): each holds one
// call-back, which gets a record with the status value. Call processing's
// channel activity monitor registers on all three. No step of the RF control
// produces a status notice: the lists keep their registrations, and
// iotxrx_StatusNoticeSend delivers a value as a producer would from IO_HI.
#pragma once

#include <cstdint>

constexpr uint32_t IOTXRX_STATUS_LISTS = 3;

struct IotxrxStatusNotice {
  uint32_t value;
};
// The record belongs to the caller; a call-back copies what it keeps.
using IotxrxStatusNoticeFn = void (*)(const IotxrxStatusNotice* notice);

// The same call-back again is ignored; a different one on an occupied list,
// or a list above 2, stops the radio.
void iotxrx_StatusNoticeAdd(uint32_t list, IotxrxStatusNoticeFn fn);
// Removes the call-back when it is the registered one.
void iotxrx_StatusNoticeRemove(uint32_t list, IotxrxStatusNoticeFn fn);

// Test support: delivers a value to the list's call-back (none: nothing),
// the registered call-back, and the reset between machine power-ups.
void iotxrx_StatusNoticeSend(uint32_t list, uint32_t value);
IotxrxStatusNoticeFn iotxrx_StatusNoticeGet(uint32_t list);
void iotxrx_StatusNoticeTestReset();
