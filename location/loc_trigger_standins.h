// What the call-activity location trigger and the clock messages of the PERS
// task use of the location module: its report triggers (evaluation, the
// steps after a call activity, the source checks), its channel values, the
// body of the location request 0x1435, and its time update after the clock
// is set. Not built yet: stand-ins with their final names (marked
// PLACEHOLDER) that record their calls in loc_TriggerFake and answer from it.
//
// loc_ActivityChannelValue, loc_TriggerEnabled and loc_TriggerForced stand
// for what the location module keeps and the trigger reads: the channel value
// the pre-filter recorded with the last call activity, and the trigger's
// enable and force settings.
//
// Ownership: every record is passed by pointer and copied by the callee;
// loc_FillReportRequest fills the caller's message.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The broken-down time handed on after the clock is set: seconds, minutes,
// hours, day of month, month 0..11, years since 1900, weekday, day of year,
// daylight flag (36 bytes).
struct LocTimeRecord {
  uint32_t sec, min, hour, mday, mon, year, wday, yday, isdst;
};
static_assert(sizeof(LocTimeRecord) == 36);

// A trigger or source entry: {kind, value}.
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

constexpr uint32_t LOC_SOURCE_RECORD_BYTES = 12;

void loc_TimeUpdatePost(const LocTimeRecord* time);
// Re-evaluates the report triggers; calls pers_LocTriggerEvaluate for each.
void loc_TriggersEvaluate();
void loc_TriggerReportDone();
void loc_TriggerRearm();
bool loc_TriggerAcceptWait(uint32_t wait_ms);
void loc_TriggerCheck(const LocTriggerEntry* entry, uint32_t interval_ms, const uint8_t* record_a,
                      const uint8_t* record_b);
uint32_t loc_CurrentChannelValue();
LocChannelRecord loc_CurrentChannelRecord();
// Fills the body of the 32-byte request 0x1435; false when no report is due.
bool loc_FillReportRequest(uint8_t* request, const LocTriggerEntry* entry);
uint32_t loc_ActivityChannelValue();
bool loc_TriggerEnabled();
bool loc_TriggerForced();

struct LocTriggerFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;          // when set, the calls also go here
  std::vector<LocTriggerEntry> entries;   // what loc_TriggersEvaluate evaluates
  bool accept_wait;                       // loc_TriggerAcceptWait
  bool fill_fails;                        // loc_FillReportRequest answers false
  uint32_t channel_value;                 // loc_CurrentChannelValue
  uint32_t activity_value;                // loc_ActivityChannelValue
  LocChannelRecord record;                // loc_CurrentChannelRecord
  bool enabled;                           // loc_TriggerEnabled
  bool forced;                            // loc_TriggerForced
  std::vector<LocTimeRecord> times;       // loc_TimeUpdatePost, in order
};
LocTriggerFake* loc_TriggerFake();
void loc_TriggerStandinsTestReset();
