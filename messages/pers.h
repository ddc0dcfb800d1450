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

// ---- 0x1D54 the channel query (a text to send) ---------------------------------
// A text with its destination on a channel. Sent by the message compose
// screens (ui_MessageSendPost and its resend, ui/entry/message_compose.cpp)
// and by the device API's text resource (device_api/resources/text_send.cpp,
// which also fills the two lengths); handled by the hub's channel query
// (pers/core/pers_hub.cpp), which reads up to the destination text's end and
// answers with the channel record 0x2828 and the reply 0x1C48.
//   +8  .. +11 the request head
//   +12 u16 the channel, +14 u16 zero
//   +16 u32 the kind: 1 a reply, 2, 3 a typed unit, 4 a group (0 names no query)
//   +20 u32 the destination value (a unit or group id)
//   +24 u16 the text's length, +26 u16 the destination text's length (0 from the screens)
//   +28 the text, NUL-terminated, 161 bytes (at most 160 characters)
//   +189 the destination text, NUL-terminated, 9 bytes (at most 8 characters)
//   +198 u16 zero
// e.g. a typed unit 77 with "Hi" on channel 5, from byte 12: 00 05 00 00 00 00
// 00 03 00 00 00 4D 00 00 00 00 48 69 00 .. and "77" at 189
constexpr uint16_t MSG_ID_CHANNEL_QUERY = 0x1D54;
constexpr uint16_t CHANNEL_QUERY_BYTES = 200;
constexpr uint32_t CHANNEL_QUERY_AT_CHANNEL = 12;
constexpr uint32_t CHANNEL_QUERY_AT_KIND = 16;
constexpr uint32_t CHANNEL_QUERY_AT_VALUE = 20;
constexpr uint32_t CHANNEL_QUERY_AT_TEXT_LENGTH = 24;
constexpr uint32_t CHANNEL_QUERY_AT_DEST_LENGTH = 26;
constexpr uint32_t CHANNEL_QUERY_AT_TEXT = 28;
constexpr uint32_t CHANNEL_QUERY_TEXT_ROOM = 161;
constexpr uint32_t CHANNEL_QUERY_AT_DEST = 189;
constexpr uint32_t CHANNEL_QUERY_DEST_ROOM = 9;
// The hub reads up to the destination text's end.
constexpr uint32_t CHANNEL_QUERY_NEEDS = CHANNEL_QUERY_AT_DEST + CHANNEL_QUERY_DEST_ROOM;
static_assert(CHANNEL_QUERY_AT_CHANNEL == sizeof(TaskMessage) + 4 && CHANNEL_QUERY_AT_KIND == 16 &&
              CHANNEL_QUERY_AT_VALUE == 20 && CHANNEL_QUERY_AT_TEXT_LENGTH == 24 && CHANNEL_QUERY_AT_TEXT == 28 &&
              CHANNEL_QUERY_AT_TEXT + CHANNEL_QUERY_TEXT_ROOM == CHANNEL_QUERY_AT_DEST && CHANNEL_QUERY_AT_DEST == 189 &&
              CHANNEL_QUERY_NEEDS + 2 == CHANNEL_QUERY_BYTES && CHANNEL_QUERY_BYTES == 200);

struct ChannelQuery {
  uint16_t channel = 0;
  uint32_t kind = 0;
  uint32_t value = 0;
  const char* text = "";         // cut to 160 characters
  const char* destination = "";  // cut to 8 characters
  uint16_t textLength = 0;       // as the sender gives them
  uint16_t destLength = 0;
};

// m: CHANNEL_QUERY_BYTES bytes; fills bytes 12 on (the head and the address
// are the sender's); texts are cut to their room and terminated.
inline void msg_ChannelQueryPut(uint8_t* m, const ChannelQuery& q) {
  for (uint32_t i = CHANNEL_QUERY_AT_CHANNEL; i < CHANNEL_QUERY_BYTES; i++) m[i] = 0;
  sys_PutBe16(m + CHANNEL_QUERY_AT_CHANNEL, q.channel);
  sys_PutBe32(m + CHANNEL_QUERY_AT_KIND, q.kind);
  sys_PutBe32(m + CHANNEL_QUERY_AT_VALUE, q.value);
  sys_PutBe16(m + CHANNEL_QUERY_AT_TEXT_LENGTH, q.textLength);
  sys_PutBe16(m + CHANNEL_QUERY_AT_DEST_LENGTH, q.destLength);
  for (uint32_t i = 0; q.text != nullptr && i + 1 < CHANNEL_QUERY_TEXT_ROOM && q.text[i] != '\0'; i++)
    m[CHANNEL_QUERY_AT_TEXT + i] = static_cast<uint8_t>(q.text[i]);
  for (uint32_t i = 0; q.destination != nullptr && i + 1 < CHANNEL_QUERY_DEST_ROOM && q.destination[i] != '\0'; i++)
    m[CHANNEL_QUERY_AT_DEST + i] = static_cast<uint8_t>(q.destination[i]);
}
// m holds at least CHANNEL_QUERY_NEEDS bytes; the texts point into it (each
// terminated within its room only when the sender terminated it).
inline ChannelQuery msg_ChannelQueryGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  ChannelQuery q;
  q.channel = sys_GetBe16(p + CHANNEL_QUERY_AT_CHANNEL);
  q.kind = sys_GetBe32(p + CHANNEL_QUERY_AT_KIND);
  q.value = sys_GetBe32(p + CHANNEL_QUERY_AT_VALUE);
  q.textLength = sys_GetBe16(p + CHANNEL_QUERY_AT_TEXT_LENGTH);
  q.destLength = sys_GetBe16(p + CHANNEL_QUERY_AT_DEST_LENGTH);
  q.text = reinterpret_cast<const char*>(p + CHANNEL_QUERY_AT_TEXT);
  q.destination = reinterpret_cast<const char*>(p + CHANNEL_QUERY_AT_DEST);
  return q;
}

// ---- 0x1D67 a message list request -------------------------------------------------
// A request on one of the stored message lists. Sent by the message screens
// (ui_MessageListUpdate, ui/entry/message_compose.cpp: 4 and 3 mark a
// message read); handled by the message lists (msglist_OnMsg1D67,
// calls/arbiter/message_lists.cpp), which answer 0x1D68 or, for a view, the
// view report 0x1D5C.
//   +8  .. +11 the request head
//   +12 u32 the kind (0 view, 1 delete, ...)
//   +16 u32 the list: 0 the received list (B), 1 list A
//   +20 u16 the message's id, +22 u16 zero
// e.g. kind 4 on the received list for id 7, from byte 12: 00 00 00 04 00 00 00 00 00 07 00 00
constexpr uint16_t MSG_ID_MESSAGE_LIST_REQUEST = 0x1D67;
constexpr uint16_t MESSAGE_LIST_REQUEST_BYTES = 24;
constexpr uint32_t MESSAGE_LIST_REQUEST_AT_KIND = 12;
constexpr uint32_t MESSAGE_LIST_REQUEST_AT_LIST = 16;
constexpr uint32_t MESSAGE_LIST_REQUEST_AT_ID = 20;
// The lists read up to the id's end.
constexpr uint32_t MESSAGE_LIST_REQUEST_NEEDS = MESSAGE_LIST_REQUEST_AT_ID + 2;
static_assert(MESSAGE_LIST_REQUEST_AT_KIND == sizeof(TaskMessage) + 4 && MESSAGE_LIST_REQUEST_AT_LIST == 16 &&
              MESSAGE_LIST_REQUEST_AT_ID == 20 && MESSAGE_LIST_REQUEST_NEEDS + 2 == MESSAGE_LIST_REQUEST_BYTES);

struct MessageListRequest {
  uint32_t kind = 0;
  uint32_t list = 0;
  uint16_t id = 0;
};

// m: MESSAGE_LIST_REQUEST_BYTES bytes with its head and address; fills the fields.
inline void msg_MessageListRequestPut(uint8_t* m, const MessageListRequest& r) {
  sys_PutBe32(m + MESSAGE_LIST_REQUEST_AT_KIND, r.kind);
  sys_PutBe32(m + MESSAGE_LIST_REQUEST_AT_LIST, r.list);
  sys_PutBe16(m + MESSAGE_LIST_REQUEST_AT_ID, r.id);
  m[MESSAGE_LIST_REQUEST_NEEDS] = m[MESSAGE_LIST_REQUEST_NEEDS + 1] = 0;
}
// m holds at least MESSAGE_LIST_REQUEST_NEEDS bytes.
inline MessageListRequest msg_MessageListRequestGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + MESSAGE_LIST_REQUEST_AT_KIND), sys_GetBe32(p + MESSAGE_LIST_REQUEST_AT_LIST),
          sys_GetBe16(p + MESSAGE_LIST_REQUEST_AT_ID)};
}

// ---- 0x1CAC the answer to an entry (the list member request) -------------------------
// Sent by the screens' answer to an entry (ui_EntryAnswer,
// ui/dialogs/screen_helpers.cpp: the lookup byte 0); handled by the request
// dispatch as the list member request (call_OnMsg1CAC,
// pers/core/pers_request_dispatch.cpp), which reads up to the lookup byte.
//   +8  .. +11 the request head
//   +12 u16 the entry id (the list), +14 u16 the value (the number)
//   +16 u32 the answer code (the word)
//   +20 u8  the lookup flag, +21 .. +23 zero
// e.g. id 7, value 300, code 3, from byte 12: 00 07 01 2C 00 00 00 03 00 00 00 00
constexpr uint16_t MSG_ID_ENTRY_ANSWER = 0x1CAC;
constexpr uint16_t ENTRY_ANSWER_BYTES = 24;
constexpr uint32_t ENTRY_ANSWER_AT_ID = 12;
constexpr uint32_t ENTRY_ANSWER_AT_VALUE = 14;
constexpr uint32_t ENTRY_ANSWER_AT_CODE = 16;
constexpr uint32_t ENTRY_ANSWER_AT_LOOKUP = 20;
constexpr uint32_t ENTRY_ANSWER_NEEDS = ENTRY_ANSWER_AT_LOOKUP + 1;
static_assert(ENTRY_ANSWER_AT_ID == sizeof(TaskMessage) + 4 && ENTRY_ANSWER_AT_VALUE == 14 &&
              ENTRY_ANSWER_AT_CODE == 16 && ENTRY_ANSWER_AT_LOOKUP == 20 && ENTRY_ANSWER_NEEDS + 3 == ENTRY_ANSWER_BYTES);

struct EntryAnswer {
  uint16_t id = 0;
  uint16_t value = 0;
  uint32_t code = 0;
  uint8_t lookup = 0;
};

// m: ENTRY_ANSWER_BYTES bytes with its head and address; fills the fields.
inline void msg_EntryAnswerPut(uint8_t* m, const EntryAnswer& a) {
  sys_PutBe16(m + ENTRY_ANSWER_AT_ID, a.id);
  sys_PutBe16(m + ENTRY_ANSWER_AT_VALUE, a.value);
  sys_PutBe32(m + ENTRY_ANSWER_AT_CODE, a.code);
  m[ENTRY_ANSWER_AT_LOOKUP] = a.lookup;
  m[ENTRY_ANSWER_AT_LOOKUP + 1] = m[ENTRY_ANSWER_AT_LOOKUP + 2] = m[ENTRY_ANSWER_AT_LOOKUP + 3] = 0;
}
// m holds at least ENTRY_ANSWER_NEEDS bytes.
inline EntryAnswer msg_EntryAnswerGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe16(p + ENTRY_ANSWER_AT_ID), sys_GetBe16(p + ENTRY_ANSWER_AT_VALUE),
          sys_GetBe32(p + ENTRY_ANSWER_AT_CODE), p[ENTRY_ANSWER_AT_LOOKUP]};
}

// ---- 0x1CDA the step request, 0x1D2A the answer request ------------------------------
// Two 16-byte value requests of the dialogs (ui_StepRequest, ui_StepSend and
// ui_AnswerRequest1D2A, ui/dialogs/dialog_events.cpp), handled by the
// operating-mode-2 routing (pers/mode2/mode2.cpp): 0x1CDA's value is a
// sub-code (0..3 a header-only message to the CP task, 4 and 5 0x1870, above
// 5 logged); 0x1D2A's goes to the accessory link as its keep-alive word.
//   +8  .. +11 the request head
//   +12 u32 the value
// e.g. step up, from byte 12: 00 00 00 02
constexpr uint16_t MSG_ID_STEP_REQUEST = 0x1CDA;
constexpr uint16_t MSG_ID_ANSWER_REQUEST = 0x1D2A;
constexpr uint16_t VALUE_REQUEST_BYTES = 16;
constexpr uint32_t VALUE_REQUEST_AT_VALUE = 12;
static_assert(VALUE_REQUEST_AT_VALUE == sizeof(TaskMessage) + 4 && VALUE_REQUEST_AT_VALUE + 4 == VALUE_REQUEST_BYTES);

// m: VALUE_REQUEST_BYTES bytes with its head and address; fills the value.
inline void msg_ValueRequestPut(uint8_t* m, uint32_t value) { sys_PutBe32(m + VALUE_REQUEST_AT_VALUE, value); }
// m holds VALUE_REQUEST_BYTES bytes.
inline uint32_t msg_ValueRequestGet(const TaskMessage* m) {
  return sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + VALUE_REQUEST_AT_VALUE);
}

// ---- 0x1C55 a list's change notice ---------------------------------------------------
// The data behind an open list changed. Sent by the list slots when a change
// has settled (ui/lists/list_slots.cpp); the PERS task hands it to the
// slot's client: the list screens (ui/lists/list_screens.cpp,
// list_instances.cpp: the slot's rows asked again) and the device API's
// communication selectors (device_api/resources/comms_selectors.cpp).
//   +8  .. +11 the client's node and port, the local node and port
//   +12 u8  the slot, +13 .. +15 zero
// e.g. slot 2 for (5, 3) on node 1 port 0, from byte 8: 05 03 01 00 02 00 00 00
constexpr uint16_t MSG_ID_LIST_CHANGED = 0x1C55;
constexpr uint16_t LIST_CHANGED_BYTES = 16;
constexpr uint32_t LIST_CHANGED_AT_SLOT = 12;
// The clients read up to the slot byte.
constexpr uint32_t LIST_CHANGED_NEEDS = LIST_CHANGED_AT_SLOT + 1;
static_assert(LIST_CHANGED_AT_SLOT == sizeof(TaskMessage) + 4 && LIST_CHANGED_NEEDS + 3 == LIST_CHANGED_BYTES);

// ---- 0x1C57 the list update request ---------------------------------------------------
// Sent by the list screens (ui_ListSelect, ui/lists/list_screens.cpp); handled
// by the list service (list_UpdateRequest, pers/core/pers_list_service.cpp),
// by the slot's kind: kinds 60 and 61 take the value's low half.
//   +8  .. +11 the request head
//   +12 u8  the slot, +13 zero
//   +14 u16 the item index (the offset from the cursor)
//   +16 u32 the value (the argument); +18 its low half
// e.g. slot 3, index 0, value 2, from byte 12: 03 00 00 00 00 00 00 02
constexpr uint16_t MSG_ID_LIST_UPDATE = 0x1C57;
constexpr uint16_t LIST_UPDATE_BYTES = 20;
constexpr uint32_t LIST_UPDATE_AT_SLOT = 12;
constexpr uint32_t LIST_UPDATE_AT_INDEX = 14;
constexpr uint32_t LIST_UPDATE_AT_VALUE = 16;
constexpr uint32_t LIST_UPDATE_AT_VALUE_LOW = 18;
static_assert(LIST_UPDATE_AT_SLOT == sizeof(TaskMessage) + 4 && LIST_UPDATE_AT_INDEX == 14 &&
              LIST_UPDATE_AT_VALUE == 16 && LIST_UPDATE_AT_VALUE_LOW == LIST_UPDATE_AT_VALUE + 2 &&
              LIST_UPDATE_AT_VALUE + 4 == LIST_UPDATE_BYTES);

struct ListUpdate {
  uint8_t slot = 0;
  uint16_t index = 0;
  uint32_t value = 0;
};

// m: LIST_UPDATE_BYTES bytes with its head and address; fills the fields.
inline void msg_ListUpdatePut(uint8_t* m, const ListUpdate& u) {
  m[LIST_UPDATE_AT_SLOT] = u.slot;
  m[LIST_UPDATE_AT_SLOT + 1] = 0;
  sys_PutBe16(m + LIST_UPDATE_AT_INDEX, u.index);
  sys_PutBe32(m + LIST_UPDATE_AT_VALUE, u.value);
}
// m holds LIST_UPDATE_BYTES bytes.
inline ListUpdate msg_ListUpdateGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {p[LIST_UPDATE_AT_SLOT], sys_GetBe16(p + LIST_UPDATE_AT_INDEX), sys_GetBe32(p + LIST_UPDATE_AT_VALUE)};
}

// ---- 0x2815 the pairing choice, 0x2821 a record's information -----------------------
// Two 12-byte requests of the lists' form {node, port, u16 value}: the
// pairing list's choice (SendPairingChoice, ui/lists/store_lists.cpp),
// relayed to the CP task by call_OnMsg2815 (calls/emergency/message_relays.cpp);
// and the record lists' information request (kind 27,
// ui/lists/record_lists.cpp), handled by call_OnMsg2821 (calls/channel_selection.cpp).
// Both reach the PERS task's request dispatch.
//   +8  u8  the client's node, +9 u8 its port
//   +10 u16 the value (the chosen value; the record)
// e.g. record 2 for (5, 3), from byte 8: 05 03 00 02
constexpr uint16_t MSG_ID_PAIRING_CHOICE = 0x2815;
constexpr uint16_t MSG_ID_RECORD_INFO = 0x2821;
constexpr uint16_t LIST_VALUE_BYTES = 12;
constexpr uint32_t LIST_VALUE_AT_NODE = 8;
constexpr uint32_t LIST_VALUE_AT_PORT = 9;
constexpr uint32_t LIST_VALUE_AT_VALUE = 10;
static_assert(LIST_VALUE_AT_NODE == sizeof(TaskMessage) && LIST_VALUE_AT_VALUE + 2 == LIST_VALUE_BYTES);

// m: LIST_VALUE_BYTES bytes with its head; fills bytes 8 on (over the
// address the reply allocation wrote).
inline void msg_ListValuePut(uint8_t* m, uint8_t node, uint8_t port, uint16_t value) {
  m[LIST_VALUE_AT_NODE] = node;
  m[LIST_VALUE_AT_PORT] = port;
  sys_PutBe16(m + LIST_VALUE_AT_VALUE, value);
}
// m holds LIST_VALUE_BYTES bytes.
inline uint16_t msg_ListValueGet(const TaskMessage* m) {
  return sys_GetBe16(reinterpret_cast<const uint8_t*>(m) + LIST_VALUE_AT_VALUE);
}

// ---- 0x2809 a key list selection, 0x281A the key set again ---------------------------
// The unit lists' activations (ui/lists/unit_lists.cpp): kind 37's entry
// selects a key list (0x2809, 16 bytes; its kinds 35 and 36 send 0x2808 in
// the same form, pers/trunked/serial_functions.h's phone record), handled by
// trk_KeyListSelectMessage through mode 2's routing (pers/mode2/mode2.cpp);
// kind 38's key set activation sends 0x281A (the request head alone, 12
// bytes), which re-applies the selected group (mode 2's GroupAgain).
//   0x2809: +8 .. +11 the request head; +12 u16 the entry's value (the key
//   list record); +14 u8 the extra byte (0); +15 zero
// e.g. record 4 from (5, 3) on node 1 port 0, from byte 8: 05 03 01 00 00 04 00 00
constexpr uint16_t MSG_ID_KEY_LIST_SELECT = 0x2809;
constexpr uint16_t MSG_ID_KEY_SET_AGAIN = 0x281A;
constexpr uint16_t KEY_LIST_SELECT_BYTES = 16;
constexpr uint32_t KEY_LIST_SELECT_AT_RECORD = 12;
constexpr uint32_t KEY_LIST_SELECT_AT_EXTRA = 14;
constexpr uint16_t KEY_SET_AGAIN_BYTES = 12;
static_assert(KEY_LIST_SELECT_AT_RECORD == sizeof(TaskMessage) + 4 && KEY_LIST_SELECT_AT_EXTRA == 14 &&
              KEY_LIST_SELECT_AT_EXTRA + 2 == KEY_LIST_SELECT_BYTES && KEY_SET_AGAIN_BYTES == sizeof(TaskMessage) + 4);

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
