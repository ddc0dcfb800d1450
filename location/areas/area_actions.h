// Area transitions and location actions: a fix subscription delivers the
// position at most once a second; when it has moved more than 10 units
// (about 1.85 m) an area query (area_tables.h) finds every area containing
// it; the set is compared with the previous one and the rules of entered and
// left areas (or the global rules) produce actions. Output lines and
// messages to PERS services run at once; selections, requests, position
// messages and the bookkeeping of stored positions are queued and run one
// at a time by the executor (loc_ActionRun).
//
// Order of one transition: exit rules (immediate, then their requests to the
// gate) and {17, area} per left area; the selection rules; entry rules
// (immediate, then requests); {18, area} per entered area; then the
// executor. A position-message change with first parameter 0 is queued
// before the exits, any other after the entries. At most 40 current areas,
// 20 ruled (entered) areas and 50 collected rules (more is logged). At the
// first run after a start, areas already ruled run only their entry rules of
// kinds 8, 9, 19 and 20 (mask 0x180300).
//
// Requests (kinds 14 and 15) go out through the action gate of the PERS task
// (pers/status/location_trigger.h), which calls back here for its decisions
// (the functions under "Gate side") and builds the 32-byte request 0x1435
// with loc_FillReportRequest from row p of table 0x12A:
//   OFFSET SIZE FIELD (big-endian; the gate writes 16 and 28)
//   8      4    address: own node, port 7, own node, own port
//   12     4    request type: 8 for kind 14, 2 for kind 15
//   16     2    selected item (the gate: the channel, 0xFFFE with flag B)
//   20     4    address: 0 (mode 0), 0x1CA02 (mode 1) or 0x1CC02 (mode 2) of
//                the address row
//   24     1    flag: 1 for modes 0 and 1, 0 for mode 2
//   26     2    target: 0x1D000 (kind 14) or 0x1CE00 (kind 15) of the target row
//   28     2    3000
// A row beyond its table (0x12A or the rows it names) or another address
// mode is logged and nothing is sent.
//
// Selections (kinds 1..5) are applied through the one selection listener
// with a 700 ms limit; the executor runs again 710 ms after each accepted
// change, so one change is made per run. Losing the fix applies the zero
// selection once; regaining it re-applies the pending one.
//
// Ownership: records handed in are copied; the listener's notice and the
// output record are valid during the call only.
//
// PERS task (loc_SelectionListenerSet may be called from any task: it posts).
#pragma once

#include <cstdint>

#include "core/msg_forms.h"
#include "location/areas/area_tables.h"
#include "messages/pers.h"
#include "pers/trunked/supervision.h"

constexpr uint32_t LOC_AREA_CURRENT_MAX = 40;
constexpr uint32_t LOC_AREA_RULED_MAX = 20;
constexpr uint32_t LOC_SELECTION_ITEMS = 20;
constexpr uint32_t LOC_RULES_COLLECT_MAX = 50;
constexpr uint32_t LOC_FIRST_RUN_KINDS = 0x180300;  // kinds 8, 9, 19, 20
constexpr uint32_t LOC_SUBSCRIPTION_MS = 1000;
constexpr int32_t LOC_MOVE_UNITS = 10;
constexpr uint32_t LOC_SELECTION_LIMIT_MS = 700;
constexpr uint32_t LOC_SELECTION_RERUN_MS = 710;
constexpr uint32_t LOC_GATE_WAIT_LEFT_MS = 10000;
constexpr uint16_t LOC_MSG_REQUEST_RESULT_1C5B = MSG_ID_SERVICE_CONTROL;
constexpr uint16_t LOC_MSG_SWITCH_1C5E = SUP_MSG_SWITCH;  // pers/trunked/supervision.h
// 0x1D65, the profile step to the engine: the addressed form with one word
// at 12 (the step), 16 bytes.
constexpr uint16_t LOC_MSG_PROFILE_1D65 = 0x1D65;
constexpr uint16_t LOC_PROFILE_STEP_BYTES = 16;
constexpr uint32_t LOC_PROFILE_STEP_AT_WORD = 12;
static_assert(LOC_PROFILE_STEP_AT_WORD == MSG_ADDRESSED_AT_BODY && LOC_PROFILE_STEP_AT_WORD + 4 == LOC_PROFILE_STEP_BYTES);

// Table 0x12A and the tables its rows name.
constexpr uint32_t LOC_CP_REQUEST_COUNT = 0x12AFF;
constexpr uint32_t LOC_CP_REQUEST_TARGET = 0x12A00;
constexpr uint32_t LOC_CP_REQUEST_MODE = 0x12A01;
constexpr uint32_t LOC_CP_REQUEST_ADDRESS = 0x12A02;

enum : uint32_t {
  LOC_LOG_RULES_FULL = 2760,      // more than 50 rules collected at one transition (area, 50)
  LOC_LOG_ACTION_KIND = 2761,     // an action kind the executor does not know (kind, parameter)
  LOC_LOG_REQUEST_ROW = 2762,     // a request row beyond its table (row, table)
  LOC_LOG_REQUEST_MODE = 2763,    // an address mode other than 0..2 (row, mode)
  LOC_LOG_SUBSCRIBE = 2764,       // the area fix subscription was refused (0, 0)
};

// The selection notice handed to the listener (the location service's
// reporting mode as other subsystems see it): kind 0..5, the position state,
// a count (at most 20) and the items.
struct LocModeEvent {
  uint32_t kind;
  uint8_t flag;
  uint8_t count;
  uint16_t parameters[20];
};
static_assert(sizeof(LocModeEvent) == 48);

// A trigger or source entry the gate hands around: {kind, value}.
struct LocTriggerEntry {
  uint32_t kind;
  uint32_t value;
};

// The current channel record: kind 3 (a channel index), 4 (a channel list
// and its channel index) or another kind.
struct LocChannelRecord {
  uint32_t kind;
  uint16_t channel;
};

constexpr uint32_t LOC_SOURCE_RECORD_BYTES = 12;  // a position record as the gate copies it

// The output line record: {line, 1 on / 0 off}.
struct LocIoRecord {
  uint32_t function;
  uint8_t value;
};
using LocIoCallback = void (*)(const LocIoRecord* record);
using LocSelectionListener = void (*)(const LocModeEvent* notice);

// A selection: kind 1..5 (0 none) with up to 20 items at a position.
struct LocSelection {
  GpsCoordParts lon, lat;
  uint32_t kind;
  uint8_t count;
  uint16_t items[LOC_SELECTION_ITEMS];
};

void loc_AreaTrackStart(uint16_t area_count, uint32_t word_a, uint32_t word_b, uint8_t flag);
void loc_AreaTrackStop();
// The loader's completion: evaluates the hold position, subscribes, tells
// the listener.
void loc_AreaTrackLoaded();
void loc_AreaSubscribe();
void loc_PositionEvaluate(bool valid, const GpsCoordParts* lon, const GpsCoordParts* lat);
void loc_TransitionsApply(const uint16_t* matches, uint16_t count, const GpsCoordParts* lon,
                          const GpsCoordParts* lat);
void loc_ImmediateActionsRun(const LocRule* rules, uint16_t count);
void loc_ActionRun();
bool loc_SelectionApply(const LocSelection* s, bool force);
void loc_SelectionListenerSet(LocSelectionListener fn);
void loc_OutputFunctionSet(LocIoCallback fn);
uint8_t loc_SelectionNoticeAvailable();
// The last evaluation had a usable fix.
bool loc_AreaTrackFixValid();

// ---- Gate side: what the action gate asks of the area engine ----
// Runs the executor (the gate re-evaluates after its timer).
void loc_TriggersEvaluate();
// Drops the finished request actions at the queue head.
void loc_TriggerReportDone();
// Posts the executor.
void loc_TriggerRearm();
// True when the head action's limit minus its age exceeds 10000 ms.
bool loc_TriggerAcceptWait(uint32_t wait_ms);
// Queues a request action with the interval as its limit at the position
// records (longitude, latitude; 12 bytes each).
void loc_TriggerCheck(const LocTriggerEntry* entry, uint32_t interval_ms, const uint8_t* record_a,
                      const uint8_t* record_b);
// The selected channel now, and as it was when the pending request arose.
uint32_t loc_CurrentChannelValue();
uint32_t loc_ActivityChannelValue();
// The applied selection as {kind 3 or 4, its item}, else {0, 0}.
LocChannelRecord loc_CurrentChannelRecord();
// Fills the body of the 32-byte request 0x1435; false when none goes out.
bool loc_FillReportRequest(uint8_t* request, const LocTriggerEntry* entry);
// Flag A and flag B of the pre-filter.
bool loc_TriggerEnabled();
bool loc_TriggerForced();

// Test support.
struct LocTrackView {
  uint16_t subscription;
  uint8_t validFix, seenFix, haveLast, queryBusy, firstRun;
  int32_t lastLat, lastLon;
  uint16_t current[LOC_AREA_CURRENT_MAX];
  uint16_t currentCount;
  uint16_t ruled[LOC_AREA_RULED_MAX];
  uint16_t ruledCount;
  uint32_t queries;  // area queries started
  LocSelection applied, pending;
};
LocTrackView loc_AreaTrackView();
LocSelectionListener loc_SelectionListenerForTest();
LocIoCallback loc_OutputFunctionForTest();
void loc_AreaTrackTestReset();
