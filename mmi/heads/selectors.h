// The selector knob (selector 0, 16 positions) and the toggle (selector 1,
// 3 positions).
//
// Codeplug (instance 1, table 0xDC): 0x1DC06 knob kind code, 0x1DC01 knob
// mode code, 0x1DC05 toggle kind code, 0x1DC02 toggle mode code, 0x1DC04 the
// toggle's three position values, 0x1DC07 its three zone values, 0x1DC08
// its zone count; 0x2261A (instance 2) the initial value when enabled.
//
//   kind code  0  1  2  3   4  5   6   7  8
//   knob       0  7  1  4   2  3   6   -  -
//   toggle     0  9  8  12  3  11  10  5  2
//   mode codes 1, 2, 4 -> 1, 2, 3; others 0
//
// Events: 2 a new position from the control, 3 and 4 re-apply requests, 5
// the delayed re-check (1000 ms); position 0 is the stored one, a position
// above the selector's count is 1. Knob apply posts engine event 0x8021 and
// sends the selector request (local node, position, value, 2).
//
// UIMMI_ENGINE task; the delay timer's expiry posts through the start
// counter (a stale expiry is dropped).
#pragma once

#include <cstdint>

constexpr uint32_t MMI_SELECTORS = 2;
constexpr uint32_t MMI_SELECTOR_KNOB = 0;
constexpr uint32_t MMI_SELECTOR_TOGGLE = 1;
constexpr uint32_t MMI_SELECTOR_DELAY_MS = 1000;
constexpr uint16_t MMI_EVENT_KNOB_APPLY = 0x8021;

constexpr uint32_t MMI_FIELD_KNOB_KIND = 0x1DC06;
constexpr uint32_t MMI_FIELD_KNOB_MODE = 0x1DC01;
constexpr uint32_t MMI_FIELD_TOGGLE_KIND = 0x1DC05;
constexpr uint32_t MMI_FIELD_TOGGLE_MODE = 0x1DC02;
constexpr uint32_t MMI_FIELD_TOGGLE_VALUES = 0x1DC04;
constexpr uint32_t MMI_FIELD_TOGGLE_ZONES = 0x1DC07;
constexpr uint32_t MMI_FIELD_TOGGLE_ZONE_COUNT = 0x1DC08;
constexpr uint32_t MMI_FIELD_SELECTOR_INITIAL = 0x2261A;
constexpr uint32_t MMI_FIELD_ZONE_CHANNEL_A = 0x11002;
constexpr uint32_t MMI_FIELD_ZONE_CHANNEL_B = 0x11006;

enum : uint32_t {
  MMI_LOG_SELECTOR_BAD_INDEX = 2160,  // a selector index other than 0 and 1 (index, 0)
  MMI_LOG_SELECTORS_CLOSED = 2161,    // selectors built while instance 1 is closed: no function (1, 0)
};

struct SelectorRecord {
  uint32_t index;
  uint8_t positions;
  uint32_t kind;
  uint32_t configWord;
  uint32_t mode;
  uint8_t initialValue;
  uint8_t active;
  uint8_t changed;
  uint8_t position;      // stored position (1-based; 0 none)
  uint8_t applied;       // last applied position (0 none)
  uint8_t toApply;
  uint8_t pending;
  uint8_t handled;       // handled once (lock query passed)
  uint32_t event;        // last event stored
  uint32_t (*action)(uint32_t event, uint32_t position);
  uint32_t (*query)();
  uint32_t (*lockQuery)();
};

// Builds both records (enable flag: the initial value comes from 0x2261A).
void mmi_SelectorsInit(uint32_t enable);
// True once mmi_SelectorsInit has built the records (events are handled).
bool mmi_SelectorsReady();
// The PERS task answered a knob change (the channel's status, or a refusal):
// the knob takes its next position. Only the pending mark is cleared: the
// notify path's re-check would apply the same position again, whose answer
// would come back here without end.
void mmi_KnobAnswered();
void mmi_SelectorEvent(uint32_t index, uint32_t event, uint32_t position);
SelectorRecord* mmi_SelectorRecord(uint32_t index);
uint32_t mmi_SelectorPosition(uint32_t index);
uint32_t mmi_ToggleZone();
bool mmi_ToggleZoneAvailable(uint32_t zone);
void mmi_ToggleZoneSet(uint32_t zone);
bool mmi_ToggleKindIs8Or10Or12();
bool mmi_ToggleKindIs10();
bool mmi_ToggleNone();
bool mmi_ToggleKindIs11();
void mmi_ToggleKindIs12Action();
bool mmi_KnobKind7Pending();
bool mmi_KnobBlocked();
uint32_t mmi_KnobKindCode();
void mmi_ToggleStartDelay(uint32_t event);
void mmi_SelectorRecheck(uint32_t event);
void mmi_SelectorsNotify(uint32_t on);
void mmi_SelectorDelayStart(uint32_t index);
// The knob-link state (2 none waiting, 1 a knob change waits, 0 blocked).
uint32_t mmi_KnobLink();
// The engine's hold set has become empty: both selectors are re-checked.
void mmi_HoldReleased();
// Engine start: the module as a start finds it (events ignored until the
// selectors are initialised).
void mmi_SelectorsReset();
