// User feedback helpers and setting toggles.
//
// Feedback combines indications (accept 5, reject 6), popups of a UI text
// (2100 ms) and function lights of programmable buttons. The one-event
// helpers are rows of one constexpr table run by mmi_Feedback; the paired
// on/off forms with a light, the exclusive group 54/55/56, the status-event
// handlers of categories 8, 10 and 12, the alert display and the persistent
// settings have their own operations.
//
// Pairs: the light is the function-light number of the message's receiver
// node (the control head); popups show only for origin 1 (the user asked).
//
// Alert display: a 2000 ms timer repeats the alert while indication 58 is not
// listed. Its expiry (and the 3000 ms repeat of indication 56) is posted to
// the UIMMI_ENGINE task with the timer's start count: after mmi_AlertClear
// (or mmi_Repeat56Stop) an expiry already queued is dropped, so a cleared
// alert stays cleared.
//
// Settings (persistent variable, size, codeplug default of instance 2):
//   S1 on/off        86  4 (u32 BE)  0x22605 (0 when instance 2 is closed)
//   S2 three-valued  88  4 (u32 BE)  0x22607; 2 follows S1 (effective value)
//   S3 alert         87  1           0x22606 (1 when instance 2 is closed)
//   T1 toggle        90  1           preset slot 1, then 0x22608
//   T2 toggle        89  1           preset slot 0, then 0x22609
//
// Messages read (a shorter copy from another node is logged and dropped):
//   0x1C42: u32 12 sub-kind, u8 284 flag           (285 bytes)
//   0x1C48: u32 12 status, u32 16 result (pers/core/service_result.h; 20 bytes)
//   0x1C70: u32 16 result, u8 20 result flag       (21 bytes)
//   0x1C79: u32 16 result                          (20 bytes)
//   0x1C5C: u8 10 node, u32 16 code, u8 20 qualifier, u8 21 announce (22)
//   tracking flag: u32 12 state                    (16 bytes)
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t MMI_IND_ACCEPT = 5;
constexpr uint32_t MMI_IND_REJECT = 6;
constexpr uint32_t MMI_POPUP_MS = 2100;
constexpr uint32_t MMI_ALERT_MS = 2000;
constexpr uint32_t MMI_ALERT_TEXT_MS = 3500;
constexpr uint32_t MMI_ALERT_DIALOG_MS = 10000;
constexpr uint32_t MMI_REPEAT56_MS = 3000;
constexpr uint16_t MMI_NV_S1 = 86;
constexpr uint16_t MMI_NV_S3 = 87;
constexpr uint16_t MMI_NV_S2 = 88;
constexpr uint16_t MMI_NV_T2 = 89;
constexpr uint16_t MMI_NV_T1 = 90;
constexpr uint32_t MMI_FIELD_S1 = 0x22605;
constexpr uint32_t MMI_FIELD_S3 = 0x22606;
constexpr uint32_t MMI_FIELD_S2 = 0x22607;
constexpr uint32_t MMI_FIELD_T1 = 0x22608;
constexpr uint32_t MMI_FIELD_T2 = 0x22609;
constexpr uint32_t MMI_FIELD_ALERT_REPEAT = 0x2260E;
constexpr uint32_t MMI_FIELD_REQUEST_CHECK = 0x22635;
constexpr uint32_t MMI_FIELD_TEXT_POPUP_OFF = 0x25301;
constexpr uint32_t MMI_FIELD_ALERT_CONFIG_B = 0x25302;
constexpr uint32_t MMI_FIELD_ALERT_CONFIG_A = 0x25303;

enum : uint32_t {
  MMI_LOG_CATEGORY12_CODE = 169,  // (code, 0)
  MMI_LOG_S1_VALUE = 191,         // (value, 0)
  MMI_LOG_TRACKING_STATE = 227,   // (state, 0)
  MMI_LOG_S2_VALUE = 251,         // effective value (value, 0)
  MMI_LOG_CATEGORY10_CODE = 280,  // (code, 0)
  MMI_LOG_S2_TOGGLE = 340,        // (value, 0)
  MMI_LOG_FEEDBACK_SHORT = 1220,  // a message shorter than its fields (id, size)
};

// One-event helpers: indications (with the caller's arg where the row says),
// then a popup; mmi_Feedback returns 1.
enum MmiFeedback : uint32_t {
  MMI_FB_103,
  MMI_FB_117,
  MMI_FB_62,
  MMI_FB_82,
  MMI_FB_82_62_OFF,
  MMI_FB_133,
  MMI_FB_111,
  MMI_FB_121,
  MMI_FB_102,
  MMI_FB_80,
  MMI_FB_81,
  MMI_FB_195,
  MMI_FB_14_OFF,
  MMI_FB_7,
  MMI_FB_7_OFF_8,
  MMI_FB_9,
  MMI_FB_4,       // with arg
  MMI_FB_4_OFF,   // with arg
  MMI_FB_91,      // with arg
  MMI_FB_56,
  MMI_FB_56_P134,
  MMI_FB_56_P131,
  MMI_FB_0_P136,
  MMI_FB_0_P109,
  MMI_FB_0_OFF_2_P108,
  MMI_FB_172_P257,
  MMI_FB_172_OFF_P258,
  MMI_FB_53_P252,  // popup when arg (asked)
  MMI_FB_53_P336,  // popup when arg (asked)
  MMI_FB_P143,
  MMI_FB_P163,
  MMI_FB_P889,
  MMI_FB_92_P80,
  MMI_FB_93_P81,
  MMI_FB_93_P82,
  MMI_FB_94_P83,
  MMI_FB_95_P81,
  MMI_FB_96_P85,
  MMI_FB_COUNT,
};

uint32_t mmi_Feedback(uint32_t row, uint32_t arg);

void mmi_IndicateAccept();
void mmi_IndicateReject();
void mmi_AcceptWithText(uint32_t textId);
void mmi_RejectWithText(uint32_t textId);
void mmi_RejectNotAvailable();
uint32_t mmi_IndicateId(uint32_t id);
void mmi_IndicateIdOff(uint32_t id);
void mmi_Indicate10Popup955();
void mmi_Indicate10Popup57(uint32_t arg);
void mmi_PopupChoice301(uint32_t flag);
void mmi_ShowCommandText(const char* text);
void mmi_ShowTextPopup71(const char* text);
void mmi_FlagChoice(uint32_t flag);
void mmi_Indication89(uint32_t on);
void mmi_IndicationByKind(uint32_t kind, uint32_t flagged);
void mmi_OnNotify1C48(const TaskMessage* m);
void mmi_IndicationForCode(uint32_t code);
uint8_t mmi_OnNotify1C42(const TaskMessage* m);
void mmi_Repeat56Start();
void mmi_Repeat56Stop();

// Paired forms with a function light.
void mmi_Light1On(uint32_t origin, uint32_t value, uint32_t flag, uint8_t node);
void mmi_Light1Off(uint32_t origin, uint32_t flag, uint8_t node);
void mmi_Light2On(uint32_t origin, uint8_t node);
void mmi_Light2Off(uint32_t origin, uint8_t node);
void mmi_Light5On(uint32_t origin, uint8_t node);
void mmi_Light5Off(uint32_t origin, uint8_t node);
void mmi_Light6On(uint32_t origin, uint32_t flag, uint8_t node);
void mmi_Light6Off(uint32_t origin, uint32_t flag, uint8_t node);
void mmi_Light7On(uint32_t value, uint8_t node);
void mmi_Light7Off(uint32_t asked, uint8_t node);
void mmi_Light12On();
void mmi_Light12Off(uint32_t popup47);
void mmi_Light15On(uint32_t origin, uint8_t node);
void mmi_Light15Off(uint32_t origin, uint8_t node);
void mmi_Light19On(uint32_t origin, uint8_t node);
void mmi_Light19Off(uint32_t origin, uint8_t node);
void mmi_Light23On(uint32_t origin, uint8_t node);
void mmi_Light23Off(uint32_t origin, uint8_t node);
void mmi_Light34On(uint32_t origin, uint32_t value, uint32_t flag, uint8_t node);
void mmi_Light34Off(uint32_t origin, uint32_t value, uint32_t flag, uint8_t node);
void mmi_Light36On(uint32_t quiet, uint8_t node);
void mmi_Light36Off(uint32_t quiet, uint8_t node);
void mmi_Light38On(uint32_t origin, uint32_t value, uint8_t node);
void mmi_Light38Off(uint32_t origin, uint8_t node);
void mmi_PositionLight13On(uint32_t origin);
void mmi_PositionLight13Off(uint32_t origin);

// Exclusive group 54 / 55 / 56.
void mmi_GroupShowFirst();
void mmi_GroupShowSecond();
void mmi_GroupShowThird(uint32_t arg);
void mmi_GroupClear();
bool mmi_GroupThirdShown();

// Status event categories and call-state toggles with lights 3 and 11.
void mmi_OnStatusCategory8(const TaskMessage* m);
void mmi_OnStatusCategory10(const TaskMessage* m);
void mmi_OnStatusCategory12(const TaskMessage* m);
void mmi_OnNotify1C79(const TaskMessage* m);
void mmi_CallStateOff(uint32_t value, uint32_t origin);
void mmi_CallStateOn(uint32_t value, uint32_t origin);
void mmi_TrackingRecord(uint32_t state);
void mmi_TrackingFlagSet(const TaskMessage* m);
bool mmi_TrackingFlag();

// Alert display.
void mmi_AlertShow();
void mmi_AlertWithText();
void mmi_AlertClear();
void mmi_AlertArm();
void mmi_AlertEnd(uint32_t value);
void mmi_OnNotify1C70Result(const TaskMessage* m);
void mmi_AlertConfigRead(uint8_t* first, uint8_t* second);
bool mmi_AlertRepeatPending();

// Persistent settings.
void mmi_S1Init();
void mmi_S1Set(uint32_t value);
void mmi_S1Toggle();
uint32_t mmi_S1Get();
void mmi_S1ReportOn();
void mmi_S1ReportOff();
bool mmi_S1Reporting();
void mmi_S1Indicate();
void mmi_S2Init();
void mmi_S2Set(uint32_t value);
void mmi_S2Toggle();
uint32_t mmi_S2Get();
uint32_t mmi_S2Effective();
void mmi_S3Set(uint32_t value, uint32_t arg);
void mmi_S3Toggle();
uint32_t mmi_S3Get();
void mmi_T1Init();
void mmi_T1Set(uint32_t fromInit, uint32_t origin, uint32_t value);
void mmi_T1Toggle(uint32_t origin);
uint32_t mmi_T1Get();
void mmi_T2Init();
void mmi_T2Set(uint32_t origin, uint32_t value);
void mmi_T2Toggle(uint32_t origin);
uint32_t mmi_T2Get();
void mmi_SetOption1C0B(uint32_t flag);
void mmi_IndicationsMute();
void mmi_IndicationsUnmute();
bool mmi_RequestCheck();

// Test: posts the alert timer's / the repeat timer's expiry now.
void mmi_AlertExpireNow();
void mmi_Repeat56ExpireNow();
void mmi_UserFeedbackTestReset();
