// What the link debug log and the test console ask of the trunking layer that
// trunking does not offer yet: the quality-parameter record's second value,
// the capped quality value and the sync-state value: stand-ins with their
// final names, answering what the tests set (trk_LogFake). The channel
// identifier table's entry is declared here and defined by the table.
//
// CP task only.
#pragma once

#include <cstdint>

constexpr uint16_t TRK_QUALITY_B_NONE = 0xB0FF;      // trk_GetQualityParamB: not available
constexpr uint16_t TRK_QUALITY_VALUE_NONE = 0xF0FF;  // trk_QualityValue: not available
constexpr uint32_t TRK_IDENTIFIERS = 16;

// One channel identifier as trunking keeps it (frequencies in Hz).
struct TrkIdentifierEntry {
  uint32_t base_rx_hz;
  uint32_t base_tx_hz;
  uint32_t spacing_hz;
  uint16_t channels_per_carrier;
};

// The second 16-bit value of the quality-parameter record.
uint16_t trk_GetQualityParamB();
// The current quality value, limited to `limit` by trunking's own rule.
uint16_t trk_QualityValue(uint32_t limit, uint32_t option);
// The sync state trunking reports for the received frames.
uint32_t trk_SyncStateGet();
// True, with the entry, when identifier 0..15 is known for the current
// site's system (the channel identifier table, trunking/trk_iden.cpp).
bool trk_IdentifierEntryGet(uint32_t identifier, TrkIdentifierEntry* out);

struct TrkLogFake {
  uint16_t quality_b;
  uint16_t quality_value;
  uint32_t last_quality_limit, last_quality_option;
  uint32_t sync_state;
};
TrkLogFake* trk_LogFake();
void trk_LogFakeReset();
