// The messages the CP task receives, each defined once: its id, its size,
// the offset and width of every field (big-endian, after the 8-byte head),
// who sends it and who handles it. Senders build and the handler reads
// through these names only; a literal id at a post or a case label fails the
// layer check. No field is a host pointer: the same bytes whatever
// sizeof(void*) is.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"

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
