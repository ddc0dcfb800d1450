// The messages the CP task receives, each defined once: its id, its size,
// the offset and width of every field (big-endian, after the 8-byte head),
// who sends it and who handles it. Senders build and the handler reads
// through these names only; a literal id at a post or a case label fails the
// layer check. No field is a host pointer: the same bytes whatever
// sizeof(void*) is.
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/msg_forms.h"

// ==== The call services' (calls) ==================================================

// ---- 0x1054 .. 0x1057 the digit sequencer's pump ------------------------------------
// The digit sequencer's one-shot timers (calls/digit_sequencer.cpp) post
// 0x1054 (start), 0x1055 (tone), 0x1056 (gap) and 0x1057 (idle) to its
// notify task, the CP task; handled by call_HandleCpMsg1054 .. 1057, which
// run the pump or report the sequence's end. No field is read.
//   the event form (core/msg_forms.h): 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_DIGIT_START = 0x1054;
constexpr uint16_t MSG_ID_DIGIT_TONE = 0x1055;
constexpr uint16_t MSG_ID_DIGIT_GAP = 0x1056;
constexpr uint16_t MSG_ID_DIGIT_IDLE = 0x1057;

// ---- 0x1801 no channel -----------------------------------------------------------
// The call session machine has no channel for the radio
// (calls/session_machine.cpp); handled by cp_OnChannelDeselectMessage
// (cp/network/network_context.cpp), which reads no field.
//   the event form: 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_CHANNEL_DESELECT = 0x1801;

// ---- 0x1820, 0x1821 the scan's hang hold -------------------------------------------
// The message service holds the selection while a message is presented
// (0x1820) and lets it go (0x1821) (calls/message_service.cpp); handled by
// the scan router (cp_ScanEventMessage, cp/scan/scan_router.cpp), which
// reads no field.
//   the head alone: 8 bytes
constexpr uint16_t MSG_ID_SCAN_HANG_HOLD = 0x1820;
constexpr uint16_t MSG_ID_SCAN_HANG_RELEASE = 0x1821;

// ---- 0x1824 .. 0x182D the scan's session events ------------------------------------
// Sent by the call session machine (calls/session_machine.cpp: 0x1824
// release done, 0x182B suspend, 0x182C re-request, 0x182D selection
// unusable) and the channel selection (calls/channel_selection.cpp: 0x1827
// nuisance, 0x1828 hold, 0x1829 hold end, 0x182A hold end with the hang
// time passed); handled by the scan router and, while a vote scan runs, the
// vote scan's route (cp/scan/vote_scan.cpp), which reads the u32 at +8 of a
// body of 4 bytes or more (0 for these).
//   0x1824, 0x1827 .. 0x182C: the event form, 12 bytes, +8 u8 value 0
//   0x182D: the head alone, 8 bytes
constexpr uint16_t MSG_ID_SCAN_STOP = 0x1824;
constexpr uint16_t MSG_ID_SCAN_NUISANCE = 0x1827;
constexpr uint16_t MSG_ID_SCAN_HOLD = 0x1828;
constexpr uint16_t MSG_ID_SCAN_HOLD_END = 0x1829;
constexpr uint16_t MSG_ID_SCAN_HOLD_END_HANG = 0x182A;
constexpr uint16_t MSG_ID_SCAN_SUSPEND = 0x182B;
constexpr uint16_t MSG_ID_SCAN_RESUME = 0x182C;
constexpr uint16_t MSG_ID_SCAN_CALL_HOLD_RELEASED = 0x182D;

// ---- 0x1857, 0x1858 the radio status queries ----------------------------------------
// The radio status service asks the trunking for its site table (0x1857, the
// event form, value 0) and its control channel (0x1858, the head alone)
// (calls/radio_status.cpp); handled by trk_HandleCpMsg1857 and 1858
// (trunking/trk_cp_handlers.cpp), which read no field.
//   0x1857: 12 bytes, +8 u8 value 0; 0x1858: 8 bytes
constexpr uint16_t MSG_ID_STATUS_QUERY_SITES = 0x1857;
constexpr uint16_t MSG_ID_STATUS_QUERY_CONTROL = 0x1858;

// ---- 0x1800 the channel request -------------------------------------------------------
// The call session machine asks for the session's channel
// (calls/session_machine.cpp); the test console's channel command sends it
// too (test_console/test_channel_commands.cpp, port and held 0). Handled by
// cp_OnChannelSelectMessage (cp/network/network_context.cpp) and, on a
// trunked system, trk_HandleCpMsg1800 (trunking/trk_cp_handlers.cpp); both
// need the 4 body bytes.
//   +8  u16 the channel entry (codeplug 0x10701 of the session's channel)
//   +10 u8  1 when the requester's port is 0
//   +11 u8  the session's held flag
// e.g. entry 0x0102, port 2, held 0, from byte 8: 01 02 00 00
constexpr uint16_t MSG_ID_CHANNEL_SELECT = 0x1800;
constexpr uint16_t CHANNEL_SELECT_BYTES = 12;
constexpr uint32_t CHANNEL_SELECT_AT_ENTRY = 8;
constexpr uint32_t CHANNEL_SELECT_AT_PORT_ZERO = 10;
constexpr uint32_t CHANNEL_SELECT_AT_HELD = 11;
static_assert(CHANNEL_SELECT_AT_ENTRY == sizeof(TaskMessage) && CHANNEL_SELECT_AT_PORT_ZERO == 10 &&
              CHANNEL_SELECT_AT_HELD == 11 && CHANNEL_SELECT_BYTES == CHANNEL_SELECT_AT_HELD + 1);

struct ChannelSelectMessage {
  uint16_t entry = 0;
  uint8_t portZero = 0;
  uint8_t held = 0;
};

// m: CHANNEL_SELECT_BYTES bytes; the whole message, head included.
inline void msg_ChannelSelectPut(uint8_t* m, const ChannelSelectMessage& c) {
  *reinterpret_cast<TaskMessage*>(m) = {CHANNEL_SELECT_BYTES, MSG_ID_CHANNEL_SELECT, MSG_KIND_PLAIN};
  sys_PutBe16(m + CHANNEL_SELECT_AT_ENTRY, c.entry);
  m[CHANNEL_SELECT_AT_PORT_ZERO] = c.portZero;
  m[CHANNEL_SELECT_AT_HELD] = c.held;
}
// m holds at least CHANNEL_SELECT_BYTES bytes.
inline ChannelSelectMessage msg_ChannelSelectGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe16(p + CHANNEL_SELECT_AT_ENTRY), p[CHANNEL_SELECT_AT_PORT_ZERO], p[CHANNEL_SELECT_AT_HELD]};
}

// ---- 0x1822, 0x1823 the trunked entry selection -------------------------------------
// The call session machine selects a member of a trunked list: usable
// (0x1822, which starts the scan) or not (0x1823, held)
// (calls/session_machine.cpp); the test console's group test sends 0x1822
// too. Handled by the scan router (cp_ScanEventMessage), which needs the 4
// body bytes.
//   +8  u16 the list channel
//   +10 u16 the member
constexpr uint16_t MSG_ID_ENTRY_SELECT = 0x1822;
constexpr uint16_t MSG_ID_ENTRY_SELECT_HELD = 0x1823;
constexpr uint16_t ENTRY_SELECT_BYTES = 12;
constexpr uint32_t ENTRY_SELECT_AT_LIST = 8;
constexpr uint32_t ENTRY_SELECT_AT_MEMBER = 10;
static_assert(ENTRY_SELECT_AT_LIST == sizeof(TaskMessage) && ENTRY_SELECT_AT_MEMBER == ENTRY_SELECT_AT_LIST + 2 &&
              ENTRY_SELECT_BYTES == ENTRY_SELECT_AT_MEMBER + 2);

// m: ENTRY_SELECT_BYTES bytes; id MSG_ID_ENTRY_SELECT or _HELD.
inline void msg_EntrySelectPut(uint8_t* m, uint16_t id, uint16_t list, uint16_t member) {
  *reinterpret_cast<TaskMessage*>(m) = {ENTRY_SELECT_BYTES, id, MSG_KIND_PLAIN};
  sys_PutBe16(m + ENTRY_SELECT_AT_LIST, list);
  sys_PutBe16(m + ENTRY_SELECT_AT_MEMBER, member);
}

// ---- 0x184B the channel override query ------------------------------------------------
// Sent by the call session machine when a call session with its class flag
// set is granted (0) or resumed (1) (calls/session_machine.cpp, the
// position-triggered requests through it). Handled by the channel
// parameters' query (cp_ChannelParamMessage,
// cp/network/channel_signalling.cpp), which needs 11 body bytes and echoes
// them in 0x0C31 with the channel's override flag.
//   +8  u32 the requester node (word A)
//   +12 u32 the requester port (word B)
//   +16 u16 the address, the channel record (0 without one)
//   +18 u8  0 granted, 1 resumed (byte C)
//   +19 zero
constexpr uint16_t MSG_ID_OVERRIDE_QUERY = 0x184B;
constexpr uint16_t OVERRIDE_QUERY_BYTES = 20;
constexpr uint32_t OVERRIDE_QUERY_AT_NODE = 8;
constexpr uint32_t OVERRIDE_QUERY_AT_PORT = 12;
constexpr uint32_t OVERRIDE_QUERY_AT_ADDRESS = 16;
constexpr uint32_t OVERRIDE_QUERY_AT_RESUMED = 18;
constexpr uint32_t OVERRIDE_QUERY_NEEDS = OVERRIDE_QUERY_AT_RESUMED + 1;
static_assert(OVERRIDE_QUERY_AT_NODE == sizeof(TaskMessage) && OVERRIDE_QUERY_AT_PORT == OVERRIDE_QUERY_AT_NODE + 4 &&
              OVERRIDE_QUERY_AT_ADDRESS == OVERRIDE_QUERY_AT_PORT + 4 && OVERRIDE_QUERY_AT_RESUMED == OVERRIDE_QUERY_AT_ADDRESS + 2 &&
              OVERRIDE_QUERY_BYTES == 20 && OVERRIDE_QUERY_NEEDS == 19);

struct OverrideQueryMessage {
  uint32_t node = 0;
  uint32_t port = 0;
  uint16_t address = 0;
  uint8_t resumed = 0;
};

// m: OVERRIDE_QUERY_BYTES bytes; the whole message, head included.
inline void msg_OverrideQueryPut(uint8_t* m, const OverrideQueryMessage& c) {
  *reinterpret_cast<TaskMessage*>(m) = {OVERRIDE_QUERY_BYTES, MSG_ID_OVERRIDE_QUERY, MSG_KIND_PLAIN};
  sys_PutBe32(m + OVERRIDE_QUERY_AT_NODE, c.node);
  sys_PutBe32(m + OVERRIDE_QUERY_AT_PORT, c.port);
  sys_PutBe16(m + OVERRIDE_QUERY_AT_ADDRESS, c.address);
  m[OVERRIDE_QUERY_AT_RESUMED] = c.resumed;
  m[OVERRIDE_QUERY_AT_RESUMED + 1] = 0;
}
// m holds at least OVERRIDE_QUERY_NEEDS bytes.
inline OverrideQueryMessage msg_OverrideQueryGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + OVERRIDE_QUERY_AT_NODE), sys_GetBe32(p + OVERRIDE_QUERY_AT_PORT),
          sys_GetBe16(p + OVERRIDE_QUERY_AT_ADDRESS), p[OVERRIDE_QUERY_AT_RESUMED]};
}

// ---- 0x182E, 0x182F the hardware flags ---------------------------------------------
// A bit of the radio's hardware flags words set or cleared: 0x182E in the
// inhibit word (cp_HwFlagsInhibit), 0x182F in the request word
// (cp_HwFlagsRequest) (cp/audio/audio_arbiter.cpp, routed by the CP task's
// table, which needs the 8 body bytes). Sent by the call services (the data
// support's call-object bit, calls/data_support.cpp; the received
// classifier, calls/received_classify.cpp), the emergency (mode words), the
// PERS task's words (pers/core, pers/services) and the trunked unit
// services (trunking/unit_services_receive.cpp).
//   +8  u32 the bit (or the mode word)
//   +12 u32 the operation (1 set, 0 clear)
// e.g. bit 2 set, from byte 8: 00 00 00 02 00 00 00 01
constexpr uint16_t MSG_ID_HW_FLAGS_INHIBIT = 0x182E;
constexpr uint16_t MSG_ID_HW_FLAGS_REQUEST = 0x182F;
constexpr uint16_t HW_FLAGS_BYTES = 16;
constexpr uint32_t HW_FLAGS_AT_BIT = 8;
constexpr uint32_t HW_FLAGS_AT_OPERATION = 12;
static_assert(HW_FLAGS_AT_BIT == sizeof(TaskMessage) && HW_FLAGS_AT_OPERATION == HW_FLAGS_AT_BIT + 4 &&
              HW_FLAGS_BYTES == HW_FLAGS_AT_OPERATION + 4);

// m: HW_FLAGS_BYTES bytes; id MSG_ID_HW_FLAGS_INHIBIT or _REQUEST.
inline void msg_HwFlagsPut(uint8_t* m, uint16_t id, uint32_t bit, uint32_t operation) {
  *reinterpret_cast<TaskMessage*>(m) = {HW_FLAGS_BYTES, id, MSG_KIND_PLAIN};
  sys_PutBe32(m + HW_FLAGS_AT_BIT, bit);
  sys_PutBe32(m + HW_FLAGS_AT_OPERATION, operation);
}

// ---- 0x1843 .. 0x1845 the signalling sequence --------------------------------------
// The status sender of the data support (calls/data_support.cpp) drives the
// CP task's signalling services (cp/network/signalling_services.cpp):
// 0x1843 a status value is to go (cp_OnSignallingStep re-runs the busy
// status step; it reads no field); 0x1844 a word for the queue (the u32 at
// +8); without it (the status sender's end, the head alone) the stop mark,
// as 0x1845 (abort: the queue's stop mark, whatever the message carries).
// A word's low byte is the digit the call services' sequencer queues.
//   0x1843: 20 bytes, +8 u8 the status value, +9 .. +19 zero
//   0x1844: 8 bytes (the head), or 12 with +8 u32 the word
//   0x1845: 8 bytes (the head)
constexpr uint16_t MSG_ID_SIGNALLING_STEP = 0x1843;
constexpr uint16_t MSG_ID_SIGNALLING_WORD = 0x1844;
constexpr uint16_t MSG_ID_SIGNALLING_STOP = 0x1845;
constexpr uint16_t SIGNALLING_STEP_BYTES = 20;
constexpr uint32_t SIGNALLING_STEP_AT_VALUE = 8;
constexpr uint32_t SIGNALLING_WORD_AT_WORD = 8;
static_assert(SIGNALLING_STEP_AT_VALUE == sizeof(TaskMessage) && SIGNALLING_WORD_AT_WORD == sizeof(TaskMessage));

// The word of a 0x1844; 0 for a message that ends before it.
inline uint32_t msg_SignallingWord(const TaskMessage* m) {
  return m->size >= SIGNALLING_WORD_AT_WORD + 4
             ? sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + SIGNALLING_WORD_AT_WORD)
             : 0;
}

// ---- 0x1825, 0x1826 the scan's new selection ---------------------------------------
// The channel selection (calls/channel_selection.cpp) gives the scan a new
// selection: 0x1825 the channel (12 bytes from a member of the trunked list
// itself, 16 from the direct change in list mode 1), 0x1826 the vote list
// (16 bytes; the second u16 is not read). Handled by the scan router
// (cp_ScanEventMessage), which needs the 2 body bytes of the first u16.
//   0x1825: +8 u16 the channel, the rest zero
//   0x1826: +8 u16 the vote list, +12 u16 the second list
constexpr uint16_t MSG_ID_SCAN_SELECTION = 0x1825;
constexpr uint16_t MSG_ID_SCAN_VOTE_LIST = 0x1826;
constexpr uint32_t SCAN_SELECTION_AT_CHANNEL = 8;
constexpr uint16_t SCAN_VOTE_LIST_BYTES = 16;
constexpr uint32_t SCAN_VOTE_LIST_AT_LIST = 8;
constexpr uint32_t SCAN_VOTE_LIST_AT_SECOND = 12;
static_assert(SCAN_SELECTION_AT_CHANNEL == sizeof(TaskMessage) && SCAN_VOTE_LIST_AT_LIST == sizeof(TaskMessage) &&
              SCAN_VOTE_LIST_AT_SECOND + 4 == SCAN_VOTE_LIST_BYTES);

// ---- 0x1830, 0x1831 a status slot's flag A or B --------------------------------------
// The PERS indexed operations' CP control (pers/core/indexed_ops.cpp, in the
// addressed form from node 6 port 0 to this node's port 0); handled by the CP
// task's routing (cp/core/cp_task.cpp), which sets the flag of the status slot
// keyed by the receiver node: 0x1830 flag A, 0x1831 flag B.
//   +8  the address: u8 6, u8 0, u8 the node (the slot's key), u8 0
//   +12 u8 1 asserted, 0 not
//   +13 .. +15 zero
// e.g. node 8 asserted, from byte 8: 06 00 08 00 01 00 00 00
constexpr uint16_t MSG_ID_STATUS_SLOT_FLAG_A = 0x1830;
constexpr uint16_t MSG_ID_STATUS_SLOT_FLAG_B = 0x1831;
constexpr uint16_t STATUS_SLOT_FLAG_BYTES = 16;
constexpr uint32_t STATUS_SLOT_FLAG_AT_NODE = 10;
constexpr uint32_t STATUS_SLOT_FLAG_AT_ASSERTED = 12;
// The handler takes a message that holds the asserted byte.
constexpr uint32_t STATUS_SLOT_FLAG_NEEDS = STATUS_SLOT_FLAG_AT_ASSERTED + 1;
static_assert(STATUS_SLOT_FLAG_AT_NODE == MSG_ADDRESSED_AT_ADDRESS + 2 &&
              STATUS_SLOT_FLAG_AT_ASSERTED == MSG_ADDRESSED_AT_BODY && STATUS_SLOT_FLAG_BYTES == 16);

// ---- The serial command port's messages to the CP task -----------------------------

// ---- 0x180E, 0x180F, 0x1811, 0x1812 the remote session's sub-audible settings ------
// The word form (core/msg_forms.h: +8 u32 the tone in tenths of a hertz, or
// the code). Sent by the remote unit command session's A, B, C and D
// commands (serial_cmd/remote_session.cpp); handled by the CP routing's
// signalling test (cp/network/channel_signalling.cpp), not on a P25 channel.
constexpr uint16_t MSG_ID_REMOTE_RX_TONE = 0x180E;
constexpr uint16_t MSG_ID_REMOTE_TX_TONE = 0x180F;
constexpr uint16_t MSG_ID_REMOTE_RX_CODE = 0x1811;
constexpr uint16_t MSG_ID_REMOTE_TX_CODE = 0x1812;

// ---- 0x185D the link override ------------------------------------------------------
// An event (core/msg_forms.h: +8 u8 the override 0..9). Sent by the remote
// session (serial_cmd/remote_session.cpp); handled by the CP routing
// (p25_LinkOverrideCommand).
constexpr uint16_t MSG_ID_LINK_OVERRIDE = 0x185D;

// ---- 0x186B the forced mode request ------------------------------------------------
// The word form (+8 u32 the mode, 0..2; others are logged and dropped). Sent
// by the remote session (serial_cmd/remote_session.cpp); handled by the CP
// routing (trk_SetForcedModeRequest).
constexpr uint16_t MSG_ID_FORCED_MODE_REQUEST = 0x186B;

// ---- Trunking's events to the CP task ----------------------------------------------
// Events (core/msg_forms.h, value 0; no field read), each handled by the CP
// routing (cp/core/cp_task.cpp):
//   0x105B the traffic keys' notify timer (trunking/traffic_keys.cpp, a timer
//          event): trk_HandleCpMsg105b
//   0x1072 the admission's retry timer (trunking/trk_admission.cpp, a timer
//          event): trk_RetryCallStart
//   0x1874 the announcement queue's selection unset
//          (trunking/announce_queue.cpp): pd_TxAbortUnlessTrunked
//   0x1875 the network change in the alternate state
//          (trunking/trk_network_change.cpp): pd_TxAbort
constexpr uint16_t MSG_ID_KEY_NOTIFY = 0x105B;
constexpr uint16_t MSG_ID_RETRY_CALL_START = 0x1072;
constexpr uint16_t MSG_ID_SELECTION_UNSET = 0x1874;
constexpr uint16_t MSG_ID_NETWORK_CHANGE = 0x1875;

// ---- The session slots' messages to the CP task (calls/slots) ------------------------

// ---- 0x1803 the transmit interval reminder's switch ---------------------------------
// The alert service (calls/slots/alert_service.cpp) sends 1 when the first
// slot becomes requested, 0 when the last one ends. Handled by the CP
// routing (cp_UpdateTxIntervalTimer with the flag XOR 1: 1 gives the
// reminder's event 0, 0 its event 1), which needs the 1 body byte.
//   the event form (core/msg_forms.h): 12 bytes, +8 u8 the flag
constexpr uint16_t MSG_ID_TX_INTERVAL_SWITCH = 0x1803;

// ---- 0x183B the hardware profile selection ------------------------------------------
// Sent by the slot job machine (calls/slots/slot_jobs.cpp, slotjob_SelectProfile);
// handled by the CP routing (cp_AudioProfileSelect), which applies the stored
// hardware profile of that index and needs the 4 bytes of the profile.
//   +8  u32 the profile (0..2 the slot's, 3 none)
//   +12 u32 zero
// e.g. slot 1, from byte 8: 00 00 00 01 00 00 00 00
constexpr uint16_t MSG_ID_SELECT_PROFILE = 0x183B;
constexpr uint16_t SELECT_PROFILE_BYTES = 16;
constexpr uint32_t SELECT_PROFILE_AT_PROFILE = 8;
constexpr uint32_t SELECT_PROFILE_AT_ZERO = 12;
constexpr uint32_t SELECT_PROFILE_NEEDS = SELECT_PROFILE_AT_PROFILE + 4;
static_assert(SELECT_PROFILE_AT_PROFILE == sizeof(TaskMessage) && SELECT_PROFILE_AT_ZERO == SELECT_PROFILE_AT_PROFILE + 4 &&
              SELECT_PROFILE_BYTES == SELECT_PROFILE_AT_ZERO + 4);

// m: SELECT_PROFILE_BYTES bytes; the whole message, head included.
inline void msg_SelectProfilePut(uint8_t* m, uint32_t profile) {
  *reinterpret_cast<TaskMessage*>(m) = {SELECT_PROFILE_BYTES, MSG_ID_SELECT_PROFILE, MSG_KIND_PLAIN};
  sys_PutBe32(m + SELECT_PROFILE_AT_PROFILE, profile);
  sys_PutBe32(m + SELECT_PROFILE_AT_ZERO, 0);
}
// m holds at least SELECT_PROFILE_NEEDS bytes.
inline uint32_t msg_SelectProfileGet(const TaskMessage* m) {
  return sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + SELECT_PROFILE_AT_PROFILE);
}

// ---- 0x1863 .. 0x1866 the alert service's hardware resources ------------------------
// Events (core/msg_forms.h, value 0; no field read) of the alert service
// (calls/slots/alert_service.cpp), handled by the CP routing: 0x1863 and
// 0x1864 acquire and release resource mask 4 (cp_HwResourceAcquire (0, 4),
// (1, 4)); 0x1865 acquires resource mask 16 (cp_HwResourceAcquire (0, 16));
// 0x1866 releases it and stops the trunking guard (cp_TrunkGuardRelease).
constexpr uint16_t MSG_ID_RESOURCE4_ACQUIRE = 0x1863;
constexpr uint16_t MSG_ID_RESOURCE4_RELEASE = 0x1864;
constexpr uint16_t MSG_ID_RESOURCE16_ACQUIRE = 0x1865;
constexpr uint16_t MSG_ID_RESOURCE16_RELEASE = 0x1866;

// ==== The emergency's and the call request manager's (calls/emergency) ====

// ---- 0x1802 the emergency message flags --------------------------------------------------
// Sent by the emergency channel step (on: +8 1, +9 1 for an emergency of
// kind 0) and the emergency exit (off: both 0; calls/emergency/); handled by
// the CP task (path_SetMessageFlags with both bytes; in the trunked mode an
// on also turns the trunking message counting on).
//   +8 u8 on   +9 u8 kind 0
constexpr uint16_t MSG_ID_EMERGENCY_FLAGS = 0x1802;
constexpr uint16_t EMERGENCY_FLAGS_BYTES = 12;
constexpr uint32_t EMERGENCY_FLAGS_AT_ON = 8;
constexpr uint32_t EMERGENCY_FLAGS_AT_KIND0 = 9;
constexpr uint32_t EMERGENCY_FLAGS_NEEDS = EMERGENCY_FLAGS_AT_KIND0 + 1;
static_assert(EMERGENCY_FLAGS_AT_ON == sizeof(TaskMessage) && EMERGENCY_FLAGS_NEEDS <= EMERGENCY_FLAGS_BYTES);

// m: EMERGENCY_FLAGS_BYTES bytes; the whole message, head included.
inline void msg_EmergencyFlagsPut(uint8_t* m, uint32_t kind, uint8_t on, uint8_t kind0) {
  *reinterpret_cast<TaskMessage*>(m) = {EMERGENCY_FLAGS_BYTES, MSG_ID_EMERGENCY_FLAGS, kind};
  m[EMERGENCY_FLAGS_AT_ON] = on;
  m[EMERGENCY_FLAGS_AT_KIND0] = kind0;
  m[EMERGENCY_FLAGS_AT_KIND0 + 1] = m[EMERGENCY_FLAGS_AT_KIND0 + 2] = 0;
}

// ---- 0x184A a channel parameter set --------------------------------------------------------
// Sent by the call request manager's relay of a pairing request 0x1CED
// (calls/emergency/message_relays.cpp); handled by the channel signalling
// (cp_ChannelParamMessage, cp/network/channel_signalling.cpp), which applies
// the set to the entry's channel.
//   +8 u16 the parameter set (the request's first value)   +10 u16 the entry
// e.g. set 0x0102 on entry 0x0304, from byte 8: 01 02 03 04
constexpr uint16_t MSG_ID_PARAMETER_SET = 0x184A;
constexpr uint16_t PARAMETER_SET_BYTES = 12;
constexpr uint32_t PARAMETER_SET_AT_SET = 8;
constexpr uint32_t PARAMETER_SET_AT_ENTRY = 10;
static_assert(PARAMETER_SET_AT_SET == sizeof(TaskMessage) && PARAMETER_SET_AT_ENTRY + 2 == PARAMETER_SET_BYTES);

// m: PARAMETER_SET_BYTES bytes; the whole message, head included.
inline void msg_ParameterSetPut(uint8_t* m, uint32_t kind, uint16_t set, uint16_t entry) {
  *reinterpret_cast<TaskMessage*>(m) = {PARAMETER_SET_BYTES, MSG_ID_PARAMETER_SET, kind};
  sys_PutBe16(m + PARAMETER_SET_AT_SET, set);
  sys_PutBe16(m + PARAMETER_SET_AT_ENTRY, entry);
}

// ---- 0x184C the override values query ---------------------------------------------------------
// A heap message (kind 0x7E). Sent by the call request manager's relay of a
// pairing choice 0x2815 (calls/emergency/message_relays.cpp); handled by the
// channel signalling (cp_ChannelParamMessage), which answers 0x0C32 with the
// low bytes of the two words and the channel's override values.
//   +8 u32 the asker's node   +12 u32 its port   +16 u16 the channel   +18 u8 0
// e.g. node 5, port 3, channel 0x16, from byte 8: 00 00 00 05 00 00 00 03 00 16 00 00 ..
constexpr uint16_t MSG_ID_OVERRIDE_VALUES_QUERY = 0x184C;
constexpr uint16_t OVERRIDE_VALUES_QUERY_BYTES = 24;
constexpr uint32_t OVERRIDE_VALUES_QUERY_AT_NODE = 8;
constexpr uint32_t OVERRIDE_VALUES_QUERY_AT_PORT = 12;
constexpr uint32_t OVERRIDE_VALUES_QUERY_AT_CHANNEL = 16;
// The handler reads up to the channel.
constexpr uint32_t OVERRIDE_VALUES_QUERY_NEEDS = OVERRIDE_VALUES_QUERY_AT_CHANNEL + 2;
static_assert(OVERRIDE_VALUES_QUERY_AT_NODE == sizeof(TaskMessage) && OVERRIDE_VALUES_QUERY_AT_PORT == 12 &&
              OVERRIDE_VALUES_QUERY_AT_CHANNEL == 16 && OVERRIDE_VALUES_QUERY_NEEDS <= OVERRIDE_VALUES_QUERY_BYTES);

struct OverrideValuesQuery {
  uint32_t node = 0;
  uint32_t port = 0;
  uint16_t channel = 0;
};
// m: OVERRIDE_VALUES_QUERY_BYTES bytes with its head; fills the fields.
inline void msg_OverrideValuesQueryPut(uint8_t* m, const OverrideValuesQuery& q) {
  sys_PutBe32(m + OVERRIDE_VALUES_QUERY_AT_NODE, q.node);
  sys_PutBe32(m + OVERRIDE_VALUES_QUERY_AT_PORT, q.port);
  sys_PutBe16(m + OVERRIDE_VALUES_QUERY_AT_CHANNEL, q.channel);
}
// m holds OVERRIDE_VALUES_QUERY_NEEDS bytes.
inline OverrideValuesQuery msg_OverrideValuesQueryGet(const uint8_t* m) {
  return {sys_GetBe32(m + OVERRIDE_VALUES_QUERY_AT_NODE), sys_GetBe32(m + OVERRIDE_VALUES_QUERY_AT_PORT),
          sys_GetBe16(m + OVERRIDE_VALUES_QUERY_AT_CHANNEL)};
}

// ==== The serial command port's and the test console's, continued ===================
// ==== (serial_cmd, test_console) ====================================================

// ---- 0x1022 .. 0x1027, 0x102C the test console's measurement steps -------------------
// Events (core/msg_forms.h) the test console's measurements post to their
// own steps on the CP task, from their timers and from the steps before;
// handled by the CP routing:
//   0x1022 a level measurement's samples taken (test_console/fe_agc_commands.cpp):
//          cctm_RunPendingMeasurement
//   0x1023, 0x1024 the tuning sweep's coarse and fine sample timers:
//          cctm_AgcCoarseSample, cctm_AgcFineSample
//   0x1025, 0x1027 a coarse or fine step's samples taken: cctm_AgcCoarseStepDone,
//          cctm_AgcFineStepDone
//   0x1026 the fine sweep's start: cctm_AgcFineStart
//   0x102C the tone sequence's step timer (test_console/service_test_commands.cpp):
//          cctm_ToneSeqStepEvent; +8 u8 the low byte of the timer run it was
//          posted for (a stale step is dropped). The others carry 0, unread.
constexpr uint16_t MSG_ID_LEVEL_SAMPLES_DONE = 0x1022;
constexpr uint16_t MSG_ID_SWEEP_COARSE_SAMPLE = 0x1023;
constexpr uint16_t MSG_ID_SWEEP_FINE_SAMPLE = 0x1024;
constexpr uint16_t MSG_ID_SWEEP_COARSE_DONE = 0x1025;
constexpr uint16_t MSG_ID_SWEEP_FINE_START = 0x1026;
constexpr uint16_t MSG_ID_SWEEP_FINE_DONE = 0x1027;
constexpr uint16_t MSG_ID_TONE_SEQ_STEP = 0x102C;

// ---- 0x180D the transmit level override ---------------------------------------------
// Sent by the remote session's P command (serial_cmd/remote_session.cpp,
// the number mode 1..4 with the flag 0); handled by the CP routing
// (call_HandleCpMsg180d, calls/tx_level_limit.cpp), which needs the flag
// byte: level 6 is the nominal level; a set flag makes the level an
// override that holds until the next channel selection.
//   +8  u32 the level
//   +12 u8  the override flag
//   +13 3 bytes zero
// e.g. level 4, flag 0, from byte 8: 00 00 00 04 00 00 00 00
constexpr uint16_t MSG_ID_TX_LEVEL = 0x180D;
constexpr uint16_t TX_LEVEL_BYTES = 16;
constexpr uint32_t TX_LEVEL_AT_LEVEL = 8;
constexpr uint32_t TX_LEVEL_AT_FLAG = 12;
constexpr uint32_t TX_LEVEL_NEEDS = TX_LEVEL_AT_FLAG + 1;
static_assert(TX_LEVEL_AT_LEVEL == sizeof(TaskMessage) && TX_LEVEL_AT_FLAG == TX_LEVEL_AT_LEVEL + 4 &&
              TX_LEVEL_BYTES == TX_LEVEL_AT_FLAG + 4);

struct TxLevel {
  uint32_t level;
  uint8_t flag;
};
// m: TX_LEVEL_BYTES bytes; the whole message, head included.
inline void msg_TxLevelPut(uint8_t* m, const TxLevel& v) {
  *reinterpret_cast<TaskMessage*>(m) = {TX_LEVEL_BYTES, MSG_ID_TX_LEVEL, MSG_KIND_PLAIN};
  sys_PutBe32(m + TX_LEVEL_AT_LEVEL, v.level);
  sys_PutBe32(m + TX_LEVEL_AT_FLAG, 0);
  m[TX_LEVEL_AT_FLAG] = v.flag;
}
// m holds at least TX_LEVEL_NEEDS bytes.
inline TxLevel msg_TxLevelGet(const TaskMessage* m) {
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(b + TX_LEVEL_AT_LEVEL), b[TX_LEVEL_AT_FLAG]};
}

// ---- 0x1810 the digit and tone lengths ------------------------------------------------
// Sent by the remote session's I command (serial_cmd/remote_session.cpp; a
// field out of range goes as 0); handled by the CP routing
// (cp_OnDigitLengthMessage, cp/network/radio_state.cpp), which takes the
// digit collection's length from the third word and both sequential tone
// lengths from the second (io_HandleCpMsg1810).
//   +8  u32 d0, the first digit (0..8)
//   +12 u32 the tone length in ms (20, 33, 40, 50, 60, 70 or 100)
//   +16 u32 d2, the digit collection's length (5..8; above 12 is cut to 12)
// e.g. "I"+"175", from byte 8: 00 00 00 01 00 00 00 64 00 00 00 05
constexpr uint16_t MSG_ID_DIGIT_LENGTHS = 0x1810;
constexpr uint16_t DIGIT_LENGTHS_BYTES = 20;
constexpr uint32_t DIGIT_LENGTHS_AT_FIRST = 8;
constexpr uint32_t DIGIT_LENGTHS_AT_TONE_MS = 12;
constexpr uint32_t DIGIT_LENGTHS_AT_LENGTH = 16;
static_assert(DIGIT_LENGTHS_AT_FIRST == sizeof(TaskMessage) && DIGIT_LENGTHS_AT_TONE_MS == DIGIT_LENGTHS_AT_FIRST + 4 &&
              DIGIT_LENGTHS_AT_LENGTH == DIGIT_LENGTHS_AT_TONE_MS + 4 &&
              DIGIT_LENGTHS_BYTES == DIGIT_LENGTHS_AT_LENGTH + 4);

struct DigitLengths {
  uint32_t first;
  uint32_t tone_ms;
  uint32_t length;
};
// m: DIGIT_LENGTHS_BYTES bytes; the whole message, head included.
inline void msg_DigitLengthsPut(uint8_t* m, const DigitLengths& v) {
  *reinterpret_cast<TaskMessage*>(m) = {DIGIT_LENGTHS_BYTES, MSG_ID_DIGIT_LENGTHS, MSG_KIND_PLAIN};
  sys_PutBe32(m + DIGIT_LENGTHS_AT_FIRST, v.first);
  sys_PutBe32(m + DIGIT_LENGTHS_AT_TONE_MS, v.tone_ms);
  sys_PutBe32(m + DIGIT_LENGTHS_AT_LENGTH, v.length);
}
// m holds DIGIT_LENGTHS_BYTES bytes.
inline DigitLengths msg_DigitLengthsGet(const TaskMessage* m) {
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(b + DIGIT_LENGTHS_AT_FIRST), sys_GetBe32(b + DIGIT_LENGTHS_AT_TONE_MS),
          sys_GetBe32(b + DIGIT_LENGTHS_AT_LENGTH)};
}

// ---- 0x185B the one-shot link control ---------------------------------------------------
// Sent by the remote session's UZH command (serial_cmd/remote_session.cpp);
// handled by the CP routing in the alternate state (p25_TxSetLinkControl),
// which takes the 11 bytes as they are.
//   +8  11 bytes the link control word
//   +19 u8 zero
constexpr uint16_t MSG_ID_ONE_SHOT_LC = 0x185B;
constexpr uint16_t ONE_SHOT_LC_BYTES = 20;
constexpr uint32_t ONE_SHOT_LC_AT_WORD = 8;
constexpr uint32_t ONE_SHOT_LC_WORD_BYTES = 11;
static_assert(ONE_SHOT_LC_AT_WORD == sizeof(TaskMessage) &&
              ONE_SHOT_LC_BYTES == ONE_SHOT_LC_AT_WORD + ONE_SHOT_LC_WORD_BYTES + 1);

// m: ONE_SHOT_LC_BYTES bytes; the whole message, head included.
inline void msg_OneShotLcPut(uint8_t* m, const uint8_t (&word)[ONE_SHOT_LC_WORD_BYTES]) {
  *reinterpret_cast<TaskMessage*>(m) = {ONE_SHOT_LC_BYTES, MSG_ID_ONE_SHOT_LC, MSG_KIND_PLAIN};
  for (uint32_t i = 0; i < ONE_SHOT_LC_WORD_BYTES; i++) m[ONE_SHOT_LC_AT_WORD + i] = word[i];
  m[ONE_SHOT_LC_AT_WORD + ONE_SHOT_LC_WORD_BYTES] = 0;
}

// ---- 0x185C the P25 test overrides ------------------------------------------------------
// Sent by the remote session's UZL command (serial_cmd/remote_session.cpp:
// of its five typed fields, the four 4-digit ones go to a, c, d and e and
// the last, one digit, to b); handled by the CP routing in the alternate
// state (the test overrides: command 221 with b, 220 with a, 222 with c,
// 224 with d, 223 with e; 0xFFFF switches one off).
//   +8  u16 a     +10 u16 b     +12 u16 c     +14 u16 d     +16 u16 e
//   +18 u16 zero
// e.g. "UZL" "0100" "FFFF" "0002" "0003" "1", from byte 8:
//   01 00 00 01 FF FF 00 02 00 03 00 00
constexpr uint16_t MSG_ID_TEST_OVERRIDES = 0x185C;
constexpr uint16_t TEST_OVERRIDES_BYTES = 20;
constexpr uint32_t TEST_OVERRIDES_AT_A = 8;
constexpr uint32_t TEST_OVERRIDES_AT_B = 10;
constexpr uint32_t TEST_OVERRIDES_AT_C = 12;
constexpr uint32_t TEST_OVERRIDES_AT_D = 14;
constexpr uint32_t TEST_OVERRIDES_AT_E = 16;
constexpr uint32_t TEST_OVERRIDES_NEEDS = TEST_OVERRIDES_AT_E + 2;
static_assert(TEST_OVERRIDES_AT_A == sizeof(TaskMessage) && TEST_OVERRIDES_AT_B == TEST_OVERRIDES_AT_A + 2 &&
              TEST_OVERRIDES_AT_C == TEST_OVERRIDES_AT_B + 2 && TEST_OVERRIDES_AT_D == TEST_OVERRIDES_AT_C + 2 &&
              TEST_OVERRIDES_AT_E == TEST_OVERRIDES_AT_D + 2 && TEST_OVERRIDES_BYTES == TEST_OVERRIDES_AT_E + 4);

struct TestOverrideValues {
  uint16_t a, b, c, d, e;
};
// m: TEST_OVERRIDES_BYTES bytes; the whole message, head included.
inline void msg_TestOverridesPut(uint8_t* m, const TestOverrideValues& v) {
  *reinterpret_cast<TaskMessage*>(m) = {TEST_OVERRIDES_BYTES, MSG_ID_TEST_OVERRIDES, MSG_KIND_PLAIN};
  sys_PutBe16(m + TEST_OVERRIDES_AT_A, v.a);
  sys_PutBe16(m + TEST_OVERRIDES_AT_B, v.b);
  sys_PutBe16(m + TEST_OVERRIDES_AT_C, v.c);
  sys_PutBe16(m + TEST_OVERRIDES_AT_D, v.d);
  sys_PutBe16(m + TEST_OVERRIDES_AT_E, v.e);
  sys_PutBe16(m + TEST_OVERRIDES_AT_E + 2, 0);
}
// m holds at least TEST_OVERRIDES_NEEDS bytes.
inline TestOverrideValues msg_TestOverridesGet(const TaskMessage* m) {
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe16(b + TEST_OVERRIDES_AT_A), sys_GetBe16(b + TEST_OVERRIDES_AT_B),
          sys_GetBe16(b + TEST_OVERRIDES_AT_C), sys_GetBe16(b + TEST_OVERRIDES_AT_D),
          sys_GetBe16(b + TEST_OVERRIDES_AT_E)};
}

// ---- 0x185E the test call parameters ----------------------------------------------------
// Sent by the remote session's UZF command (serial_cmd/remote_session.cpp:
// the flag 0 alone asks for them, answered with 0x2C5A; the flag 1 with the
// ten values writes them); handled by the CP routing in the alternate state
// (the test call parameters).
//   +8  u8  the flag: 0 read, otherwise write     +9 u8 zero
//   +10 u16 transmit NAC        +12 u16 receive NAC     +14 u16 transmit talkgroup
//   +16 u32 transmit target unit                        +20 u32 own unit id
//   +24 u16 transmit MFID       +26 u16 low-speed data  +28 u16 algorithm id
//   +30 u16 key id              +32 u16 link parameter  +34 u16 zero
constexpr uint16_t MSG_ID_TEST_CALL_PARAMS = 0x185E;
constexpr uint16_t TEST_CALL_PARAMS_BYTES = 36;
constexpr uint32_t TEST_CALL_PARAMS_AT_FLAG = 8;
constexpr uint32_t TEST_CALL_PARAMS_AT_TX_NAC = 10;
constexpr uint32_t TEST_CALL_PARAMS_AT_RX_NAC = 12;
constexpr uint32_t TEST_CALL_PARAMS_AT_TALKGROUP = 14;
constexpr uint32_t TEST_CALL_PARAMS_AT_TARGET = 16;
constexpr uint32_t TEST_CALL_PARAMS_AT_OWN_ID = 20;
constexpr uint32_t TEST_CALL_PARAMS_AT_MFID = 24;
constexpr uint32_t TEST_CALL_PARAMS_AT_LOW_SPEED = 26;
constexpr uint32_t TEST_CALL_PARAMS_AT_ALGORITHM = 28;
constexpr uint32_t TEST_CALL_PARAMS_AT_KEY = 30;
constexpr uint32_t TEST_CALL_PARAMS_AT_LINK = 32;
static_assert(TEST_CALL_PARAMS_AT_FLAG == sizeof(TaskMessage) && TEST_CALL_PARAMS_AT_TX_NAC == 10 &&
              TEST_CALL_PARAMS_AT_RX_NAC == 12 && TEST_CALL_PARAMS_AT_TALKGROUP == 14 &&
              TEST_CALL_PARAMS_AT_TARGET == 16 && TEST_CALL_PARAMS_AT_OWN_ID == 20 && TEST_CALL_PARAMS_AT_MFID == 24 &&
              TEST_CALL_PARAMS_AT_LOW_SPEED == 26 && TEST_CALL_PARAMS_AT_ALGORITHM == 28 &&
              TEST_CALL_PARAMS_AT_KEY == 30 && TEST_CALL_PARAMS_AT_LINK == 32 &&
              TEST_CALL_PARAMS_BYTES == TEST_CALL_PARAMS_AT_LINK + 4);
