#include "platform/board/dsp_ph2_model.h"

#include <cstddef>

namespace {

struct Ph2Model {
  bool on = false;
  bool silent = false;
  uint16_t grant = 0;
  uint16_t end = 0;
};
Ph2Model g_ph2;

uint16_t Word(const std::vector<std::vector<uint8_t>>& items, std::size_t i) {
  if (i >= items.size() || items[i].size() < 2) return 0;
  return static_cast<uint16_t>(items[i][0] << 8 | items[i][1]);
}

std::vector<uint8_t> Words(uint16_t a, uint16_t b) {
  return {static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a), static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b)};
}

}  // namespace

void board_DspPh2On(bool on) { g_ph2.on = on; }
void board_DspPh2GrantWord(uint16_t word) { g_ph2.grant = word; }
void board_DspPh2EndWord(uint16_t word) { g_ph2.end = word; }
void board_DspPh2Silent(bool on) { g_ph2.silent = on; }
void board_DspPh2Reset() { g_ph2 = Ph2Model{}; }

std::vector<DspPh2Answer> board_DspPh2Command(uint16_t opcode, const std::vector<std::vector<uint8_t>>& items) {
  std::vector<DspPh2Answer> out;
  if (!g_ph2.on || g_ph2.silent) return out;
  switch (opcode) {
    case 133: {
      // Bit 15 asks to drop old data when the MAC opens; the channel is below it.
      const uint16_t channel = Word(items, 0) & 0x7FFF;
      out.push_back({87, {static_cast<uint8_t>(channel >> 8), static_cast<uint8_t>(channel)}, 1});
      break;
    }
    case 134:
      out.push_back({88, {0, 0}, 1});
      break;
    case 137:
      out.push_back({90, Words(0, g_ph2.end), 1});
      break;
    case 138:
      if (items.size() == 2 && Word(items, 0) == 0) out.push_back({89, Words(0, g_ph2.grant), 1});
      break;
    default:
      break;
  }
  return out;
}
