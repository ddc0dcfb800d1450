// MMI application services the engine and the control heads call: the
// engine start's initialisation steps, the handlers of the notifications
// and engine events the shared message handler routes, feedback and the
// small requests. Each forwards to the module that owns the behaviour.
//
// Start-up initialisations, in the engine start's order (the display
// first: the later steps may already draw or ask for a light level):
//   mmi_HeadCallStateInit  display, per-head call records, the entry call
//                          class
//   mmi_HeadCallStateInit  display, per-head call records, the home
//                          services (scan display off)
//   mmi_KeyTimersInit      accessory key link, key input
//   mmi_PeriodicTimerInit  notice repeat machine, clock
//   mmi_TextStateInit      message services, service A, mode dialogs
//   mmi_AudioOutputInit    indications, output route, adjustable level
//   mmi_SwitchStateInit    settings S1/S2, toggles T1/T2, selectors
//   mmi_FeatureFlagsInit   codeplug flags 0x25303 and 0x25302 (1 while
//                          instance 2 is closed), the persistent feature switch
//   mmi_BacklightInit      (the backlight's own)
//
// 0x1C67 power-down order (mmi_PowerDownOrder), u32 at 12: 0 or 3 power
// down, 1 or 2 halt for restart, 4 halt for restart into the boot loader's
// service mode, above 4 logged (line 110). Shorter than 16 bytes: logged
// and dropped.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t MMI_FIELD_FEATURE_FLAG_A = 0x25303;
constexpr uint32_t MMI_FIELD_FEATURE_FLAG_B = 0x25302;
constexpr uint32_t MMI_POPUP_1C09_TEXT = 425;

enum : uint32_t {
  MMI_LOG_POWER_DOWN_ORDER = 110,  // 0x1C67 with word 12 above 4 (word, 0)
};

void mmi_HeadCallStateInit();
void mmi_KeyTimersInit();
void mmi_PeriodicTimerInit();
void mmi_TextStateInit();
void mmi_AudioOutputInit();
void mmi_SwitchStateInit();
void mmi_FeatureFlagsInit();
// The two codeplug flags mmi_FeatureFlagsInit read (0x25303, 0x25302).
uint8_t mmi_FeatureFlagA();
uint8_t mmi_FeatureFlagB();

void mmi_PowerDownOrder(const TaskMessage* m);
void mmi_PositionSwitchReport(int32_t position, bool known);
uint32_t mmi_CallTargetLookup(uint16_t bit, uint32_t group);
void mmi_CallTargetShow(uint32_t key, uint32_t flag, uint8_t extra, uint8_t node);
// Engine event 0x805C (the keypad port's index, messages/uimmi_engine.h):
// handed to the key input, which turns the index into a key of the
// accessory key link.
void mmi_DatabaseRefresh(const TaskMessage* m);
void mmi_DatabaseValidated();
void mmi_OnEvent8048(const TaskMessage* m);
void mmi_OnEvent804A(const TaskMessage* m);
void mmi_OnEvent804B(const TaskMessage* m);
void mmi_OnNotify1C09();
void mmi_OnNotify1C96(const TaskMessage* m);
void mmi_OnNotify1CA3(const TaskMessage* m);
void mmi_OnNotify1CA4(const TaskMessage* m);
void mmi_OnNotify1CA6(const TaskMessage* m);
void mmi_OnNotify1CB2(const TaskMessage* m);
void mmi_OnNotify1CB5(const TaskMessage* m);
void mmi_OnNotify1CB7(const TaskMessage* m);
void mmi_OnNotify1CB9(const TaskMessage* m);
void mmi_OnNotify1CFA(const TaskMessage* m);
void mmi_OnNotify1CFB(const TaskMessage* m);
void mmi_OnNotify1D12(const TaskMessage* m);
void mmi_IndicationSettingsChanged(uint32_t word);
uint8_t mmi_NotificationHandle(const TaskMessage* m);
// The switch-setting request 0x1C71 {u32 kind at 12, u8 value at 16, u32
// extra at 20, u8 flag at 24}. Kind 0 is the position switch (key 23):
// value = down, extra = the alert slot of the press's source (0 the radio's
// key, 1 the device API, 2 Bluetooth), flag = the call state allows a press;
// a press not allowed is not sent, a release always is, and byte 24 (the
// alert service's origin node filter) is 0. Other kinds (4: switch 24) are
// sent as given.
constexpr uint32_t MMI_SWITCH_POSITION = 0;
void mmi_ApplySwitchSetting(uint32_t kind, uint32_t extra, uint32_t value, uint32_t flag);
// Indicator n (0..3): indication 0x68 + n on; other values nothing.
void mmi_IndicationSlotOn(uint32_t n);
// Light mode feedback: indication 0 on with popup text 136 (mode 1) or 109
// (mode 2); the light-off end: indications 0 and 2 on with popup text 108.
void mmi_LightModePopup1();
void mmi_LightModePopup2();
void mmi_LightOffDone();

// Normal operation's application answers and feedback: programmable
// functions are enabled (no setting gives otherwise); the reduced-state
// feedback (indication 0x6F on) and popup (indication 0x38 on, popup text
// 134); the status bar disabled with the light; the call display in state 2
// (the channel needs a refresh) or 3 (a call is held); request 0x1C15 (20
// bytes: u32 12 a, u16 16 b, u8 18 c) to the PERS task.
bool mmi_FunctionsEnabled();
void mmi_ReducedStateFeedback();
void mmi_ReducedStatePopup();
// The status bar's enable pair (the light-mode flag the bar reads).
void mmi_LightFlagSet2();
void mmi_LightFlagClear2();
bool mmi_ChannelNeedsRefresh();
bool mmi_CallHeldActive();
void mmi_PostRequest1C15(uint32_t a, uint16_t b, uint8_t c);
// The home call handlers' readings and requests: the measurement control
// request 0x1CE7 (20 bytes: u32 12 kind, u32 16 stop flag); the call phase
// is 4, 6, 12 or 13 (a call is up); word 6 of the current call record (its
// view kind); the current head's state field (bits 1..3 of word 14 of the
// current call record) is 4; an indication switched on or off (argument 0).
void mmi_PostMeasureControl(uint32_t kind, uint32_t stop);
bool mmi_CallPhaseActive();
uint32_t mmi_HeadStateWord6();
bool mmi_Item428Blocked();
void mmi_IndicationOn(uint32_t id);
void mmi_IndicationOff(uint32_t id);
// The backlight follows a screen change (value nonzero) unless a hold keeps
// it: the activity step of the timed backlight.
void mmi_BacklightFollow(uint32_t value);

// ---- Power-down, access code, error display and head control steps ----
// The power-down indication: the display state reset, the backlight off,
// indication 14 on. The backlight off: when it is active, its active flag
// cleared, its timer stopped and the light off. Held on: when active, the
// timer stopped with the light kept on.
constexpr uint32_t MMI_INDICATION_POWER_DOWN = 14;
constexpr uint32_t MMI_INDICATION_LOCK = 7;
constexpr uint32_t MMI_INDICATION_UNLOCK = 8;
constexpr uint32_t MMI_INDICATION_WRONG_CODE = 10;
constexpr uint32_t MMI_TEXT_LOCKED_OUT = 955;
void mmi_PowerDownIndicationOn();
void mmi_BacklightOff();
void mmi_BacklightApplyAll();
void mmi_BacklightHoldOn();
// Indication 7 on; off: indication 7 off, then indication 8 on.
void mmi_LockIndicationOn();
void mmi_LockIndicationOff();
// The lock's two pictures: the padlock in the status bar, and the home
// screen's "Keypad locked" notice (notice slot 4), which follows the current
// head's key lock state.
void mmi_LockIconShow(uint32_t on);
void mmi_LockDisplay(uint32_t on);
// The access code's wrong-code (v: 1 a wrong code or key, 2 the position
// switch) and locked-out feedback: indication 10 and a popup.
void mmi_AccessCodeWrong(uint32_t v);
void mmi_AccessCodeLockedPopup();
// The start of normal operation's modules (mode 6 enter): the head control
// shared unless a head holds it.
void mmi_OperationModuleStart();

// The radio's own unit id (the trunking identity's unit id).
uint32_t mmi_OwnUnitId();
