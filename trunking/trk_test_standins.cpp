#include "trunking/trk_test_standins.h"

#include "platform/hal/hal.h"
#include "trunking/trk_config.h"

namespace {

TrkTestFake g_fake;

// The test channel's Phase 2 events take the actions of the link upcall's
// kinds 7 to 10 (the encryption key operations).
void Ph2(uint32_t kind, uint32_t data) {
  g_fake.ph2_calls++;
  g_fake.ph2_kind = kind;
  g_fake.ph2_data = data;
  trk_LinkUpcall(TRK_CONTEXT_PH2, kind, data);
}

}  // namespace

TrkTestFake* trk_TestFake() { return &g_fake; }
void trk_TestFakeReset() { g_fake = TrkTestFake{}; }

uint16_t trk_ChannelTableCount() {
  PLACEHOLDER("trk_ChannelTableCount");
  return g_fake.table_count;
}

void trk_ChannelTableReset(uint16_t how) {
  PLACEHOLDER("trk_ChannelTableReset");
  g_fake.table_resets++;
  g_fake.last_reset_how = how;
  if (how == 0) g_fake.table_count = 0;
}

TrunkedChannelEntry trk_GetChannelTableEntry(uint32_t index) {
  PLACEHOLDER("trk_GetChannelTableEntry");
  return index < TRK_CHANNEL_TABLE_MAX ? g_fake.entries[index] : TrunkedChannelEntry{};
}

void trk_Ph2TxDecision(uint32_t data) {
  Ph2(7, data);
}

void trk_Ph2TxOver(uint32_t data) {
  Ph2(8, data);
}

void trk_Ph2CryptoReceived(uint32_t data) {
  Ph2(9, data);
}

void trk_Ph2Status(uint32_t data) {
  Ph2(10, data);
}
