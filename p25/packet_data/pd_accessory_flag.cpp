#include "p25/packet_data/pd_accessory_flag.h"

namespace {
uint8_t g_flag;
uint32_t g_clears;
}  // namespace

void p25_PacketDataAccessoryFlagSet(uint8_t flag) {
  const uint8_t v = flag != 0 ? 1 : 0;
  if (g_flag != 0 && v == 0) g_clears++;
  g_flag = v;
}
uint8_t p25_PacketDataAccessoryFlagGet() { return g_flag; }
uint32_t p25_PacketDataAccessoryFlagClears() { return g_clears; }
void p25_PacketDataAccessoryFlagTestReset() {
  g_flag = 0;
  g_clears = 0;
}
