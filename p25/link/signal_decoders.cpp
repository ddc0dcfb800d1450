#include "p25/link/signal_decoders.h"

#include <cstring>

#include "platform/hal/hal.h"

namespace {
P25DecodersFake g_fake;
}  // namespace

P25LcCallFields p25_DecodeLinkControl(const uint8_t* lc, uint32_t terminator) {
  PLACEHOLDER("p25_DecodeLinkControl");
  g_fake.lc_calls++;
  if (terminator != 0) g_fake.lc_terminator_calls++;
  std::memcpy(g_fake.last_lc, lc, sizeof g_fake.last_lc);
  return g_fake.lc_answer;
}

void p25_DecodeTsbk(uint16_t nac, const uint8_t* tsbk) {
  PLACEHOLDER("p25_DecodeTsbk");
  g_fake.tsbk_calls++;
  g_fake.last_tsbk_nac = nac;
  std::memcpy(g_fake.last_tsbk, tsbk, sizeof g_fake.last_tsbk);
}

void p25_MbtStart(const uint8_t*, uint32_t) {
  PLACEHOLDER("p25_MbtStart");
  g_fake.mbt_starts++;
}

bool p25_MbtAddBlock(uint16_t, const uint8_t*, uint16_t) {
  PLACEHOLDER("p25_MbtAddBlock");
  g_fake.mbt_blocks++;
  return g_fake.mbt_more;
}

void p25_HeldLcEventReset() {
  PLACEHOLDER("p25_HeldLcEventReset");
  g_fake.held_resets++;
}

P25DecodersFake* p25_DecodersFake() { return &g_fake; }
void p25_DecodersFakeReset() { g_fake = P25DecodersFake{}; }
