// The MMI engine: the UIMMI_ENGINE task's start and message handler, and the
// machine of 14 engine modes.
//
// Each mode is one row of four operations (enter, leave, event, message).
// The handler gives every message to the current mode's message operation;
// key events (0x8401) reach the mode's event operation through
// mmi_ModeEvent. Most modes hand what they do not handle themselves to the
// shared handlers mmi_CommonMessage and mmi_CommonKeyEvent.
//
//   mode  name                         mode  name
//   0     initial                      7     service mode A
//   1     powering down                8     service mode B
//   2     start-up screen              9     service mode C
//   3     alternate start              10    halted for restart
//   4     start of operation           11    error display
//   5     access code entry            12    off
//   6     normal operation             13    remote-controlled operation
//
// A mode switch runs the old mode's leave (unless skipped: then 0), stores
// the new mode and runs its enter with the leave's result; a switch to the
// current mode runs nothing. A switch from an enter operation is a plain
// nested call. A mode number above 13 in the cell is a fatal stop.
//
// KeyEvent 0x8401 (24 bytes, from the UILOW side's key input): u32 8 code
// (0..29), u32 12 action (0 press, 1 release, further per code), u8 16
// position (switch 23/24; the key input's source byte), u8 17 held (the key
// input's extra byte), 18..23 zero. The key input sends no extra word: the
// event's extra word is 0. A message shorter than the last field its row
// reads (here and in the notification table) is logged and dropped.
//
// 0x1CEB platform name (48 bytes, heap, to the PERS task): sender node =
// the head's node, port 0, receiver the local node, port 0; u8 12 the
// name's length, from 13 the name (at most 33 bytes).
//
// UIMMI_ENGINE task, except mmi_RefreshTimerStart (ui_requests) and the tap.
#pragma once

#include <cstdint>

#include "core/msg.h"

// Fixed configuration of this radio: local keys and display, a second head
// may attach, no alternate start.
constexpr bool MMI_CFG_LOCAL_UI = true;
constexpr bool MMI_CFG_SECOND_UI = true;
constexpr bool MMI_CFG_ALT_START = false;
static_assert(MMI_CFG_LOCAL_UI && MMI_CFG_SECOND_UI && !MMI_CFG_ALT_START,
              "the engine's modes 3 and 13 are never entered by this radio's start");

constexpr uint32_t MMI_MODES = 14;
constexpr uint32_t MMI_KEY_CODES = 30;
constexpr int32_t MMI_SWITCH_POSITION_NONE = 12;
constexpr uint16_t MSG_ID_KEY_EVENT = 0x8401;
constexpr uint16_t MSG_ID_PLATFORM_NAME = 0x1CEB;
constexpr uint32_t MMI_PLATFORM_NAME_SIZE = 48;
constexpr uint32_t MMI_PLATFORM_NAME_MAX = 33;

enum MmiMode : uint32_t {
  MMI_MODE_INITIAL = 0,
  MMI_MODE_POWER_DOWN = 1,
  MMI_MODE_STARTUP_SCREEN = 2,
  MMI_MODE_ALT_START = 3,
  MMI_MODE_START_OPERATION = 4,
  MMI_MODE_ACCESS_CODE = 5,
  MMI_MODE_OPERATION = 6,
  MMI_MODE_SERVICE_A = 7,
  MMI_MODE_SERVICE_B = 8,
  MMI_MODE_SERVICE_C = 9,
  MMI_MODE_HALT = 10,
  MMI_MODE_ERROR = 11,
  MMI_MODE_OFF = 12,
  MMI_MODE_REMOTE = 13,
};

enum : uint32_t {
  MMI_LOG_1D01 = 867,  // notification 0x1D01 (0, 0)
};

struct KeyEvent {
  uint32_t code;
  uint32_t action;
  uint8_t position;
  uint8_t held;
  uint32_t extra;
};

struct MmiModeOps {
  void (*enter)(int32_t prevResult);
  int32_t (*leave)();
  void (*event)(const KeyEvent& key);
  void (*message)(const TaskMessage* m);
};

void mmi_EngineTaskStart();
void mmi_ModeMessage(TaskMessage* m);

int32_t mmi_EngineModeSet(uint32_t mode, bool skipLeave);
uint32_t mmi_EngineMode();
void mmi_ModeEvent(const KeyEvent& key);
// Builds a key event of the engine's own and hands it to mmi_ModeEvent.
void mmi_PostModeEvent(uint32_t code, uint32_t action, uint32_t position, uint32_t extra);
void mmi_CommonKeyEvent(const KeyEvent& key);
// The shared key handler's switch and power keys (23..27): true when the
// key was one of them (handled); other keys get the caller's feedback.
bool mmi_CommonSwitchKey(const KeyEvent& key);
void mmi_CommonMessage(const TaskMessage* m);
void mmi_EngineEventDispatch(const TaskMessage* m);
void mmi_EngineUilowMessage(const TaskMessage* m);
void mmi_PowerOffRequest();
void mmi_PowerDownStart();
void mmi_RestartHalt(uint32_t bootToService);
// The from-PERS flag of the power-down logic: set by mmi_PowerDownStart,
// cleared by a power-off request.
void mmi_ModeRequestFlagSet(uint8_t value);
// Notification 0x1D01's word at byte 28: the state is clear (true) from the
// engine's start and whenever the last 0x1D01 brought 0; a message too short
// to carry the word leaves it as it is.
void mmi_Note1D01(const TaskMessage* m);
bool mmi_State1D01Clear();
bool mmi_ModeRequestFlag();
bool mmi_IsUiNotification(const TaskMessage* m);
void mmi_PostPlatformName(uint8_t node);

// The UILOW side's start-up parameters (0x8406): the display variant (byte
// 20) and the head presence byte (byte 8).
uint8_t mmi_DisplayVariant();
uint8_t mmi_HeadPresence();
void mmi_DisplayVariantSet(uint8_t value);
void mmi_HeadPresenceSet(uint8_t value);

bool mmi_KeySeen(uint32_t code);
void mmi_KeySeenClear();
int32_t mmi_PositionSwitchValue();
bool mmi_PositionSwitchKnown();
void mmi_HoldSet(bool on, uint32_t bits);
bool mmi_HoldActive();

// Display forwarders to the screen framework.
void mmi_DisplayActivate();
void mmi_DisplayDeactivate();
void mmi_DisplayOffNow();
void mmi_DisplayRefreshNow();
void mmi_DisplayOnNow();
