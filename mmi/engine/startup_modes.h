// Start-up reports, the start-up modes 0, 2 and 3 and the power state.
//
// The engine learns how the radio started from two PERS notifications:
//
//   0x1C6A start-up report (36 bytes): u32 12 head kind code, u32 16 reduced
//          state (0, 1, 2 = none), u32 20 light mode, u32 24 service option,
//          u32 28 display option, u8 32 head option, u8 33 audio option.
//          Every report registers the head of its receiver node; the first
//          also stores the values and, in mode 0, chooses the first mode:
//          kind codes 0..2 and above 5 (logged, line 1767) the start-up
//          screen (mode 2), 3..5 stay in mode 0 for the PERS-mode report.
//   0x1C6B PERS-mode report (pers/pers_post.h, 28 bytes): u32 12 kind, u8 16 fault source,
//          u32 20 fault code, u32 24 mode range. Only the first report that
//          chooses a mode does: kind 0 mode 4, 1 mode 8, 2 mode 9, 3 mode 7;
//          every kind-0 report runs the operation refresh requests.
//
// Leaving mode 0 the engine sends 0x1C6D (16 bytes, request head, word 12
// = 0) first:  00 10 1C 6D | 00 00 00 7E | nn 00 nn 00 | 00 00 00 00.
// A service option of 1 (now or in an earlier report) sends a 12-byte copy
// of 0x1C07 (local node and port both ways) to the UILOW task.
//
// Power state: 2 fully running, 0 and 1 the reduced states a start or the
// power notification reports. Power notification (u32 12 sub-kind, u8 10
// node, u8 17 indicator, u8 18 head id, u32 20 indication word, u8 26
// auxiliary byte):
//
//   sub-kind  effect
//   0         state 0 (when running or powerFlag): head id, aux byte; the
//             reporting current head's power indications; display flag set
//   1         state 1 (when running or powerFlag: also the aux byte and the
//             display flag cleared; else only when not already 1)
//   2         switch-on by report: state 2; from state 1 the radio restarts
//   4         switch-on request: the head's switch-on (500 ms timer) or,
//             when every head is in display phase 4, a direct switch-on
//   13 / 14   indication 0x4C / 0x4D on and popup text 0 / 76
//   15 / 16   light hold set / cleared with the power indication
//   17        the reporting head becomes current
//
// The light-off flag persists in NV item 82 (one byte). Codeplug field
// 0x22611 (instance 2, 1 bit): 0 holds the screens with bit 2 when the
// start-up screen opens (a closed instance 2 is a fatal stop there).
//
// UIMMI_ENGINE task; the timers only post deferred calls to it.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "mmi/engine/engine_modes.h"

constexpr uint16_t MMI_NV_LIGHT_OFF = 82;
constexpr uint32_t MMI_FIELD_START_HOLD = 0x22611;
constexpr uint32_t MMI_FIELD_ALT_START_LEVEL = 0x22604;
constexpr uint32_t MMI_ALT_START_LEVEL_CLOSED = 50;
constexpr uint32_t MMI_STARTUP_REPORT_SIZE = 34;
constexpr uint32_t MMI_POWER_NOTIFY_SIZE = 27;
constexpr uint32_t MMI_SWITCH_ON_MS = 500;
constexpr uint32_t MMI_MODE_TIMER_MS = 1000;
constexpr uint32_t MMI_ALT_START_MS = 200;
constexpr uint8_t MMI_POSITION_INPUT = 23;
constexpr uint32_t MMI_POPUP_LIGHT_MODE1 = 136;
constexpr uint32_t MMI_POPUP_LIGHT_MODE2 = 109;
constexpr uint32_t MMI_POPUP_LIGHT_OFF_DONE = 108;

enum : uint32_t {
  MMI_LOG_LIGHT_MODE1_REDUCED = 59,  // light mode 1 asked in a reduced power state (0, 0)
  MMI_LOG_LIGHT_MODE2_REDUCED = 74,  // light mode 2 asked in a reduced power state (0, 0)
  MMI_LOG_HEAD_CLASS_UNKNOWN = 180,  // the head class asked before any start-up report (0, 0)
  MMI_LOG_KIND_CODE_HIGH = 1767,     // a start-up report's kind code above 5 (code, 0)
  MMI_LOG_REPORT_NO_HEAD = 1778,     // the reporting node has no head after registration (node, 0)
};

// ---- Mode operations (the engine's mode table)
int32_t mmi_StartOperationSetup();
void mmi_StartupScreenEnter(int32_t prevResult);
void mmi_StartupScreenKey(const KeyEvent& key);
void mmi_AltStartEnter(int32_t prevResult);
int32_t mmi_AltStartLeave();

// ---- Reports
void mmi_StartupReport(const TaskMessage* m);
void mmi_PersModeReport(const TaskMessage* m);
void mmi_StartModeSelect(uint32_t mode);
// Passes a start-up report's service option on (0x1C07 copy to UILOW).
void mmi_ServiceIndication(uint32_t option);

// ---- The start-up record
void mmi_ReducedStateSet(uint32_t value);
uint32_t mmi_ReducedState();
void mmi_HeadClassSet(uint32_t value);
uint32_t mmi_HeadClass();
uint32_t mmi_StartKind();
bool mmi_StartupNotDone();
// The same answer under the engine's name: the head class is not 1.
bool mmi_HeadClassIsNot1();
bool mmi_HeadClassIsTwo();
void mmi_ServiceOptionSet(uint32_t value);
void mmi_DisplayOptionSet(uint32_t value);
uint32_t mmi_DisplayOption();
void mmi_DisplayOptionSetOne();
bool mmi_DisplayOptionZero();
void mmi_LightOffLoad();
void mmi_LightOffSave(uint8_t value);
uint8_t mmi_LightOffSaved();
void mmi_LightModeSet(uint32_t mode);
bool mmi_LightModeIsTwo();
bool mmi_StartupLightOff();
void mmi_ModeRangeSet(uint32_t value);
bool mmi_ModeRangeIsService();
void mmi_FlagByteSet(uint8_t value);
uint8_t mmi_FlagByte();
// True once the PERS-mode report has chosen a mode.
bool mmi_ModeChosen();
// The mode the start-up chose (2 until a report chose).
uint32_t mmi_SavedMode();

// ---- Power state
bool mmi_PowerStateRunning();
bool mmi_PowerStateIdle();
bool mmi_PowerStateOne();
uint32_t mmi_PowerState();
void mmi_PowerStateFromReport(uint32_t value);
void mmi_PowerNotify(const TaskMessage* m);
void mmi_PowerSwitchOn();
void mmi_IdlePowerKey();
// The engine's restart into its starting-up state (a position session's end).
void mmi_EngineRestart();
void mmi_SettingKind23Set(uint32_t on);
// The power record's bytes (head id, pending restart, light hold, power
// flag, aux flag) and the switch-on flag, for the status code and tests.
struct MmiPowerState {
  int32_t state;
  uint8_t headId;
  uint8_t pendingRestart;
  uint8_t lightHold;
  uint8_t powerFlag;
  uint8_t auxFlag;
};
MmiPowerState mmi_PowerRecord();
// The power notification's auxiliary byte (the status bar's idle icon).
uint8_t mmi_IdleIconFlag();
bool mmi_SwitchOnFlag();

// ---- Light mode
void mmi_LightModeChange(uint32_t mode);
void mmi_LightOffRestore();

// ---- Display-mode timer (1000 ms) and its two cells (0 and 5 after reset)
void mmi_ModeTimerStart();
void mmi_ModeTimerStop();
void mmi_ModeTimerReset();
bool mmi_ModeTimerRunning();

// ---- Position input sampled when mode 0 was left
bool mmi_StartInputAsserted();
bool mmi_StartInputUsed();

// The start-up record and power state as a start finds them.
void mmi_StartupRecordInit();
// Tests: the power state, and a head class that makes the start-up done
// (class 1) or not (class 0).
void mmi_StartupModesTestSet(uint32_t powerState, bool startupNotDone);
