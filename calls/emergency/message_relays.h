// Four relays of the call request manager that turn PERS messages into
// messages for the CP task or the PERS task; the fields are passed through
// as given. A message shorter than its last field read is logged and
// dropped.
//
//   in      sent                         content (offsets from the message start, big-endian)
//   0x1CED  CP 0x184A, 12, copy          u16 8 = in u16 16, u16 10 = in u16 18 (kept as the
//                                        last relayed value)
//   0x0C30  PERS 0x2800, 20, copy        byte 8 = 3, bytes 9-11 = 0, u16 12 = 0, u16 14 = the
//                                        last relayed value, bytes 16, 17 = 0, u16 18 all ones (0xFFFF)
//           then PERS 0x1CEC, 20, copy   address {own node, own port, own node, own port},
//                                        u32 12 = 0, u32 16 = 0
//   0x0C32  PERS 0x2C35, 24, heap 0x7E   bytes 8, 9, 10 and u16 12, 14, 16, 18, 20 of the input
//   0x2815  CP 0x184C, 24, heap 0x7E     u32 8 = in byte 8, u32 12 = in byte 9, u16 16 = in
//                                        u16 10, byte 18 = 0
// Example: 0x1CED with 01 02 at byte 16 and 03 04 at byte 18 sends
//   00 0C 18 4A | kind | 01 02 03 04.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/cp.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

// The layouts: messages/cp.h, messages/pers.h, messages/uimmi_engine.h.
constexpr uint16_t CALL_MSG_RELAY_CP_A = MSG_ID_PARAMETER_SET;
constexpr uint16_t CALL_MSG_RELAY_CP_B = MSG_ID_OVERRIDE_VALUES_QUERY;
constexpr uint16_t CALL_MSG_RELAY_REQUEST = MSG_ID_CHANNEL_REQUEST;
constexpr uint16_t CALL_MSG_RELAY_NOTICE = MSG_ID_PAIRING_STATUS;
constexpr uint16_t CALL_MSG_RELAY_LIST = MSG_ID_PAIRING_NOTICE;

enum : uint32_t {
  CALL_LOG_RELAY_SHORT = 8211,  // a relayed message shorter than its last field (id, size): dropped
};

void call_OnMsg1CED(TaskMessage* m);
void call_OnEvent0C30();
void call_OnEvent0C32(TaskMessage* m);
void call_OnMsg2815(TaskMessage* m);

// The send notice: every message a relay sends, just before it goes. At
// start-up the module's own, which does nothing; a test that watches the
// relays puts its own in (null: the own again; the test reset keeps it); the
// one before is returned.
using CallRelaySendNoticeFn = void (*)(uint32_t task, const TaskMessage* m);
CallRelaySendNoticeFn call_RelaySendNoticeOwn();
CallRelaySendNoticeFn call_RelaySendNoticeTestSet(CallRelaySendNoticeFn fn);
uint16_t call_RelayLastValue();
void call_RelayTestReset();
