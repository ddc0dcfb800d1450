// The persistent feature switch: whether codeplug instance 2 allows the
// feature, its on/off state written through to persistent variable 104, the
// settings that shape its reports (the notice senders in
// mmi/low/event_records.h do the reporting), its start 2000 ms after the
// first request notification 0x1C81, and the battery level later reports
// compare against.
//
// Settings (instance 2, table 0x26 unless named; 1 bit each; a read while
// the instance is closed stops the radio, except the load's first read,
// which takes "not allowed"):
//   0x2261D allowed              0x22625 default state at load
//   0x22626 keep the last state  0x2261E index check on the automatic check
//   0x22620 channel reporting    0x22621 channel check at start
//   0x2261F index re-report      0x2262F reset report at start (while on)
//   0x22623 level report at a request's end
//   0x22624 level gate           0x22638 mode reporting
//   0x22639 mode report at start 0x2F800 start flag at start (table 0xF8)
// 0x2261E, 0x22620 and 0x22624 are read once, on first use while allowed.
//
// Persistent variable 104 (1 byte) is written only when the value differs
// from the last one read or written; a store that refuses the update keeps
// the old value there, so the next store tries again.
//
// The start timer posts its expiry to the engine with the start count it was
// armed with; a stale one is dropped.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

constexpr uint16_t MMI_NV_FEATURE = 104;
constexpr uint32_t MMI_FEATURE_START_MS = 2000;
constexpr uint8_t MMI_FEATURE_LEVEL_NONE = 5;  // no level accepted yet
constexpr uint32_t MMI_FEATURE_LIGHT = 28;     // function light position while on
constexpr uint32_t MMI_FEATURE_IND_ON = 133;
constexpr uint32_t MMI_FEATURE_IND_OFF = 132;
constexpr uint32_t MMI_FEATURE_POPUP_ON = 506;
constexpr uint32_t MMI_FEATURE_POPUP_OFF = 507;

enum : uint32_t {
  MMI_FIELD_FEATURE_ALLOWED = 0x2261D,
  MMI_FIELD_FEATURE_INDEX = 0x2261E,
  MMI_FIELD_FEATURE_INDEX_START = 0x2261F,
  MMI_FIELD_FEATURE_CHANNEL = 0x22620,
  MMI_FIELD_FEATURE_CHANNEL_START = 0x22621,
  MMI_FIELD_FEATURE_END_LEVEL = 0x22623,
  MMI_FIELD_FEATURE_LEVEL_GATE = 0x22624,
  MMI_FIELD_FEATURE_DEFAULT = 0x22625,
  MMI_FIELD_FEATURE_KEEP = 0x22626,
  MMI_FIELD_FEATURE_RESET_START = 0x2262F,
  MMI_FIELD_FEATURE_MODE = 0x22638,
  MMI_FIELD_FEATURE_MODE_START = 0x22639,
  MMI_FIELD_FEATURE_START_FLAG = 0x2F800,
};

// Queries.
bool mmi_FeatureAllowed();
bool mmi_FeatureOn();
bool mmi_FeatureStarted();
uint32_t mmi_FeatureIndex();
uint32_t mmi_FeatureLevel();
bool mmi_FeatureIndexSetting();
bool mmi_FeatureChannelSetting();
bool mmi_FeatureEndLevelSetting();
// The current channel has no record in the codeplug.
bool mmi_ChannelRecordMissing();
bool mmi_FeatureModeSetting();
bool mmi_FeatureStartModeSetting();
// The battery level last accepted (MMI_FEATURE_LEVEL_NONE: none yet).
uint8_t mmi_FeatureStoredLevel();

// Operations.
// The state a power-up finds (an earlier start's timer went with its heap).
void mmi_FeatureSwitchInit();
// At the engine start, once codeplug instance 2 and the persistent store are
// readable: loads the switch.
void mmi_FeatureToggleLoad();
void mmi_FeatureStore(uint8_t value);
void mmi_FeatureSet(uint8_t value);
void mmi_FeatureToggle();
void mmi_FeatureLevelUpdate();
void mmi_FeatureAutoCheck();
void mmi_FeatureAutoStart();
void mmi_FeatureEndCheck();
// The start timer's deferred call.
void mmi_FeatureStart();

// Tests: the state a power-up finds, and the stale start expiries dropped.
void mmi_FeatureSwitchTestReset();
uint32_t mmi_FeatureStartStaleExpiries();
// Posts the start timer's expiry now, as the timer does when it fires.
void mmi_FeatureStartExpireNow();
