// The indication map the indication processing reads: per indication id
// (0..202) whether it drives a programmable indicator, its indicator settings
// record (127 none), the PERS notice value (non-zero: the PERS side is told)
// and the chain code to the next id (0 end, 1 same state, 2 the next ones
// off and back on when this one ends, 3 the opposite state).
//
// Stand-ins (marked PLACEHOLDER) of the engine's map, answering from its
// second variant with constant rows; an id above 202 is logged and gives 0
// (the record getter 0xFFFF).
//
// Any task (constant data).
#pragma once

#include <cstdint>

enum : uint32_t {
  MMI_LOG_MAP_ID = 1204,  // a map lookup of an id above 202 (id, 0)
};

uint32_t mmi_IndicationLedFlag(uint32_t id);
uint32_t mmi_IndicationLedIndex(uint32_t id);
uint32_t mmi_IndicationValue(uint32_t id);
uint32_t mmi_IndicationExtra(uint32_t id);

// Tests: one row replaced (drives, record, value, chain) until the reset.
void mmi_IndicationMapTestRow(uint32_t id, uint8_t drives, uint8_t record, uint8_t value, uint8_t chain);
void mmi_IndicationMapTestReset();
