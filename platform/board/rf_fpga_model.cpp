#include "platform/board/rf_fpga_model.h"

#include <cstdarg>
#include <cstdio>

#include "platform/board/board.h"
#include "platform/board/dsp_model.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kCtrlModeBit = 1u << 5;
constexpr uint32_t kTxPermitted = 1u << 0;
constexpr uint32_t kTxRequest = 1u << 3;
constexpr uint32_t kTxApply = 1u << 8;
constexpr uint32_t kTxUpdates = 3u << 9;
constexpr uint32_t kRxEnable = 1u << 3;
constexpr uint32_t kRxApply = 1u << 8;
constexpr uint32_t kRxUpdate = 1u << 9;
constexpr uint32_t kRxAgcSoftware = 1u << 13;
constexpr uint32_t kRxAgcField = 0xFFu << 14;
constexpr uint32_t kDacReady = 1u << 31;
constexpr uint32_t kStatusLocked = 1u << 4;
constexpr uint32_t kStatusSettled = 1u << 5;
constexpr uint32_t kStatusRunning = 1u << 12;
constexpr uint32_t kPageReady = 42;
constexpr uint32_t kTicksPerCount = 12;  // 12.288 MHz ticks per 1.024 MHz count

enum TxNext : uint32_t { kTxNone, kTxRamped, kTxOnAir, kTxBackToRamped, kTxIdle };

struct Side {
  uint32_t state = 1;
  uint32_t flags = 0;  // locked, settled, running
  uint32_t page = 0;   // latched page
  int64_t freq = 0;
  KernEvent step{};
  KernEvent lock{};
  uint32_t next = kTxNone;
};

struct Model {
  uint32_t reg[RFM_REGS] = {};
  uint32_t pages[RFM_PAGE_WORDS] = {};
  Side rx, tx;
  bool mode_bit = true;
  uint32_t dac_busy = 0;
  uint8_t agc = 0;
  uint32_t lock_delay_us = 100;
  bool force_unlock = false;
  int64_t rx_settled_reads = -1;
  bool tx_unsettled =
      false;  // the transmitter never reports settled  // reads of register 5 left before bit 4 clears; -1 never
  bool ramp6 = false;
  bool hold_busy = false;
  int64_t status_read[2] = {-1, -1};  // forced reads of registers 2 and 5; -1 none
  int32_t osc_error = 0;
  uint32_t if_hz = 45'100'000;
  uint32_t prescaler = 8;
  uint32_t dac_value[4] = {};
  bool dac_wide[4] = {};
  uint32_t dac_commands = 0;
  uint32_t update_strobes = 0;
  std::vector<RfFpgaAccess> trace;
  std::vector<std::string> violations;
  struct Air {
    int64_t hz;
    int16_t level;
    bool carrier;
  };
  std::vector<Air> air;
};

Model g_m;

__attribute__((format(printf, 1, 2))) void Violation(const char* fmt, ...) {
  char text[160];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  g_m.violations.emplace_back(text);
}

// A hardware timer of page 0 in counts, rounded up.
KernCounts TimerCounts(uint32_t id) {
  const uint32_t word = g_m.pages[id % 100];
  const uint32_t ticks = id < 200 ? (word & 0xFFFF) : (word >> 16);
  return (ticks + kTicksPerCount - 1) / kTicksPerCount;
}

void RaiseRx() {
  g_m.reg[6] = 1;
  if (g_m.reg[9] != 0) kern_IrqRaise(RFM_VECTOR);
}

void RaiseTx() {
  g_m.reg[3] |= 1;
  if (g_m.reg[8] != 0) kern_IrqRaise(RFM_VECTOR);
}

void RxStep(uint32_t state) {
  g_m.rx.state = state;
  RaiseRx();
}

RfFpgaTxAirFn g_tx_air_observer = nullptr;
RfFpgaRxLockFn g_rx_tuned_observer = nullptr;

void TxStep(uint32_t state) {
  const bool was_on_air = g_m.tx.state == 2;
  g_m.tx.state = state;
  if (g_tx_air_observer != nullptr && was_on_air != (state == 2)) g_tx_air_observer(state == 2, g_m.tx.freq);
  RaiseTx();
}

// ---- Synthesizer ----------------------------------------------------------------------

int64_t Decode(uint32_t page, bool tx) {
  const uint32_t* w = &g_m.pages[16 * page];
  static const uint32_t kAddress[7] = {7, 13, 11, 9, 5, 3, 0};
  for (uint32_t i = 0; i < 7; i++) {
    const uint32_t mask = i == 6 ? 1u : 0xFu;
    if ((w[i] & mask) != kAddress[i] || (w[i] >> 24) != 0) Violation("page %u word %u: bad register word", page, i);
  }
  if (w[3] != 0x20C549) Violation("page %u word 3 is 0x%06X", page, w[3]);
  if (w[4] != 0x83C285) Violation("page %u word 4 is 0x%06X", page, w[4]);
  const uint64_t r = (w[5] >> 16) & 0x3F;
  const uint64_t mod = ((w[2] >> 14) & 0x3FF) << 12 | ((w[5] >> 4) & 0xFFF);
  const uint64_t frac = ((w[2] >> 4) & 0x3FF) << 12 | ((w[6] >> 1) & 0xFFF);
  const uint32_t low_bits = g_m.prescaler == 16 ? 4 : 3;
  const uint64_t n_int = ((w[6] >> 13) & ((1u << low_bits) - 1)) | (((w[6] >> 17) & 0x7F) << low_bits);
  if (r == 0 || mod == 0) {
    Violation("page %u: R %u or MOD 0", page, static_cast<uint32_t>(r));
    return 0;
  }
  if (frac >= mod) Violation("page %u: FRAC %u not below MOD", page, static_cast<uint32_t>(frac));
  const uint64_t d = static_cast<uint64_t>(static_cast<int64_t>(RFM_OSC_HZ) + g_m.osc_error);
  const unsigned __int128 num = static_cast<unsigned __int128>(n_int * mod + frac) * w[10] * d;
  const unsigned __int128 den = (static_cast<unsigned __int128>(r) * mod) << 28;
  const int64_t f = static_cast<int64_t>((num + den / 2) / den);
  if (tx) return f;
  const bool high_side = (w[14] >> 17) & 1;
  return high_side ? f - g_m.if_hz : f + g_m.if_hz;
}

// Latches the active slot's page of one side; false when there is none.
bool Latch(bool tx) {
  const uint32_t dir = g_m.pages[tx ? 1 : 0];
  const uint32_t slot = (g_m.reg[tx ? 1 : 4] >> 4) & 7;
  const uint32_t page = (dir >> (4 * slot)) & 0xF;
  if (page == 0) {
    Violation("apply strobe of side %u: slot %u has no page", tx ? 1 : 0, slot);
    return false;
  }
  const uint32_t w15 = g_m.pages[16 * page + 15];
  if ((w15 >> 24) != kPageReady) Violation("page %u latched with command %u", page, w15 >> 24);
  if (((w15 >> 22) & 3) != (tx ? 2u : 1u)) Violation("page %u latched with direction %u", page, (w15 >> 22) & 3);
  Side& s = tx ? g_m.tx : g_m.rx;
  s.page = page;
  s.freq = Decode(page, tx);
  return true;
}

// ---- Walks ---------------------------------------------------------------------------

RfFpgaRxLockFn g_rx_lock_observer = nullptr;

void RxLocked(KernEvent*, uintptr_t) {
  if (g_m.rx.state != 2 || g_m.force_unlock) return;
  g_m.rx.flags |= kStatusLocked;
  if (g_rx_lock_observer != nullptr) g_rx_lock_observer(g_m.rx.freq);
  int16_t level = 0;
  bool carrier = false;
  if (board_RfFpgaAirAtRx(&level, &carrier)) board_DspSignalHeard(level);
}

void RxReady(KernEvent*, uintptr_t) {
  g_m.rx.flags |= kStatusRunning;
  RxStep(2);
  kern_EventSchedule(&g_m.rx.lock, kern_Now() + (uint64_t{g_m.lock_delay_us} * 1024 + 999) / 1000, &RxLocked, 0, true);
}

void RxWalk() {
  kern_EventCancel(&g_m.rx.step);
  kern_EventCancel(&g_m.rx.lock);
  g_m.rx.flags = 0;
  RxStep(3);
  kern_EventSchedule(&g_m.rx.step, kern_Now() + TimerCounts(104), &RxReady, 0, true);
}

void RxStop() {
  kern_EventCancel(&g_m.rx.step);
  kern_EventCancel(&g_m.rx.lock);
  g_m.rx.flags = 0;
  RxStep(1);
}

void TxSchedule(uint32_t next, KernCounts after);

void TxEvent(KernEvent*, uintptr_t) {
  const uint32_t next = g_m.tx.next;
  g_m.tx.next = kTxNone;
  const bool permitted = (g_m.reg[1] & kTxPermitted) != 0;
  switch (next) {
    case kTxRamped:
    case kTxBackToRamped:
      g_m.tx.flags = kStatusLocked | kStatusSettled | kStatusRunning;
      if (g_m.tx_unsettled) g_m.tx.flags &= ~kStatusSettled;
      if (g_m.force_unlock) g_m.tx.flags &= ~kStatusLocked;
      TxStep(g_m.ramp6 ? 6 : 3);
      // Ramped again after a lost permission goes back on air once it returns.
      if (permitted) TxSchedule(kTxOnAir, TimerCounts(205));
      break;
    case kTxOnAir:
      if (permitted && (g_m.reg[1] & kTxRequest) != 0) TxStep(2);
      break;
    case kTxIdle:
      if (g_m.hold_busy) break;
      g_m.tx.flags = 0;
      TxStep(1);
      break;
    default:
      break;
  }
}

void TxSchedule(uint32_t next, KernCounts after) {
  kern_EventCancel(&g_m.tx.step);
  g_m.tx.next = next;
  kern_EventSchedule(&g_m.tx.step, kern_Now() + after, &TxEvent, 0, true);
}

void TxControlWritten(uint32_t before, uint32_t after) {
  const bool req_rise = (after & kTxRequest) && !(before & kTxRequest);
  const bool req_fall = !(after & kTxRequest) && (before & kTxRequest);
  const bool perm_rise = (after & kTxPermitted) && !(before & kTxPermitted);
  const bool perm_fall = !(after & kTxPermitted) && (before & kTxPermitted);
  if (req_rise && g_m.tx.page != 0) {
    TxSchedule(kTxRamped, TimerCounts(204) + TimerCounts(206) + TimerCounts(207) + TimerCounts(208));
  } else if (req_fall && g_m.tx.state != 1) {
    TxStep(4);
    TxSchedule(kTxIdle, TimerCounts(211));
  } else if ((after & kTxRequest) != 0) {
    const bool ramped = g_m.tx.state == 3 || g_m.tx.state == 6;
    if (perm_rise && ramped) TxSchedule(kTxOnAir, TimerCounts(205));
    if (perm_fall && g_m.tx.state == 2) {
      TxStep(4);
      TxSchedule(kTxBackToRamped, TimerCounts(210));
    }
  }
}

// ---- Registers -------------------------------------------------------------------------

void DacWrite(uint32_t v) {
  g_m.dac_commands++;
  if (g_m.dac_busy != 0) Violation("DAC command 0x%08X while busy (%u)", v, g_m.dac_busy);
  const bool narrow = (v >> 16) & 1;
  const bool wide = (v >> 17) & 1;
  if (((v >> 12) & 3) != 1 || narrow == wide || (v >> 18) != 0 || (v & 3) != 0) {
    Violation("malformed DAC command 0x%08X", v);
    return;
  }
  const uint32_t ch = (v >> 14) & 3;
  g_m.dac_value[ch] = wide ? (v >> 2) & 0x3FF : (v >> 4) & 0xFF;
  g_m.dac_wide[ch] = wide;
  if (!wide && ((v >> 2) & 3) != 0) Violation("8-bit DAC command 0x%08X with bits 2-3 set", v);
}

uint32_t RegRead(uint32_t n) {
  uint32_t v = g_m.reg[n];
  switch (n) {
    case 0:
      if (!g_m.mode_bit) v &= ~kCtrlModeBit;
      break;
    case 2:
      v = g_m.status_read[0] >= 0 ? static_cast<uint32_t>(g_m.status_read[0]) : g_m.tx.state | g_m.tx.flags;
      break;
    case 3:
      g_m.reg[3] = 0;
      break;
    case 4:
      if ((v & kRxAgcSoftware) == 0) v = (v & ~kRxAgcField) | uint32_t{g_m.agc} << 14;
      break;
    case 5:
      v = g_m.rx.state | g_m.rx.flags;
      if (g_m.rx_settled_reads == 0) v &= ~kStatusLocked;
      if (g_m.rx_settled_reads > 0) g_m.rx_settled_reads--;
      if (g_m.status_read[1] >= 0) v = static_cast<uint32_t>(g_m.status_read[1]);
      break;
    case 6:
      g_m.reg[6] = 0;
      break;
    case 7:
      v = kDacReady;
      if (g_m.dac_busy != 0) {
        v = 0;
        if (g_m.dac_busy != UINT32_MAX) g_m.dac_busy--;
      }
      break;
    case 10:
      v = 0;
      break;
    default:
      break;
  }
  return v;
}

void RegWrite(uint32_t n, uint32_t v) {
  const uint32_t before = g_m.reg[n];
  switch (n) {
    case 0:
      g_m.reg[0] = g_m.mode_bit ? v : v & ~kCtrlModeBit;
      break;
    case 1: {
      g_m.reg[1] = v & ~(kTxApply | kTxUpdates);
      if ((v & kTxUpdates) != 0 && (g_m.tx.state == 2)) g_m.update_strobes++;
      if ((v & kTxApply) != 0 && Latch(true) && (before & kTxRequest) != 0 && (v & kTxRequest) != 0) {
        RaiseTx();  // re-report the state
      }
      TxControlWritten(before, g_m.reg[1]);
      break;
    }
    case 4: {
      g_m.reg[4] = v & ~(kRxApply | kRxUpdate);
      if ((v & kRxUpdate) != 0 && (g_m.rx.state == 2 || g_m.rx.state == 5)) g_m.update_strobes++;
      const bool enabled = (v & kRxEnable) != 0;
      const bool latched = (v & kRxApply) != 0 && Latch(false);
      if (latched && g_rx_tuned_observer != nullptr) g_rx_tuned_observer(g_m.rx.freq);
      if (latched && enabled && (before & kRxEnable) != 0) {
        RxWalk();
      } else if (enabled && (before & kRxEnable) == 0 && g_m.rx.page != 0) {
        RxWalk();
      } else if (!enabled && (before & kRxEnable) != 0) {
        RxStop();
      }
      break;
    }
    case 2:
    case 3:
    case 5:
    case 6:
    case 10:
      Violation("write 0x%08X to read-only register %u", v, n);
      break;
    case 7:
      DacWrite(v);
      break;
    default:
      g_m.reg[n] = v;
      break;
  }
}

class RegsModel final : public HalRegModel {
 public:
  uint32_t Read(uint32_t addr, unsigned width) override {
    if (width != 32) hal_Panic("RF FPGA: %u-bit read at 0x%08X", width, addr);
    const uint32_t n = (addr - RFM_REG_BASE) / 4;
    const uint32_t v = RegRead(n);
    if (board_ModelLogsKept()) g_m.trace.push_back({false, n, v});
    return v;
  }
  void Write(uint32_t addr, uint32_t value, unsigned width) override {
    if (width != 32) hal_Panic("RF FPGA: %u-bit write at 0x%08X", width, addr);
    const uint32_t n = (addr - RFM_REG_BASE) / 4;
    if (board_ModelLogsKept()) g_m.trace.push_back({true, n, value});
    RegWrite(n, value);
  }
};

class PagesModel final : public HalRegModel {
 public:
  uint32_t Read(uint32_t addr, unsigned width) override {
    if (width != 32) hal_Panic("RF FPGA pages: %u-bit read at 0x%08X", width, addr);
    return g_m.pages[(addr - RFM_PAGE_BASE) / 4];
  }
  void Write(uint32_t addr, uint32_t value, unsigned width) override {
    if (width != 32) hal_Panic("RF FPGA pages: %u-bit write at 0x%08X", width, addr);
    g_m.pages[(addr - RFM_PAGE_BASE) / 4] = value;
  }
};

RegsModel g_regs;
PagesModel g_pages;

}  // namespace

void board_RfFpgaReset() {
  kern_EventCancel(&g_m.rx.step);
  kern_EventCancel(&g_m.rx.lock);
  kern_EventCancel(&g_m.tx.step);
  g_m = Model{};
}

void board_RfFpgaPowerUp() {
  // kern_Init has forgotten every event: start from a fresh model.
  g_m = Model{};
  hal_RegMap(RFM_REG_BASE, 4 * RFM_REGS, &g_regs);
  hal_RegMap(RFM_PAGE_BASE, 4 * RFM_PAGE_WORDS, &g_pages);
}

void board_RfFpgaSetModeBit(bool present) {
  g_m.mode_bit = present;
  if (!present) g_m.reg[0] &= ~kCtrlModeBit;
}
void board_RfFpgaSetDacBusyReads(uint32_t n) { g_m.dac_busy = n; }
void board_RfFpgaSetAgcCode(uint8_t code) { g_m.agc = code; }
void board_RfFpgaSetRxSettledReads(int64_t n) { g_m.rx_settled_reads = n; }
void board_RfFpgaSetTxUnsettled(bool on) { g_m.tx_unsettled = on; }
void board_RfFpgaSetLockDelayUs(uint32_t us) { g_m.lock_delay_us = us; }
void board_RfFpgaSetForceUnlock(bool on) { g_m.force_unlock = on; }
void board_RfFpgaForceStatusRead(uint32_t reg, int64_t value) {
  if (reg == 2) g_m.status_read[0] = value;
  if (reg == 5) g_m.status_read[1] = value;
}
void board_RfFpgaSetTxRampState6(bool on) { g_m.ramp6 = on; }
void board_RfFpgaSetTxHoldBusy(bool on) {
  g_m.hold_busy = on;
  if (on && g_m.tx.state == 1) {
    TxStep(4);
  } else if (!on && g_m.tx.state != 1 && (g_m.reg[1] & kTxRequest) == 0) {
    g_m.tx.flags = 0;
    TxStep(1);
  }
}
void board_RfFpgaSetOscErrorHz(int32_t hz) { g_m.osc_error = hz; }
void board_RfFpgaSetIfHz(uint32_t hz) { g_m.if_hz = hz; }
void board_RfFpgaSetPrescaler(uint32_t m) { g_m.prescaler = m; }

const std::vector<RfFpgaAccess>& board_RfFpgaTrace() { return g_m.trace; }
void board_RfFpgaClearTrace() { g_m.trace.clear(); }
const std::vector<std::string>& board_RfFpgaViolations() { return g_m.violations; }
void board_RfFpgaClearViolations() { g_m.violations.clear(); }
uint32_t board_RfFpgaReg(uint32_t n) { return n < RFM_REGS ? g_m.reg[n] : 0; }
uint32_t board_RfFpgaPageWord(uint32_t page, uint32_t word) {
  return page < 16 && word < 16 ? g_m.pages[16 * page + word] : 0;
}
uint32_t board_RfFpgaDacValue(uint32_t channel) { return g_m.dac_value[channel & 3]; }
bool board_RfFpgaDacWide(uint32_t channel) { return g_m.dac_wide[channel & 3]; }
uint32_t board_RfFpgaDacCommands() { return g_m.dac_commands; }
uint32_t board_RfFpgaUpdateStrobes() { return g_m.update_strobes; }
uint32_t board_RfFpgaRxState() { return g_m.rx.state; }
uint32_t board_RfFpgaTxState() { return g_m.tx.state; }
int64_t board_RfFpgaRxFrequency() { return g_m.rx.freq; }
void board_RfFpgaObserveRxLock(RfFpgaRxLockFn fn) { g_rx_lock_observer = fn; }
void board_RfFpgaObserveRxTuned(RfFpgaRxLockFn fn) { g_rx_tuned_observer = fn; }
void board_RfFpgaObserveTxAir(RfFpgaTxAirFn fn) { g_tx_air_observer = fn; }

void board_RfFpgaSetAirAt(int64_t rx_hz, int16_t level, bool carrier) {
  for (Model::Air& a : g_m.air) {
    if (a.hz == rx_hz) {
      a = {rx_hz, level, carrier};
      return;
    }
  }
  g_m.air.push_back({rx_hz, level, carrier});
}
void board_RfFpgaClearAir() { g_m.air.clear(); }
bool board_RfFpgaAirAtRx(int16_t* level, bool* carrier) {
  // The frequency is decoded from the synthesizer words: within 50 Hz is the
  // same channel.
  const int64_t hz = g_m.rx.freq;
  for (const Model::Air& a : g_m.air) {
    if (a.hz - hz <= 50 && hz - a.hz <= 50) {
      *level = a.level;
      *carrier = a.carrier;
      return true;
    }
  }
  return false;
}
int64_t board_RfFpgaTxFrequency() { return g_m.tx.freq; }
uint32_t board_RfFpgaRxPage() { return g_m.rx.page; }
uint32_t board_RfFpgaTxPage() { return g_m.tx.page; }
