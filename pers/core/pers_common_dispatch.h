// PERS common message dispatch: the switch every PERS mode handler falls
// back on, and the small senders only it and its neighbours use.
//
// One constexpr table, sorted by id, maps each handled id of the classes
// 0x0C00, 0x1400, 0x1C00 and 0x2800 to its row; every other id is ignored. A
// row names the bytes it reads (head included): a shorter message is logged
// and dropped, since these messages come from other tasks, nodes and
// accessories.
//
// Messages sent (offsets from the message start, fields big-endian):
//   0x1C65  20  heap 126, to PERS: address (node, 2, node, 0); u32 12 the
//               radio state 0..5; u16 16 = 0
//   0x2C5E      event to PERS: byte 1 / 2 for word 8 = 1 / 2, else 0
//   0x182E  16  to CP: u32 8, u32 12
//   0x9002  16  to IO_HI: u32 8 request 0/1; u16 12 = 0x0C57; bytes 14, 15
//               from bytes 16, 17 of 0x2844
//   0x1D38  12  to PERS: address (node, 0, node, 0)
//   0x2C2D  12  heap 126, to PERS: u32 8 the PersMode
//   0x1CCB  20  to PERS: address (node, 8, node, 2); u32 12 value; u32 16
//               index 0..8 (above 8 sent as 1)
// Example: pers_PostCpWords(6, 1) sends 00 10 18 2E | kind | 00 00 00 06 00 00 00 01.
//
// Runs on the PERS task; pers_PostPowerDownCall only posts.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"
#include "messages/cp.h"

enum : uint16_t {
  PERS_MSG_RADIO_STATE = 0x1C65,
  PERS_MSG_MOTION_ANSWER = 0x2C5E,
  PERS_MSG_CP_WORDS = MSG_ID_HW_FLAGS_INHIBIT,
  PERS_MSG_CP_WORDS_B = MSG_ID_HW_FLAGS_REQUEST,
  PERS_MSG_RESTART_PREPARED = 0x1D38,
  PERS_MSG_MODE_NOTICE = 0x2C2D,
  PERS_MSG_SERVICE_CHOICE = 0x1CCB,
};

// The radio state notice 0x1C65 in the addressed form (core/msg_forms.h):
// +12 u32 state, +16 u32 flag (0 from the PERS task), one definition for its
// builders and the user notices, the heads and the home screen that read it.
constexpr uint16_t PERS_RADIO_STATE_BYTES = 20;
constexpr uint32_t PERS_RADIO_STATE_AT_STATE = 12;
constexpr uint32_t PERS_RADIO_STATE_AT_FLAG = 16;
static_assert(PERS_RADIO_STATE_AT_STATE == MSG_ADDRESSED_AT_BODY && PERS_RADIO_STATE_AT_FLAG + 4 == PERS_RADIO_STATE_BYTES);

enum : uint32_t {
  PERS_LOG_CONTROL_ACTION = 9130,  // 0x1C5B with an unknown action (action, category)
  PERS_LOG_SERVICE_TABLE = 9131,   // 0x1CE7 with an unknown action (action, 0)
  PERS_LOG_MOTION_REQUEST = 9132,  // 0x2844 with a request other than 0, 1 (request, 0)
};

void pers_MessageDispatch(TaskMessage* m);
void pers_PostCpWords(uint32_t a, uint32_t b);
void pers_PostRadioState(uint16_t id);
void pers_SendRadioState(uint32_t state);
void pers_PowerDown(bool ask_letter_m);
void pers_PostPowerDownCall(void* arg);
void pers_Restart(uint32_t target_mode, uint32_t value, bool flag);
void pers_ReportMode();
void pers_PostServiceChoice(uint32_t value, uint32_t index);
// Whether the common dispatch has a row for the id (the request dispatch's
// tests use it to show which ids fall through).
bool pers_CommonDispatchHasRow(uint16_t id);
