// What the P25 test-mode commands ask of the trunking layer that trunking
// does not offer yet: the configured WACN and System ID, and the Phase 2
// channel handlers that the test channel's link upcall passes events to.
// Stand-ins with their final names: answers the tests set, calls recorded
// (trk_TestFake).
//
// CP task only.
#pragma once

#include <cstdint>

// The traffic counters and the quality-parameter record's third word (the
// signal strength) are the quality module's (trunking/trk_quality.h).
#include "trunking/trk_quality.h"

// The trunked channel table: trunking/channel_table.h.
#include "trunking/channel_table.h"

// The configured WACN and System ID: trk_SystemIdGet / trk_SystemIdSet of
// the trunking configuration.
#include "trunking/trk_config.h"

// Phase 2 channel handlers: the link's transmit decision (upcall kind 7),
// transmission over (8), encryption parameters received (9) and status (10).
void trk_Ph2TxDecision(uint32_t data);
void trk_Ph2TxOver(uint32_t data);
void trk_Ph2CryptoReceived(uint32_t data);
void trk_Ph2Status(uint32_t data);

struct TrkTestFake {
  uint32_t ph2_calls;  // Phase 2 handler calls; the last kind (7..10) and datum
  uint32_t ph2_kind;
  uint32_t ph2_data;
};
TrkTestFake* trk_TestFake();
void trk_TestFakeReset();
