// Call display state: the engine's view of the call and message activities
// the services describe with call frames (0x1C13), indications (0x1C0F),
// party updates (0x1C20) and ends (0x1C14).
//
// Two records of 624 bytes: the 620-byte frame of the activity's last 0x1C13
// (message bytes 12..631) and the index of the head it arrived for. One is
// current (on the display), the other holds an activity waiting behind it;
// the other index is always 1 - current. A record whose handle (u16 at 604)
// is 0xFFFF is free. Frame offsets read here (big-endian):
//   12 u32 flags: bit 0 exclusive, 1 no backlight hold, 7 view flag,
//          8 open as state 4          16 u32 call type
//   20 u32 sub-state                   24 u32 view kind
//   28 u16 display flags (bit 0, bits 1..3, bit 5, bit 6)
//   32 u32 class (0 or 1)              36 u8 call id
//   61 text A                          108 u32 field B
//   244 u8 party name present, 245 party name
//   292 u32 party id, 296 u8 alias length, 297 alias
//   604 u16 handle                     616 u32 activity word
// Texts are read as stored; the last byte of each text room is forced to 0
// when a record is stored, so a text from a peer always ends inside it.
//
// The call display state (0 idle .. 5) changes only through
// mmi_CallDisplayStateSet, whose entry steps drive the request mask bit 8,
// the call timer, the backlight hold, the call view and the notice hold.
//
// Messages are copies from other nodes too: a 0x1C13 shorter than 632 bytes,
// a 0x1C20 shorter than 396, a 0x1C0F shorter than 28 or a 0x1C14 shorter
// than 16 is logged (the PERS short-message line) and dropped.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t MMI_CALL_FRAME_BYTES = 620;
constexpr uint32_t MMI_CALL_RECORD_BYTES = 624;  // the frame, the head index, pad
constexpr uint32_t MMI_CALL_FRAME_MESSAGE_MIN = 12 + MMI_CALL_FRAME_BYTES;
constexpr uint32_t MMI_CALL_UPDATE_MESSAGE_MIN = 396;  // up to its message type word
constexpr uint16_t MMI_CALL_HANDLE_FREE = 0xFFFF;
constexpr uint16_t MMI_CALL_REQUEST_BIT = 0x100;  // request mask bit 8

enum : uint32_t {
  MMI_LOG_CALL_INDICATION = 1220,  // an unexpected call indication code (kind, code)
};

// The last indication taken from 0x1C0F.
struct MmiCallIndication {
  uint32_t kind;
  uint32_t code;
  uint32_t value;
};

// State and records.
void mmi_CallDisplayStateSet(uint32_t state);
uint32_t mmi_CallDisplayState();
// Redraws the call display: the engine's display refresh (a burst of
// refreshes within its period is folded into one).
void mmi_CallDisplayRefresh();
void mmi_CallRecordsInit();
void mmi_CallRecordClear(uint32_t slot);
uint32_t mmi_CallRecordSlot();
// The record mmi_CallRecordSlot names is free (a new activity can take it).
bool mmi_CallRecordSlotFree();
uint32_t mmi_CallRecordPromote();
void mmi_CallRecordUpdate(const TaskMessage* m);
void mmi_CallBacklightHold(bool on);

// Notification handlers.
void mmi_OnCallFrame(const TaskMessage* m);
// The frame of a 0x1C13 is the one on the display: the call display is not
// idle and its current record holds that frame (it was not put behind the
// call shown).
bool mmi_FrameShown(const TaskMessage* m);
void mmi_OnCallIndication(const TaskMessage* m);
void mmi_OnCallEnded(const TaskMessage* m);
void mmi_CallIndicationStep();
void mmi_CallIndicationClass1();
void mmi_CallIndicationEnd();
void mmi_CallDisplayFlagSet(uint32_t w);

// Call actions (request 0x1C15).
void mmi_CallAction0();
void mmi_CallCloseAndNext();
bool mmi_CallCloseIfActive();
void mmi_CallAction45(uint32_t second);
void mmi_CallAction3Any();
void mmi_CallAction0Any();
void mmi_CallCloseFromState4();
void mmi_CallCloseFromState3();
void mmi_CallCloseAndControl();

// Accessors (the current record unless named otherwise).
bool mmi_CallActive();
bool mmi_CallIdle();
bool mmi_CallStateIs1();
bool mmi_CallStateIs2();
bool mmi_CallStateIs3();
bool mmi_CallStateIs4();
bool mmi_CallStateIs5();
bool mmi_CallStateNot4();
bool mmi_CallStateIs1or2();
bool mmi_CallClassIs0();
bool mmi_CallClassIs1();
bool mmi_CallSubState56();
bool mmi_CallState1Not5();
bool mmi_CallAnnounced();
uint32_t mmi_CallType();
uint32_t mmi_CallViewKind();
uint32_t mmi_CallFieldB();
uint16_t mmi_CallHandle();
bool mmi_CallExclusive();
bool mmi_CallViewFlag();
bool mmi_CallDisplayBit5();
bool mmi_CallDisplayBit5Active();
bool mmi_CallDisplayBit0Clear();
bool mmi_CallDisplayMode4();
// The display mode (bits 1-3 of the current record's display word) is 7.
bool mmi_CallDisplayMode7();
bool mmi_CallIsStage3();
const char* mmi_CallTextA();
const char* mmi_CallPartyName();
const char* mmi_CallPartyText();
const uint8_t* mmi_CallRecordCurrent();
bool mmi_LastIndicationKind5();
bool mmi_LastIndicationIs3_36();
bool mmi_SavedTypeSpecial();
// The last call update kept by the notification dispatch (its 400 bytes from
// the sender address on), null when none is kept.
const uint8_t* mmi_LastCallUpdate();
void mmi_LastCallUpdateKeep(const TaskMessage* m);
void mmi_CallIndicateExclusive();
bool mmi_TopScreenIs1();

// Tests: the slot indices, a slot's record, the last indication, the saved
// call type and the flags.
uint8_t mmi_CallCurrentSlot();
uint8_t mmi_CallOtherSlot();
const uint8_t* mmi_CallRecordOf(uint32_t slot);
MmiCallIndication mmi_CallLastIndication();
uint32_t mmi_CallSavedType();
bool mmi_CallPending();
bool mmi_CallHoldTaken();
void mmi_CallDisplayTestReset();
// Sets the state without its entry steps (for the modules that read it).
void mmi_CallDisplayStateForTest(uint32_t state);
// Sets the last indication without its steps (the call phase it gives).
void mmi_CallLastIndicationForTest(const MmiCallIndication& last);
