// The messages the PERS task receives, each defined once: its id, its size,
// the offset and width of every field (big-endian, after the 8-byte head),
// who sends it and who handles it. Senders build and the handlers read
// through these names only; a literal id at a post or a case label fails the
// layer check. No field is a host pointer: the same bytes whatever
// sizeof(void*) is.
//
// Most are requests of the user interface: the request head (8 the sender's
// node, 9 its port, 10 and 11 the local node and port, core/msg_forms.h's
// addressed form), then the fields from 12.
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"

// ---- The screens' requests (ui/entry, ui/dialogs, ui/lists) ------------------------

// ---- 0x1CED the pairing request --------------------------------------------------
// Sent by the list screens (ui/lists/list_screens.cpp: the answer to a
// pairing selection, 0x1CEC status 2; ui/lists/list_instances.cpp: item 77
// asks for the pairing's current entry). Handled on the PERS task twice, by
// the word at 12: 1 by the hub modes' own step (ui_PairingRequestCurrent,
// pers/services/pers_hub_modes.cpp), 0 by the request dispatch's relay to
// the CP task (call_OnMsg1CED, calls/emergency/message_relays.cpp), which
// passes the two values on as they are.
//   +8  .. +11 the request head
//   +12 u32 what: 1 the current entry asked, 0 two values relayed
//   +16 u16 the first value (the entry's)
//   +18 u16 the second value (the chosen one)
// e.g. a relay of entry 5, chosen 9, from byte 12: 00 00 00 00 00 05 00 09
constexpr uint16_t MSG_ID_PAIRING_REQUEST = 0x1CED;
constexpr uint16_t PAIRING_REQUEST_BYTES = 20;
constexpr uint32_t PAIRING_REQUEST_AT_WHAT = 12;
constexpr uint32_t PAIRING_REQUEST_AT_FIRST = 16;
constexpr uint32_t PAIRING_REQUEST_AT_SECOND = 18;
// The hub modes' step reads the word only.
constexpr uint32_t PAIRING_REQUEST_NEEDS_WHAT = PAIRING_REQUEST_AT_WHAT + 4;
constexpr uint32_t PAIRING_REQUEST_CURRENT = 1;
constexpr uint32_t PAIRING_REQUEST_RELAY = 0;
static_assert(PAIRING_REQUEST_AT_WHAT == sizeof(TaskMessage) + 4 && PAIRING_REQUEST_AT_FIRST == 16 &&
              PAIRING_REQUEST_AT_SECOND == 18 && PAIRING_REQUEST_AT_SECOND + 2 == PAIRING_REQUEST_BYTES);

struct PairingRequest {
  uint32_t what = 0;
  uint16_t first = 0;
  uint16_t second = 0;
};

// m: PAIRING_REQUEST_BYTES bytes with its head and address; fills the fields.
inline void msg_PairingRequestPut(uint8_t* m, const PairingRequest& r) {
  sys_PutBe32(m + PAIRING_REQUEST_AT_WHAT, r.what);
  sys_PutBe16(m + PAIRING_REQUEST_AT_FIRST, r.first);
  sys_PutBe16(m + PAIRING_REQUEST_AT_SECOND, r.second);
}
// m holds PAIRING_REQUEST_BYTES bytes.
inline PairingRequest msg_PairingRequestGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + PAIRING_REQUEST_AT_WHAT), sys_GetBe16(p + PAIRING_REQUEST_AT_FIRST),
          sys_GetBe16(p + PAIRING_REQUEST_AT_SECOND)};
}









// ---- 0x2802 a unit's identity, 0x2804 the unit call start -------------------------------
// The 36-byte identity message of a list activation (ui_ListSendIdentity,
// ui/lists/system_lists.cpp: 0x2802 from kind 31, the own-unit item with a
// zero identity; 0x2804 from kind 34, the unit id history), handled through
// mode 2's routing by the unit services (trunking/unit_services_send.cpp:
// trk_HandlePreparedSendRequest sends the prepared service to the identity;
// trk_HandleUnitCallStart starts the unit call).
//   +8  .. +11 the client's node and port, the local node and port
//   +12 u32 the type (0 from the lists: nothing to prepare first)
//   +16 u32 the unit id
//   +20 u16 the System ID, +22 u16 zero
//   +24 u32 the WACN ID
//   +28 u16 the slot's parameter, +30 .. +35 zero
// e.g. 0x2804 for unit 291 of system 0x123, WACN 0xBEE00, parameter 7, from
// byte 12: 00 00 00 00 | 00 00 01 23 | 01 23 00 00 | 00 0B EE 00 | 00 07 00 00 | 00 00 00 00
constexpr uint16_t MSG_ID_UNIT_IDENTITY = 0x2802;
constexpr uint16_t MSG_ID_UNIT_CALL_START = 0x2804;
constexpr uint16_t UNIT_IDENTITY_BYTES = 36;
constexpr uint32_t UNIT_IDENTITY_AT_TYPE = 12;
constexpr uint32_t UNIT_IDENTITY_AT_UNIT = 16;
constexpr uint32_t UNIT_IDENTITY_AT_SYSTEM = 20;
constexpr uint32_t UNIT_IDENTITY_AT_WACN = 24;
constexpr uint32_t UNIT_IDENTITY_AT_PARAMETER = 28;
// The unit services read up to the WACN's end.
constexpr uint32_t UNIT_IDENTITY_NEEDS = UNIT_IDENTITY_AT_WACN + 4;
static_assert(UNIT_IDENTITY_AT_TYPE == sizeof(TaskMessage) + 4 && UNIT_IDENTITY_AT_UNIT == 16 &&
              UNIT_IDENTITY_AT_SYSTEM == 20 && UNIT_IDENTITY_AT_WACN == 24 && UNIT_IDENTITY_AT_PARAMETER == 28 &&
              UNIT_IDENTITY_NEEDS == 28 && UNIT_IDENTITY_BYTES == 36);

struct UnitIdentityMessage {
  uint32_t type = 0;
  uint32_t unit = 0;
  uint16_t system = 0;
  uint32_t wacn = 0;
  uint16_t parameter = 0;
};

// m: UNIT_IDENTITY_BYTES bytes with its head and address; fills bytes 12 on.
inline void msg_UnitIdentityPut(uint8_t* m, const UnitIdentityMessage& u) {
  for (uint32_t i = UNIT_IDENTITY_AT_TYPE; i < UNIT_IDENTITY_BYTES; i++) m[i] = 0;
  sys_PutBe32(m + UNIT_IDENTITY_AT_TYPE, u.type);
  sys_PutBe32(m + UNIT_IDENTITY_AT_UNIT, u.unit);
  sys_PutBe16(m + UNIT_IDENTITY_AT_SYSTEM, u.system);
  sys_PutBe32(m + UNIT_IDENTITY_AT_WACN, u.wacn);
  sys_PutBe16(m + UNIT_IDENTITY_AT_PARAMETER, u.parameter);
}
// m holds at least UNIT_IDENTITY_NEEDS bytes; the parameter reads 0 from a
// message that ends before it.
inline UnitIdentityMessage msg_UnitIdentityGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  UnitIdentityMessage u;
  u.type = sys_GetBe32(p + UNIT_IDENTITY_AT_TYPE);
  u.unit = sys_GetBe32(p + UNIT_IDENTITY_AT_UNIT);
  u.system = sys_GetBe16(p + UNIT_IDENTITY_AT_SYSTEM);
  u.wacn = sys_GetBe32(p + UNIT_IDENTITY_AT_WACN);
  u.parameter = m->size >= UNIT_IDENTITY_AT_PARAMETER + 2 ? sys_GetBe16(p + UNIT_IDENTITY_AT_PARAMETER) : 0;
  return u;
}
