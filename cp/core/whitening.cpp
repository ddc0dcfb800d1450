#include "cp/core/whitening.h"

#include <array>

namespace {

constexpr std::array<uint16_t, CP_WHITEN_LENGTH> MakeSequence() {
  std::array<uint16_t, CP_WHITEN_LENGTH> t{};
  uint16_t s = 0xACE1;
  for (uint32_t k = 0; k < CP_WHITEN_LENGTH; ++k) {
    for (int b = 0; b < 16; ++b) s = (s & 1) != 0 ? static_cast<uint16_t>(s >> 1 ^ 0xB400) : s >> 1;
    t[k] = s;
  }
  return t;
}
constexpr std::array<uint16_t, CP_WHITEN_LENGTH> kSequence = MakeSequence();
static_assert(kSequence[0] == 0xEB62 && kSequence[CP_WHITEN_LENGTH - 1] == 0x5C7D);

uint16_t g_tx_position = 0;
uint16_t g_rx_position = 0;

uint16_t Apply(uint16_t value, uint16_t& position) {
  const uint16_t out = value ^ kSequence[position];
  position = position + 1u == CP_WHITEN_LENGTH ? 0 : static_cast<uint16_t>(position + 1);
  return out;
}

}  // namespace

const uint16_t* cp_WhitenSequence() { return kSequence.data(); }

uint16_t cp_WhitenTx(uint16_t value) { return Apply(value, g_tx_position); }
uint16_t cp_WhitenRx(uint16_t value) { return Apply(value, g_rx_position); }
void cp_WhitenTxReset() { g_tx_position = 0; }
void cp_WhitenRxReset() { g_rx_position = 0; }
