// What the link debug log and the test console ask of the trunking layer that
// trunking does not offer yet: the sync-state value, a stand-in with its
// final name answering what the tests set (trk_LogFake). The channel
// identifier table's entry is declared here and defined by the table.
//
// CP task only.
#pragma once

#include <cstdint>

constexpr uint32_t TRK_IDENTIFIERS = 16;

// One channel identifier as trunking keeps it (frequencies in Hz).
struct TrkIdentifierEntry {
  uint32_t base_rx_hz;
  uint32_t base_tx_hz;
  uint32_t spacing_hz;
  uint16_t channels_per_carrier;
};

// The quality-parameter record's second value and the quality limit:
// trk_GetQualityParamB and trk_GetQualityLimit (trunking/trk_quality.h).
#include "trunking/trk_quality.h"
// The sync state trunking reports for the received frames.
uint32_t trk_SyncStateGet();
// True, with the entry, when identifier 0..15 is known for the current
// site's system (the channel identifier table, trunking/trk_iden.cpp).
bool trk_IdentifierEntryGet(uint32_t identifier, TrkIdentifierEntry* out);

struct TrkLogFake {
  uint32_t sync_state;
};
TrkLogFake* trk_LogFake();
void trk_LogFakeReset();
