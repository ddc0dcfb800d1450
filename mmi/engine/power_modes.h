// Power-down, off and halt: engine modes 1, 12 and 10, and the power key.
//
// The power key: a press (code 27) starts the 500 ms hold timer, a release
// (code 26, normal operation) stops it. Codeplug 0x2260F (instance 2, 32
// bits) may ask for a second key: 1 key 18, 2 key 19. Power-down state:
//
//   0 plain: the hold powers down
//   1 two keys: in mode 6 the hold arms (2); in any other mode it powers down
//   2 armed: the release disarms (1), the second key powers down (3)
//   3 powering down, until the restart
//
// Mode 1 (powering down) asks the PERS task to power down (0x1C66 with 1,
// unless the PERS task ordered it: the engine's from-PERS flag), sends 0x8811
// to the UILOW task and waits for both the 350 ms minimum and the UILOW
// task's answer 0x8408. The second of the two, under the scheduler lock,
// posts engine event 0x801D; the engine then sends 0x1C69 to the UILOW task
// and switches to mode 12 (off) without mode 1's leave.
//
// 0x1C69 (16 bytes, a copy): local node and port as sender and receiver,
// word 12 = 0.
//
// Mode 12 serves only the power control (key 25 action 4 restarts the
// radio) and a few notifications. Mode 10 (halted for restart) opens screen
// item 143 and sends 0x1C69 to the UILOW task from a deferred call.
//
// UIMMI_ENGINE task; the minimum timer's expiry runs in the timer context.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/power_down.h"
#include "mmi/engine/engine_modes.h"

constexpr uint32_t MMI_FIELD_SECOND_POWER_KEY = 0x2260F;
constexpr uint32_t MMI_POWER_HOLD_MS = 500;
constexpr uint32_t MMI_POWER_DOWN_MIN_MS = 350;
constexpr uint16_t MSG_ID_POWER_DOWN_DONE = 0x801D;
constexpr uint16_t MSG_ID_UILOW_OFF = PATH_MSG_NODE_REPORT;
constexpr uint32_t MMI_UILOW_OFF_SIZE = PATH_NODE_REPORT_BYTES;
constexpr uint32_t MMI_NO_SECOND_KEY = 30;

enum MmiPowerDownState : int32_t {
  MMI_PD_PLAIN = 0,
  MMI_PD_TWO_KEYS = 1,
  MMI_PD_ARMED = 2,
  MMI_PD_POWERING_DOWN = 3,
};

void mmi_PowerDownEnter(int32_t prevResult);
int32_t mmi_PowerDownLeave();
void mmi_PowerDownMessage(const TaskMessage* m);
void mmi_HaltEnter(int32_t prevResult);
void mmi_OffKey(const KeyEvent& key);
void mmi_OffMessage(const TaskMessage* m);

// Reads the two-key configuration (normal operation's enter).
void mmi_PowerKeyConfigLoad();
// The power key pressed (code 27): starts the hold timer (a new press restarts it).
void mmi_PowerKeyPressed();
// The power key released (code 26): stops the hold timer and disarms.
void mmi_PowerKeyReleased();
// Every key: the second key of an armed combination powers down. True when
// the power-down is under way (the key then gets no reject feedback).
bool mmi_PowerDownKeyCheck(uint32_t code);
bool mmi_PowerDownConfigured();
void mmi_PowerDownFlagSet(uint8_t fromPers);
// Engine event 0x801D: the power-down is complete.
void mmi_PowerDownComplete();
// UILOW message 0x8408: the display shut-down is confirmed.
void mmi_DisplayShutdownConfirmed();

// The state a start finds (the engine task's start).
void mmi_PowerModesInit();
int32_t mmi_PowerDownState();
uint32_t mmi_PowerDownSecondKey();
