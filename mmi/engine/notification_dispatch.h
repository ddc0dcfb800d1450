// MMI notification dispatch: the engine-side reaction to the services'
// 0x1C00-class notifications (0x1C04..0x1D68) addressed to this unit's head.
//
// One constexpr table of 357 cells, one per id from 0x1C04: not taken (225
// cells), deliver only (39: the focused screen gets the message), or the
// id's action with the bytes that action reads. The payload starts at byte
// 12 (after the address); "word n" is the u32 at 12 + 4n, "byte k" the byte
// at 12 + k, all big-endian. A notification shorter than its action reads
// (one from another unit, say) is logged (line 9110: id, size) and not
// taken. The head of the receiver node (byte 10) is looked up once per
// message (index 2 when none).
//
// The result is non-zero when the id is taken; 0x1C0B, 0x1C86, 0x1CBD and
// 0x1CD3 give their handler's result.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint16_t MMI_NOTE_FIRST = MSG_ID_ACTIVITY_NOTICE;
constexpr uint32_t MMI_NOTE_CELLS = 357;
constexpr uint32_t MMI_LAST_CALL_UPDATE = 400;
constexpr uint16_t MSG_ID_TRUNKING_NOTICE = 0x802C;
// A requested service's result (0x1C1D byte 0): done or refused, and the
// popup a head in mode 6 shows with it.
constexpr uint32_t MMI_SERVICE_DONE_INDICATION = 76;
constexpr uint32_t MMI_SERVICE_REFUSED_INDICATION = 77;
constexpr uint32_t MMI_SERVICE_RESULT_POPUP = 76;

enum : uint32_t {
  MMI_LOG_NO_HEAD = 1112,       // a notification for a node without a head (id, node)
  MMI_LOG_REQUEST_KIND = 1113,  // 0x1CAA with a kind other than 0 and 1 (kind, 0)
  MMI_LOG_REPEAT_INDEX = 1114,  // a repeat operation 0 or 1 asked for an index (value, 0)
  MMI_LOG_REPEAT_ZERO = 1115,   // 0x1D65 with operation 0: ignored (0, sender node)
  MMI_LOG_NOTE_UNTAKEN = 1137,  // 0x1C1C or 0x1D68: no module takes it (id, receiver node)
};

// What a handler gets: the message, its bytes and the head of its receiver node.
struct MmiNote {
  const TaskMessage* m;
  const uint8_t* p;
  uint8_t node;   // receiver node
  bool found;     // a head has that id
  uint8_t index;  // its index, 2 when none
};

uint8_t mmi_OnPersNotification(const TaskMessage* m);

uint8_t mmi_OnHeadSetting(const MmiNote& n);
void mmi_OnNotify1C1D(const MmiNote& n);
void mmi_OnCallUpdate(const MmiNote& n);
void mmi_OnNotify1C29(const MmiNote& n);
void mmi_OnNotify1C6C(const MmiNote& n);
void mmi_OnNotify1C70(const MmiNote& n);
uint8_t mmi_OnNotify1C7F(const MmiNote& n, uint8_t flag);
void mmi_OnNotify1C80(const MmiNote& n);
void mmi_OnNotify1C81(const MmiNote& n);
void mmi_OnNotify1C82(const MmiNote& n);
void mmi_OnChannelStatus(const MmiNote& n);
uint8_t mmi_OnTrunkingState(const MmiNote& n);
void mmi_OnNotify1CA1(const MmiNote& n);
void mmi_OnNotify1CA2(const MmiNote& n);
void mmi_OnNotify1CAA(const MmiNote& n);
uint8_t mmi_OnNotify1CAB(const MmiNote& n, uint8_t flag);
void mmi_OnNotify1CAE(const MmiNote& n);
uint8_t mmi_OnCommandResult(const MmiNote& n, bool found);
uint8_t mmi_OnNotify1CD3(const MmiNote& n);
void mmi_OnNotify1CE0(const MmiNote& n);
void mmi_OnNotify1CF7(const MmiNote& n);
void mmi_OnNotify1D26(const MmiNote& n);
void mmi_OnNotify1D42(const MmiNote& n);
void mmi_OnNotify1D5D(const MmiNote& n);
void mmi_OnRepeatRequest(const MmiNote& n);
uint32_t mmi_RepeatIndex(uint32_t value);

// Tests: the ids the table takes and the request-seen flag.
bool mmi_NoteTaken(uint16_t id);
bool mmi_NoteDeliverOnly(uint16_t id);
uint8_t mmi_RequestSeenFlag();
void mmi_NotificationTestReset();
