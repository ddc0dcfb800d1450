#include "platform/board/dsp_p25_tx_model.h"

#include <cstddef>

namespace {

struct TxModel {
  bool has_start = false;
  uint16_t start_result = 0;
  bool has_block = false;
  uint16_t block_result = 0;
  bool silent = false;
  bool zero_mi = false;
  uint32_t idle_ms = 20;
  uint64_t mi = 0;
  bool tx_audio = false;  // the host entered transmit audio (5) and has not left it (4)
  uint16_t duid = 0;      // of the last start
};
TxModel g_tx;
// Kept across board_DspP25TxReset: the air model watching the radio transmit.
void (*g_observer)(uint16_t, const std::vector<uint8_t>&) = nullptr;
void (*g_watcher)(uint16_t, const std::vector<uint8_t>&) = nullptr;
void (*g_conv_air)(uint16_t, const std::vector<uint8_t>&) = nullptr;
// Kept across board_DspP25TxReset: the simulator's choice.
bool g_air_time = false;
constexpr uint16_t kDuidLdu1 = 5;
constexpr uint16_t kDuidLdu2 = 10;
constexpr uint32_t kLduAirMs = 180;

uint16_t Get16(const std::vector<uint8_t>& b, std::size_t at) {
  return b.size() >= at + 2 ? static_cast<uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}

std::vector<uint8_t> Confirm(uint16_t result) {
  return {0, 0, static_cast<uint8_t>(result >> 8), static_cast<uint8_t>(result)};
}

void Stopped(std::vector<DspP25TxAnswer>& out, uint32_t delay, bool idle) { out.push_back({30, {0, 1}, delay, idle}); }

uint16_t Take(bool& has, uint16_t value) {
  if (!has) return 0;
  has = false;
  return value;
}

}  // namespace

void board_DspP25TxNextStartResult(uint16_t result) {
  g_tx.has_start = true;
  g_tx.start_result = result;
}
void board_DspP25TxNextBlockResult(uint16_t result) {
  g_tx.has_block = true;
  g_tx.block_result = result;
}
void board_DspP25TxSilent(bool on) { g_tx.silent = on; }
void board_DspP25TxIdleMs(uint32_t ms) { g_tx.idle_ms = ms; }
void board_DspP25TxZeroMi(bool on) { g_tx.zero_mi = on; }
void board_DspP25TxAirTime(bool on) { g_air_time = on; }

bool board_DspP25TxCancelsIdle(uint16_t opcode) { return opcode == 102 || opcode == 103 || opcode == 104; }

std::vector<DspP25TxAnswer> board_DspP25TxCommand(uint16_t opcode, const std::vector<uint8_t>& block) {
  std::vector<DspP25TxAnswer> out;
  if (g_observer != nullptr && (opcode == 102 || opcode == 103)) g_observer(opcode, block);
  if (g_watcher != nullptr && (opcode == 102 || opcode == 103)) g_watcher(opcode, block);
  if (g_conv_air != nullptr && (opcode == 102 || opcode == 103)) g_conv_air(opcode, block);
  const bool leaves_tx_audio = opcode == 4 && g_tx.tx_audio;
  if (opcode == 4 || opcode == 5) g_tx.tx_audio = opcode == 5;
  if (g_tx.silent) return out;
  switch (opcode) {
    case 4:
      if (leaves_tx_audio) out.push_back({22, {0, 1}, 1, false});
      break;
    case 102: {
      // Start request: handle, NAC, DUID, start mode, restart flag, ...
      const bool restart = Get16(block, 8) != 0;
      g_tx.duid = Get16(block, 4);
      out.push_back({26, {0, 1}, 1, false});
      if (!restart) out.push_back({27, {0, 1}, 2, false});
      const uint16_t result = Take(g_tx.has_start, g_tx.start_result);
      out.push_back({28, Confirm(result), 3, false});
      if (result != 11) Stopped(out, 3 + g_tx.idle_ms, true);
      break;
    }
    case 103: {
      const bool voice = g_tx.duid == kDuidLdu1 || g_tx.duid == kDuidLdu2;
      const uint32_t ms = g_air_time && voice ? kLduAirMs : 1;
      out.push_back({29, Confirm(Take(g_tx.has_block, g_tx.block_result)), ms, false});
      Stopped(out, ms + g_tx.idle_ms, true);
      break;
    }
    case 104:
      Stopped(out, 1, false);
      break;
    default:
      break;
  }
  return out;
}

std::vector<uint8_t> board_DspP25TxMi() {
  std::vector<uint8_t> mi(8, 0);
  if (g_tx.zero_mi) return mi;
  g_tx.mi++;
  for (std::size_t i = 0; i < 8; ++i) mi[i] = static_cast<uint8_t>(g_tx.mi >> (56 - 8 * i));
  return mi;
}

void board_DspP25TxReset() { g_tx = TxModel{}; }

void board_DspP25TxObserve(void (*observer)(uint16_t opcode, const std::vector<uint8_t>& block)) {
  g_observer = observer;
}

void board_DspP25TxWatch(void (*watcher)(uint16_t opcode, const std::vector<uint8_t>& block)) { g_watcher = watcher; }

void board_DspP25TxConvAirWatch(void (*watcher)(uint16_t opcode, const std::vector<uint8_t>& block)) {
  g_conv_air = watcher;
}
