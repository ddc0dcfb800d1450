#include "platform/board/dsp_p25_rx_model.h"

#include <cstddef>
#include <deque>

#include "platform/board/rf_fpga_model.h"

namespace {

constexpr uint32_t kAnswerMs = 1;
constexpr uint16_t kMsgNoSignal = 46;

struct Script {
  std::deque<DspP25RxFrame> frames;
  DspP25RxFrame current;
  uint32_t next_block = 0;
  bool have_current = false;
  bool mismatch = false;
  bool silent = false;
  bool start_waiting = false;  // a 99 came while the script was empty
  int64_t quiet_hz = -1;       // the receive frequency message 46 was sent for
  uint16_t waiting_handle = 0;
  void (*sink)(const DspP25RxAnswer&) = nullptr;
  bool has_result = false;
  uint16_t result = 0;
};
Script g_script;
// Kept across board_DspP25RxReset: the simulator's choice.
bool g_quiet_report = false;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

uint16_t Get16(const std::vector<uint8_t>& b, std::size_t at) {
  return b.size() >= at + 2 ? static_cast<uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}

// The knob's result when one is set, else the script's.
uint16_t TakeResult(uint16_t scripted) {
  if (!g_script.has_result) return scripted;
  g_script.has_result = false;
  return g_script.result;
}

bool StopsReceiver(uint16_t result) {
  return result != 0 && result != 3 && result != 5 && result != 12 && result != 13;
}

void AfterError(std::vector<DspP25RxAnswer>& out, uint16_t result) {
  if (!StopsReceiver(result)) return;
  g_script.have_current = false;
  out.push_back({25, {0, 0}, 2 * kAnswerMs});
}

// The next frame of the script becomes the current one; its start confirm.
void StartFrame(std::vector<DspP25RxAnswer>& out, uint16_t handle) {
  g_script.start_waiting = false;
  g_script.current = g_script.frames.front();
  g_script.frames.pop_front();
  g_script.have_current = true;
  g_script.next_block = 0;
  if (g_script.mismatch) {
    g_script.mismatch = false;
    handle = static_cast<uint16_t>(handle + 1);
  }
  const uint16_t result = TakeResult(g_script.current.start_result);
  std::vector<uint8_t> p;
  Put16(p, handle);
  Put16(p, result);
  Put16(p, g_script.current.frame_word);
  Put16(p, g_script.current.duid);
  out.push_back({23, p, kAnswerMs});
  AfterError(out, result);
}

}  // namespace

void board_DspP25RxScript(const std::vector<DspP25RxFrame>& frames) {
  g_script.frames.insert(g_script.frames.end(), frames.begin(), frames.end());
  if (!g_script.start_waiting || g_script.frames.empty() || g_script.silent || g_script.sink == nullptr) return;
  std::vector<DspP25RxAnswer> out;
  StartFrame(out, g_script.waiting_handle);
  for (const DspP25RxAnswer& a : out) g_script.sink(a);
}

uint32_t board_DspP25RxFramesLeft() { return static_cast<uint32_t>(g_script.frames.size()); }
void board_DspP25RxHandleMismatch() { g_script.mismatch = true; }

void board_DspP25RxSilent(bool on) { g_script.silent = on; }
void board_DspP25RxQuietReport(bool on) { g_quiet_report = on; }

void board_DspP25RxNextResult(uint16_t result) {
  g_script.has_result = true;
  g_script.result = result;
}

std::vector<DspP25RxAnswer> board_DspP25RxCommand(uint16_t opcode, const std::vector<uint8_t>& block) {
  std::vector<DspP25RxAnswer> out;
  if (g_script.silent) return out;
  switch (opcode) {
    case 99:
      g_script.have_current = false;
      if (g_script.frames.empty()) {  // a quiet channel
        g_script.start_waiting = true;
        g_script.waiting_handle = Get16(block, 0);
        // The signal detector's first verdict on a frequency without a
        // carrier: no signal (message 46), once per frequency tuned.
        int16_t level = 0;
        bool carrier = false;
        const bool air = board_RfFpgaAirAtRx(&level, &carrier) && carrier;
        const int64_t hz = board_RfFpgaRxFrequency();
        if (g_quiet_report && !air && hz != g_script.quiet_hz) {
          g_script.quiet_hz = hz;
          out.push_back({kMsgNoSignal, {0, 0}, kAnswerMs});
        }
        return out;
      }
      StartFrame(out, Get16(block, 0));
      break;
    case 100: {
      uint16_t result = 12;
      const uint8_t* bytes = nullptr;
      if (g_script.have_current && g_script.next_block < g_script.current.blocks.size()) {
        const DspP25RxBlock& b = g_script.current.blocks[g_script.next_block++];
        result = b.result;
        bytes = b.bytes;
      }
      result = TakeResult(result);
      std::vector<uint8_t> p;
      Put16(p, result);
      for (uint32_t i = 0; i < 18; ++i) p.push_back(bytes != nullptr ? bytes[i] : 0);
      out.push_back({24, p, kAnswerMs});
      AfterError(out, result);
      break;
    }
    case 101:
      g_script.have_current = false;
      g_script.start_waiting = false;
      out.push_back({25, {0, 0}, kAnswerMs});
      break;
    default:
      break;
  }
  return out;
}

void board_DspP25RxReset(void (*sink)(const DspP25RxAnswer& answer)) {
  g_script = Script{};
  g_script.sink = sink;
}
