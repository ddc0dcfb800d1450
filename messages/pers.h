// The messages the PERS task receives, each defined once: its id, its size,
// the offset and width of every field (big-endian, after the 8-byte head),
// who sends it and who handles it. Senders build and the handler reads
// through these names only; a literal id at a post or a case label fails the
// layer check. No field is a host pointer: the same bytes whatever
// sizeof(void*) is.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/msg_forms.h"

// ---- The serial command port's messages (serial_cmd, trunking) ---------------------

// ---- 0x2C39 the position text ------------------------------------------------------
// The radio's own NMEA output text for the serial command protocol, in the
// text-delivery layout the port's text delivery reads (the same layout as the
// NMEA forward 0x2C41, pers/services/location_relay.h, whose source record's
// first word is the identifier and whose word at source + 36 is the kind).
// Sent by the position feeds' fix listener for a kind-2 fix
// (pers/services/position_feeds.cpp); handled by the serial command port's
// text delivery (serial_cmd/long_reports.cpp), which sends one `l` frame per
// '$' sentence for kind 2.
//   +8  u32 identifier (0: the radio's own position, no unit)
//   +12 .. +43 zero
//   +44 u32 kind (2: sentences)
//   +48 u8  value (0)
//   +49 u8  status flag (0)
//   +50 the text, NUL-terminated, then two zero bytes
// Size: the text's length + POSITION_TEXT_BYTES (an empty text: 53 bytes).
// e.g. "$A" from byte 8: 00 00 00 00, 32 zero bytes, 00 00 00 02 00 00 24 41 00 00 00
constexpr uint16_t MSG_ID_POSITION_TEXT = 0x2C39;
constexpr uint32_t POSITION_TEXT_AT_IDENTIFIER = 8;
constexpr uint32_t POSITION_TEXT_AT_KIND = 44;
constexpr uint32_t POSITION_TEXT_AT_VALUE = 48;
constexpr uint32_t POSITION_TEXT_AT_FLAG = 49;
constexpr uint32_t POSITION_TEXT_AT_TEXT = 50;
constexpr uint16_t POSITION_TEXT_BYTES = 53;  // the least: an empty text
constexpr uint32_t POSITION_TEXT_KIND_SENTENCES = 2;
// The longest text carried (the NMEA output text: two sentences and a newline).
constexpr uint32_t POSITION_TEXT_MAX = 255;
static_assert(POSITION_TEXT_AT_IDENTIFIER == sizeof(TaskMessage) && POSITION_TEXT_AT_KIND == 44 &&
              POSITION_TEXT_AT_VALUE == POSITION_TEXT_AT_KIND + 4 && POSITION_TEXT_AT_FLAG == 49 &&
              POSITION_TEXT_AT_TEXT == 50 && POSITION_TEXT_BYTES == POSITION_TEXT_AT_TEXT + 3);

// m: POSITION_TEXT_BYTES + length bytes, the whole message, head included;
// length at most POSITION_TEXT_MAX. Returns the message's size.
inline uint16_t msg_PositionTextPut(uint8_t* m, uint32_t kind, const char* text, uint32_t length) {
  const auto size = static_cast<uint16_t>(POSITION_TEXT_BYTES + length);
  *reinterpret_cast<TaskMessage*>(m) = {size, MSG_ID_POSITION_TEXT, kind};
  std::memset(m + POSITION_TEXT_AT_IDENTIFIER, 0, size - POSITION_TEXT_AT_IDENTIFIER);
  sys_PutBe32(m + POSITION_TEXT_AT_KIND, POSITION_TEXT_KIND_SENTENCES);
  if (length != 0) std::memcpy(m + POSITION_TEXT_AT_TEXT, text, length);
  return size;
}

// ---- 0x2808 a key list record's key as the default key -------------------------------
// Sent by the serial command protocol's phone record function
// (pers/trunked/serial_functions.cpp, in the addressed form); handled by the
// trunked key commands (trunking/group_crypto_state.cpp, through the mode 2
// routing): with the flag the record's key becomes the default key; the key
// is resolved again and reported either way.
//   +8  the address: u8 3, u8 1, u8 this node, u8 this port
//   +12 u16 the key list record (table 0x1DE)
//   +14 u8  1: make it the default
//   +15 zero
// e.g. record 4 on node 1 port 0, from byte 8: 03 01 01 00 00 04 01 00
constexpr uint16_t MSG_ID_KEY_LIST_DEFAULT = 0x2808;
constexpr uint16_t KEY_LIST_DEFAULT_BYTES = 16;
constexpr uint32_t KEY_LIST_DEFAULT_AT_RECORD = 12;
constexpr uint32_t KEY_LIST_DEFAULT_AT_FLAG = 14;
static_assert(KEY_LIST_DEFAULT_AT_RECORD == MSG_ADDRESSED_AT_BODY &&
              KEY_LIST_DEFAULT_AT_FLAG == KEY_LIST_DEFAULT_AT_RECORD + 2 && KEY_LIST_DEFAULT_BYTES == 16);

// ---- 0x283F the priority-6 service session's open -----------------------------------
// Sent by the programmable actions' sub-command 23 going on
// (pers/services/programmable_actions.cpp); handled by the call services'
// priority-6 session (calls/service_sessions.cpp, call_OnMsg283F, through the
// PERS request dispatch), which opens a session on the zone-channel entry the
// value names (a value that names no entry is refused).
//   +8  the address: u8 6, u8 1 (the requester: node, port), u8 6, u8 1
//   +12 u32 the value: the zone-channel entry
//   +16 u32 0xFFFF
// e.g. entry 0x0102, from byte 8: 06 01 06 01 00 00 01 02 00 00 FF FF
constexpr uint16_t MSG_ID_SERVICE_SESSION_OPEN = 0x283F;
constexpr uint16_t SERVICE_SESSION_OPEN_BYTES = 20;
constexpr uint32_t SERVICE_SESSION_OPEN_AT_VALUE = 12;
constexpr uint32_t SERVICE_SESSION_OPEN_AT_SECOND = 16;
// The handler takes a message that holds the value.
constexpr uint32_t SERVICE_SESSION_OPEN_NEEDS = SERVICE_SESSION_OPEN_AT_VALUE + 4;
static_assert(SERVICE_SESSION_OPEN_AT_VALUE == MSG_ADDRESSED_AT_BODY &&
              SERVICE_SESSION_OPEN_AT_SECOND + 4 == SERVICE_SESSION_OPEN_BYTES);

// ---- The serial command port's messages to the PERS task ---------------------------

// ---- 0x0C35, 0x2845 .. 0x284A the remote unit session's notices --------------------
// Twelve bytes in the addressed form, no fields (core/msg_forms.h). Sent by
// the remote unit command session (serial_cmd/remote_session.cpp); handled by
// the PERS request dispatch (pers/core/pers_request_dispatch.cpp).
//   0x0C35 the radio session granted (from and to this node's own port):
//          scp_RemoteReady
//   0x2848 the session's start (A): requests held back
//   0x2845 the session's start (B): call_OnMsg2845
//   0x2849 the monitor allowed: call_OnMsg2849
//   0x2847 a code changed or the session's end: requests taken again
//   0x2846 the session's end (A): call_OnMsg2846
//   0x284A the session's end (B): call_OnMsg284A
// The six from address {3, 1, 3, 1}: from byte 8, 03 01 03 01.
constexpr uint16_t MSG_ID_REMOTE_SESSION_GRANTED = 0x0C35;
constexpr uint16_t MSG_ID_REMOTE_READY_A = 0x2848;
constexpr uint16_t MSG_ID_REMOTE_READY_B = 0x2845;
constexpr uint16_t MSG_ID_REMOTE_MONITOR = 0x2849;
constexpr uint16_t MSG_ID_REMOTE_CODE = 0x2847;
constexpr uint16_t MSG_ID_REMOTE_END_A = 0x2846;
constexpr uint16_t MSG_ID_REMOTE_END_B = 0x284A;
constexpr uint16_t REMOTE_NOTICE_BYTES = 12;
static_assert(REMOTE_NOTICE_BYTES == MSG_ADDRESSED_AT_BODY);

// ---- 0x2816 .. 0x2819 the remote unit session's radio values -----------------------
// The word form (core/msg_forms.h: +8 u32 the value). Sent by the remote
// session's U commands; handled by mode 2's routing (pers/mode2/mode2.cpp),
// which passes the word on to the CP task: 0x2816 (UE) as 0x1867 the
// transmit NAC, 0x2817 (UD) as 0x1868 the receive NAC, 0x2818 (UA) as 0x1869
// the unit id, 0x2819 (UC) as 0x186A the forced mode.
constexpr uint16_t MSG_ID_REMOTE_TX_NAC = 0x2816;
constexpr uint16_t MSG_ID_REMOTE_RX_NAC = 0x2817;
constexpr uint16_t MSG_ID_REMOTE_UNIT_ID = 0x2818;
constexpr uint16_t MSG_ID_REMOTE_FORCED_MODE = 0x2819;

// ---- 0x2838 the data link setting --------------------------------------------------
// Sent by the settings command's setting 5 (serial_cmd/settings_command.cpp)
// and the remote session's UZO (serial_cmd/remote_session.cpp); handled by
// the PERS request dispatch: 0 or 1 goes to the CP task as 0x182E, 2 or 3 as
// 0x182F, others nothing.
//   +8  the address: u8 3, u8 1, u8 3, u8 1
//   +12 u32 the value
// e.g. value 1, from byte 8: 03 01 03 01 00 00 00 01
constexpr uint16_t MSG_ID_DATA_LINK_SETTING = 0x2838;
constexpr uint16_t DATA_LINK_SETTING_BYTES = 16;
constexpr uint32_t DATA_LINK_SETTING_AT_VALUE = 12;
static_assert(DATA_LINK_SETTING_AT_VALUE == MSG_ADDRESSED_AT_BODY &&
              DATA_LINK_SETTING_AT_VALUE + 4 == DATA_LINK_SETTING_BYTES);


// ---- 0x2C0B, 0x2C0C the console tunnel's replies -----------------------------------
// Sent by the serial command port's console tunnel (serial_cmd/query_command.cpp,
// the console's reply hook and its supervision) to the PERS task, where the
// port's report translator hands them to scp_ConsoleTunnelReport.
//   0x2C0B (16): +8 u32 the tunnelled command's number, +12 u32 a value
//   0x2C0C (20): +8 u32 the number, +12 u32 the final status, +16 u8 1 when
//                the status is an error, +17 .. +19 zero
constexpr uint16_t MSG_ID_TUNNEL_VALUE = 0x2C0B;
constexpr uint16_t MSG_ID_TUNNEL_END = 0x2C0C;
constexpr uint16_t TUNNEL_VALUE_BYTES = 16;
constexpr uint16_t TUNNEL_END_BYTES = 20;
constexpr uint32_t TUNNEL_AT_NUMBER = 8;
constexpr uint32_t TUNNEL_AT_VALUE = 12;  // 0x2C0B's value, 0x2C0C's status
constexpr uint32_t TUNNEL_END_AT_ERROR = 16;
static_assert(TUNNEL_AT_NUMBER == sizeof(TaskMessage) && TUNNEL_AT_VALUE + 4 == TUNNEL_VALUE_BYTES &&
              TUNNEL_END_AT_ERROR == TUNNEL_VALUE_BYTES && TUNNEL_END_AT_ERROR + 4 == TUNNEL_END_BYTES);

// ---- 0x2C0D, 0x2C0E, 0x2C1E the channel reports asked for --------------------------
// Events (core/msg_forms.h, value 0). Sent by the settings command
// (0x2C0D, 0x2C0E) and the report translator's channel step (0x2C1E) of the
// serial command port; handled by its report translator: 0x2C0D a forced
// channel report, 0x2C0E a forced channel-name report, 0x2C1E a channel
// report when changed.
constexpr uint16_t MSG_ID_CHANNEL_REPORT_FORCED = 0x2C0D;
constexpr uint16_t MSG_ID_CHANNEL_NAME_FORCED = 0x2C0E;
constexpr uint16_t MSG_ID_CHANNEL_REPORT = 0x2C1E;

// ---- 0x2C56, 0x2C57 the services busy and idle -------------------------------------
// Twelve bytes, no field read. Sent as events (core/msg_forms.h) by the
// alert service (calls/slots/alert_service.cpp: the first slot busy, the last
// idle), the request services' session flag (pers/status/small_services.cpp)
// and the serial command port's extension group switch
// (serial_cmd/extension_groups.cpp); handled by the port's report
// translator: 0x2C56 code 7, 0x2C57 code 8 and a not-ready report pending.
constexpr uint16_t MSG_ID_SERVICES_BUSY = 0x2C56;
constexpr uint16_t MSG_ID_SERVICES_IDLE = 0x2C57;

// ---- 0x1D28 the zone selection's result --------------------------------------------
// Sent by the serial command port's zone selection (serial_cmd/scp_reports.cpp,
// for 0x1D27) to the PERS task; handled by its report translator: result 0
// gives the error frame "003", then the idle marker.
//   +8 .. +11 zero
//   +12 u16 the result (0 failed)
//   +14 .. +15 zero
constexpr uint16_t MSG_ID_ZONE_RESULT = 0x1D28;
constexpr uint16_t ZONE_RESULT_BYTES = 16;
constexpr uint32_t ZONE_RESULT_AT_RESULT = 12;
// The handler takes a message that holds the result.
constexpr uint32_t ZONE_RESULT_NEEDS = ZONE_RESULT_AT_RESULT + 2;
static_assert(ZONE_RESULT_AT_RESULT == MSG_ADDRESSED_AT_BODY && ZONE_RESULT_NEEDS + 2 == ZONE_RESULT_BYTES);

// ---- 0x2C05, 0x142F the alert service's slot reports -------------------------------
// Sent one after the other, each 20 bytes, by the alert service's slot report
// (calls/slots/alert_service.cpp). 0x2C05 is handled by the PERS channel
// information requests (pers/services/pers_channel_info.cpp: the slot event
// 0x1C70 to the requester) and by the serial command port's report
// translator (code 2); no service acts on 0x142F (the PERS routing takes it
// and drops it).
//   +8  u8  the requester's node
//   +9  u8  the requester's port
//   +10 .. +11 zero (the receiver half of the address is not the service's)
//   +12 u32 the slot
//   +16 u32 the value
// e.g. slot 1, value 2 for node 4 port 2, from byte 8:
//   04 02 00 00 00 00 00 01 00 00 00 02
constexpr uint16_t MSG_ID_ALERT_SLOT_REPORT = 0x2C05;
constexpr uint16_t MSG_ID_ALERT_SLOT_REPORT_B = 0x142F;
constexpr uint16_t ALERT_SLOT_REPORT_BYTES = 20;
constexpr uint32_t ALERT_SLOT_REPORT_AT_NODE = 8;
constexpr uint32_t ALERT_SLOT_REPORT_AT_PORT = 9;
constexpr uint32_t ALERT_SLOT_REPORT_AT_SLOT = 12;
constexpr uint32_t ALERT_SLOT_REPORT_AT_VALUE = 16;
static_assert(ALERT_SLOT_REPORT_AT_NODE == MSG_ADDRESSED_AT_ADDRESS && ALERT_SLOT_REPORT_AT_SLOT == MSG_ADDRESSED_AT_BODY &&
              ALERT_SLOT_REPORT_AT_VALUE + 4 == ALERT_SLOT_REPORT_BYTES);

// m: ALERT_SLOT_REPORT_BYTES bytes; the whole message, head included.
inline void msg_AlertSlotReportPut(uint8_t* m, uint16_t id, uint32_t kind, uint8_t node, uint8_t port, uint32_t slot,
                                   uint32_t value) {
  sys_AddressedPut(m, ALERT_SLOT_REPORT_BYTES, id, kind, {node, port, 0, 0});
  sys_PutBe32(m + ALERT_SLOT_REPORT_AT_SLOT, slot);
  sys_PutBe32(m + ALERT_SLOT_REPORT_AT_VALUE, value);
}

// ---- 0x281D the supervision ping ---------------------------------------------------
// Twelve bytes in the addressed form (from and to this node's own port), no
// fields. Sent by the serial command port's supervision query
// (serial_cmd/query_command.cpp); handled by the PERS common dispatch
// (call_ServiceTableMessage281D).
constexpr uint16_t MSG_ID_SUPERVISION_PING = 0x281D;
constexpr uint16_t SUPERVISION_PING_BYTES = 12;
static_assert(SUPERVISION_PING_BYTES == MSG_ADDRESSED_AT_BODY);

// ---- 0x281E, 0x282F, 0x2830 the serial call commands' events -----------------------
// Events (core/msg_forms.h, value 0; no field read). Sent by the serial
// command port's call commands (serial_cmd/scp_commands.cpp): 0x281E the
// call answered (the common dispatch's pers_UnitCallEnd), 0x282F the call
// cancelled and 0x2830 the call ended (the request dispatch's call services).
constexpr uint16_t MSG_ID_CALL_ANSWER = 0x281E;
constexpr uint16_t MSG_ID_CALL_CANCEL = 0x282F;
constexpr uint16_t MSG_ID_CALL_END = 0x2830;

// ---- 0x2832 the level switch off ---------------------------------------------------
// The word form (core/msg_forms.h: +8 u32 1; no field read). Sent by the
// settings command's level switch (serial_cmd/settings_command.cpp); handled
// by the request dispatch (pers_OnMsg2832: the current group cleared).
constexpr uint16_t MSG_ID_LEVEL_OFF = 0x2832;

// ---- 0x2C47 the recent list changed ------------------------------------------------
// An event (core/msg_forms.h, value 0; no field read). Sent by trunking's
// report hooks (trunking/report_hooks.cpp) after the recent count 0x2C46;
// handled by the PERS hub's list slots (ui_ListSlotsOnEvent: the open recent
// lists are read again).
constexpr uint16_t MSG_ID_RECENT_CHANGED = 0x2C47;

// ---- 0x2C0A the link quality's message report --------------------------------------
// An event (core/msg_forms.h: +8 u8 1 the message was received, 0 not). Sent
// by trunking's link quality per message while its per-message report is on
// (trunking/trk_quality.cpp); handled by the serial command port's report
// translator, which writes the raw line "MRx:<byte>\r" while its MRx switch
// is on.
constexpr uint16_t MSG_ID_QUALITY_REPORT = 0x2C0A;

// ---- 0x2837 the unit monitor's session flag ----------------------------------------
// Sent by the serial command port's unit monitor setting
// (serial_cmd/settings_command.cpp); handled by the request services' session
// flag (pers/status/small_services.cpp, pers_OnMsg2837): 1 opens the
// session (0x2C56 follows), 0 ends it (0x2C57).
//   +8  the address: u8 4, u8 1, u8 4, u8 1
//   +12 u32 the flag
// e.g. on, from byte 8: 04 01 04 01 00 00 00 01
constexpr uint16_t MSG_ID_SESSION_FLAG_SET = 0x2837;
constexpr uint16_t SESSION_FLAG_SET_BYTES = 16;
constexpr uint32_t SESSION_FLAG_SET_AT_FLAG = 12;
static_assert(SESSION_FLAG_SET_AT_FLAG == MSG_ADDRESSED_AT_BODY && SESSION_FLAG_SET_AT_FLAG + 4 == SESSION_FLAG_SET_BYTES);

// ---- 0x2C01 the trunked status -----------------------------------------------------
// Sent by trunking's site events (trunking/site_events.cpp, in the PERS hub's
// reply form); handled by the serial command port's report translator (the
// numeric status report "3C..."). The site fields are 0 while not registered.
//   +8  u16 the RFSS id (where the address's sender half would be)
//   +10 u16 the site id
//   +12 u16 the selected group
//   +14 u8  the channel's identifier, +15 zero
//   +16 u16 the channel number, +18 .. +19 zero
//   +20 u32 the site hunt state
//   +24 u32 the status word
constexpr uint16_t MSG_ID_TRUNKED_STATUS = 0x2C01;
constexpr uint16_t TRUNKED_STATUS_BYTES = 28;
constexpr uint32_t TRUNKED_STATUS_AT_RFSS = 8;
constexpr uint32_t TRUNKED_STATUS_AT_SITE = 10;
constexpr uint32_t TRUNKED_STATUS_AT_GROUP = 12;
constexpr uint32_t TRUNKED_STATUS_AT_IDENTIFIER = 14;
constexpr uint32_t TRUNKED_STATUS_AT_CHANNEL = 16;
constexpr uint32_t TRUNKED_STATUS_AT_HUNT = 20;
constexpr uint32_t TRUNKED_STATUS_AT_STATUS = 24;
static_assert(TRUNKED_STATUS_AT_RFSS == sizeof(TaskMessage) && TRUNKED_STATUS_AT_GROUP == 12 &&
              TRUNKED_STATUS_AT_CHANNEL == 16 && TRUNKED_STATUS_AT_STATUS + 4 == TRUNKED_STATUS_BYTES);
