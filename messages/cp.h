// The messages the CP task receives, each defined once: its id, its size,
// the offset and width of every field (big-endian, after the 8-byte head),
// who sends it and who handles it. Senders build and the handler reads
// through these names only; a literal id at a post or a case label fails the
// layer check. No field is a host pointer: the same bytes whatever
// sizeof(void*) is.
#pragma once

#include <cstdint>

#include "core/msg.h"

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
