// The indication map: for each indication id (0..202) what switching it on
// or off starts: a pattern on a programmable indicator (its settings record
// of the codeplug indicator tables 0x20300..0x20302, 127 none), an alert
// tone (tone value, 0 none) and the chain to the next id (0 end, 1 the next
// id with the same state, 2 the next id off, 3 the next id with the opposite
// state). Two read-only variants differ only in rows 15 and 98; the second
// is in use until mmi_IndicationMapSelect chooses. The getters log an id
// above 202 (line MMI_LOG_MAP_ID) and answer 0 (the record getter 0xFFFF).
//
// The exclusive group (ids 149..169 by mask 0x18101B, 189..200 by 0x937):
// at most one member is on through mmi_IndicationSetExclusive; raising a
// member while another is on raises the one on off with argument 1 first;
// switching any member off leaves none on (203).
//
// The map is read-only (any task); the exclusive state, the variant and the
// per-head indicator flags belong to the UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "mmi/low/event_records.h"

constexpr uint32_t MMI_INDICATION_IDS = 203;
constexpr uint32_t MMI_INDICATOR_RECORD_NONE = 127;

enum : uint32_t {
  MMI_LOG_MAP_ID = 1204,  // a map lookup of an id above 202 (id, 0)
};

// One row of the map, 16 bytes.
struct IndicationEntry {
  uint32_t drivesIndicator;  // 1: the indication drives a programmable indicator
  uint8_t indicatorRecord;   // record of the indicator tables; 127 none
  uint8_t reserved[3];
  uint32_t toneValue;  // alert value of the tone request; 0 none
  uint32_t chain;      // 0..3, see above
};
static_assert(sizeof(IndicationEntry) == 16, "one map row is 16 bytes");

uint32_t mmi_IndicationLedFlag(uint32_t id);
uint32_t mmi_IndicationLedIndex(uint32_t id);
uint32_t mmi_IndicationValue(uint32_t id);
uint32_t mmi_IndicationExtra(uint32_t id);
// Flag 0 selects the first variant, any other value the second.
void mmi_IndicationMapSelect(uint32_t flag);

bool mmi_IndicationIsExclusive(uint32_t id);
// Raises id on or off with the exclusive-group rule; returns on.
bool mmi_IndicationSetExclusive(uint32_t on, uint32_t id, uint32_t arg);
// The member of the exclusive group that is on (203 none).
uint32_t mmi_IndicationExclusiveCurrent();

// Indicator 30 with indication 178 for the head of a target node; the
// indications 183 and 182 (with the standard popup of text 268).
void mmi_Indicator30On(uint32_t node);
void mmi_Indicator30Off(uint32_t node);
void mmi_Indicate183();
// The call notice's answer: indication 80 when the called party accepted,
// 81 when it refused.
void mmi_Indicate80Fwd();
void mmi_Indicate81();
void mmi_Indicate182Popup();
// The per-head flag that makes the indicators act on every head (0 for a
// slot above 1), and its setter for the programmable buttons.
uint8_t mmi_HeadIndicatorsHeld(uint32_t slot);
void mmi_HeadIndicatorsHeldSet(uint32_t slot, uint8_t value);

// The exclusive state, the variant and the per-head flags as a start finds
// them.
void mmi_IndicationMapInit();

// Tests: one row replaced (drives, record, value, chain) until the reset.
void mmi_IndicationMapTestRow(uint32_t id, uint8_t drives, uint8_t record, uint8_t value, uint8_t chain);
void mmi_IndicationMapTestReset();
