// MMI event records and UI notices.
//
// Any task raises an indication or reports a user-interface state with one
// 24-byte record, copied by value into a deferred call on the UIMMI_ENGINE
// task; there the dispatcher hands an indication (kind 1) to the indication
// processing and turns a state notice (kind 2) into a UiNoticeMessage for the
// PERS task. Records are dropped while the engine mode is 0 (not started):
// nothing is reserved on the engine's ring then.
//
// MmiEventRecord (in memory, by value):
//   OFFSET SIZE  kind 1 (indication)       kind 2 (state notice)
//   0      4     kind 1                    kind 2
//   4      4     0                         type 1..11
//   8      4     indication id (0..202)    first (u16), second (u16)
//   12     1     0                         flagByte
//   16     1     on                        live
//   20     4     arg (1: no PERS notice)   hold
//
// Messages to the PERS task (heap, kind 0x7E, big-endian; head 8 bytes, then
// sender node local, port 0, receiver node local, port 0):
//   UiNoticeMessage 0x1CA0, 28 bytes: u32 12 category (1 indication, 2
//   state), u32 16 type (0 for category 1), u16 20 value1, u16 22 value2,
//   u32 24 forced. Category 1: value1 the indication id, value2 0xFFFF,
//   forced 0 on / 1 off. Category 2: values by type (below), forced 0 for a
//   live change, 1 for a forced report.
//     type  value1  value2        type  value1  value2
//     1     first   second        8     second  flagByte
//     2     first   0             9     0       0
//     3     second  0             10    first   0
//     4..7  first   0             11    first   0
//   Example: indication 119 on, node 1:
//     00 1C 1C A0 | 00 00 00 7E | 01 00 01 00 | 00 00 00 01 | 00 00 00 00 |
//     00 77 FF FF | 00 00 00 00
//   SettingNoticeMessage 0x1CA1, 16 bytes: u32 12 code.
// To the UIMMI_ENGINE task: 0x8045, 12 bytes (heap): u32 8 indication id;
// the engine runs the indication's follow-up step for it.
//
// Switches (UIMMI_ENGINE task): notices (off at start: live notices are not
// sent and only indication 14 can be switched on), group (on at start: when
// off indications 54..61 cannot be switched on), indicator reports (off at
// start: programmable indicator changes are reported to PERS when on).
//
// Feature notices: the state of the persistent feature (on when its switch
// is on, usable when on and no head blocks it) as state notices; a 1200 ms
// settle timer after a reason clears and a 2000 ms debounce of activity
// changes, both expiring on the UIMMI_ENGINE task, where a stale expiry (one
// posted before a later start or stop) is dropped.
//
// mmi_IndicationEvent, mmi_PostStateNotice and mmi_PostEventRecord may be
// called from any task; everything else runs on the UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

constexpr uint16_t MSG_ID_INDICATION_EXPIRED = 0x8045;
constexpr uint32_t UI_NOTICE_SIZE = UI_NOTICE_MESSAGE_BYTES;  // 0x1CA0, 0x1CA1: layouts in messages/
constexpr uint32_t UI_SETTING_NOTICE_SIZE = UI_SETTING_NOTICE_BYTES;
constexpr uint32_t INDICATION_EXPIRED_SIZE = 12;
constexpr uint32_t MMI_RECORD_INDICATION = 1;
constexpr uint32_t MMI_RECORD_STATE = 2;
constexpr uint32_t MMI_INDICATION_NONE = 203;
constexpr uint32_t MMI_FEATURE_SETTLE_MS = 1200;
constexpr uint32_t MMI_FEATURE_DEBOUNCE_MS = 2000;
constexpr uint16_t MMI_FEATURE_ACTIVITY_VALUE = 49;
constexpr uint32_t MMI_FEATURE_REASON_SETTLE = 1u << 2;   // holds the channel reports back
constexpr uint32_t MMI_FEATURE_REASON_REFRESH = 1u << 1;  // with bit 2: refresh the stored channel

enum : uint32_t {
  MMI_LOG_NOTICE_TYPE = 1201,    // a state notice of type 0 or above 11: not sent (type, 0)
  MMI_LOG_FEATURE_MODE = 326,    // a feature mode outside 1..3 (mode, 0)
};

struct MmiEventRecord {
  uint32_t kind;
  uint32_t type;    // kind 2
  uint32_t value;   // kind 1: the indication id; kind 2: first << 16 | second
  uint8_t flag;     // kind 2: flagByte
  uint8_t pad1[3];
  uint8_t on;       // kind 1: on; kind 2: live
  uint8_t pad2[3];
  uint32_t arg;     // kind 1: arg; kind 2: hold
};
static_assert(sizeof(MmiEventRecord) == 24);

void mmi_IndicationEvent(uint32_t on, uint32_t indicationId, uint32_t arg);
void mmi_PostStateNotice(uint32_t live, uint32_t a, uint32_t b, uint32_t type, uint32_t hold);
void mmi_PostEventRecord(const MmiEventRecord* record);
void mmi_EventDispatch(const MmiEventRecord* record);
void mmi_StateNoticeSend(const MmiEventRecord* record);
void mmi_IndicationNoticeSend(uint32_t indicationId, uint32_t off);
void mmi_SettingNoticeSend(uint32_t code);
void mmi_IndicationExpiredPost(uint32_t indicationId);

void mmi_NoticesEnable();
void mmi_NoticesDisable();
bool mmi_NoticesEnabled();
void mmi_GroupEnable();
void mmi_GroupDisable();
bool mmi_GroupEnabled();
// The indication module's flag that screen items read: the notices switch
// (clear from the start until the start-up lets indications through).
bool mmi_IndicationModuleFlag();
void mmi_SetOption1CE0(uint32_t on);
bool mmi_IndicatorReportsEnabled();
// The state a start finds: the switches' start values, no feature reported,
// no timers (a restart's earlier ones are forgotten with their heap).
void mmi_NoticeSwitchesInit();

// Feature notices.
uint16_t mmi_FeatureChannelGet();
void mmi_FeatureChannelInit();
void mmi_FeatureIndexForget();
void mmi_FeatureChannelForget();
void mmi_FeatureChannelReport();
void mmi_FeatureChannelCheck(uint32_t onlyOnChange);
void mmi_FeatureIndexReport();
bool mmi_FeatureIndexCheck();
void mmi_FeatureLevelReport(uint32_t level);
uint32_t mmi_FeatureLevelCheck(uint32_t level);
void mmi_FeatureReset();
void mmi_FeatureModeReport(uint32_t mode);
uint32_t mmi_FeatureModeSelect(uint32_t mode);
void mmi_FeatureIndicatorsRefresh();
void mmi_FeatureActiveEvent(uint32_t active, uint32_t event);
void mmi_FeatureStartEvent(uint32_t startFlag, uint32_t value);
void mmi_FeatureReasonSet(uint32_t bits);
void mmi_FeatureReasonClear(uint32_t bits);

// The notice of every record mmi_IndicationEvent and mmi_PostStateNotice
// are given (before the engine-mode check). At start-up the records' own,
// which does nothing; a test that watches the records puts its own here
// (null, or the test reset: the own again); the one in place before is
// returned.
using MmiRecordNoticeFn = void (*)(const MmiEventRecord& record);
MmiRecordNoticeFn mmi_EventRecordNoticeTestSet(MmiRecordNoticeFn fn);
// Tests: the stale expiries dropped, and a reset.
uint32_t mmi_FeatureStaleExpiries();
// Posts the debounce timer's expiry now, as the timer does when it fires.
void mmi_FeatureDebounceExpireNow();
void mmi_EventRecordsTestReset();  // deletes the timers
