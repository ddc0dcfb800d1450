#include "radio_hw/iotxrx_regs.h"

#include "core/fatal.h"
#include "core/time_base.h"
#include "drivers/board_identity.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/iotxrx_regs_test_hooks.h"

namespace {

/// Analog output table ///

enum AnalogKind : uint8_t { kDac, kUnsupported, kAgcHold, kAgcField };

struct AnalogRow {
  uint16_t largest;
  AnalogKind kind;
  uint8_t channel;
  uint8_t wide;       // 10-bit DAC command
  uint8_t wide_only;  // only on boards with the wide analog outputs
};

constexpr AnalogRow kAnalog[IOTXRX_ANALOG_TYPES] = {
    {255, kDac, 2, 0, 0},           // 0
    {255, kDac, 3, 1, 0},           // 1
    {255, kDac, 3, 0, 0},           // 2
    {1023, kUnsupported, 0, 0, 0},  // 3
    {255, kDac, 1, 0, 0},           // 4
    {255, kAgcHold, 0, 0, 0},       // 5: receive-control bit 13
    {255, kAgcField, 0, 0, 0},      // 6: receive-control bits 14-21
    {1023, kDac, 0, 1, 0},          // 7
    {255, kUnsupported, 0, 0, 0},   // 8
    {1023, kDac, 2, 1, 1},          // 9
    {1023, kDac, 1, 1, 1},          // 10
};

constexpr uint32_t kAgcHoldBit = 13;
constexpr uint32_t kAgcShift = 14;
constexpr uint32_t kWideOutputKind = 2;
constexpr uint32_t kDacReady = 1u << 31;
constexpr uint32_t kSlotShift = 4;  // active slot: bits 4-6 of receive or transmit control
constexpr uint32_t kSlotWidth = 3;

struct State {
  uint32_t analog[IOTXRX_ANALOG_TYPES];
  uint16_t in_use;  // bit p: page p
  uint32_t shadow[IOTXRX_PAGES][IOTXRX_PAGE_WORDS];
  uint32_t active_slot[2];
  bool dac_mutex_ready;
  KernMutex dac_mutex;
};

State g_s;

uint32_t RegAddr(uint32_t reg) { return IOTXRX_REG_ADDR + 4 * (reg % 256); }

uint32_t Mask(uint32_t width) { return static_cast<uint32_t>((uint64_t{1} << width) - 1); }

void CheckField(uint32_t width, uint32_t shift) {
  if (width > 32 || shift > 31) SYS_FATAL(width, shift);
}

// Rounded to the nearest, an exact half down.
uint32_t Scale(uint32_t x, uint32_t mul, uint32_t div) {
  const uint64_t n = uint64_t{x} * mul;
  return static_cast<uint32_t>((2 * n + div - 1) / (2 * uint64_t{div}));
}

void PageHwWrite(uint32_t page, uint32_t word, uint32_t value) {
  g_s.shadow[page][word] = value;
  hal_Write32(IOTXRX_PAGE_ADDR + 4 * (IOTXRX_PAGE_WORDS * page + word), value);
}

bool PageUsable(uint32_t page) { return page < IOTXRX_PAGES && (g_s.in_use & (1u << page)) != 0; }

void CheckSlot(uint32_t side, uint32_t slot) {
  if (side > IOTXRX_SIDE_TX || slot > 7) SYS_FATAL(side, slot);
}

uint32_t TimerRow(uint32_t id) {
  for (uint32_t i = 0; i < IOTXRX_HWT_ROWS; i++) {
    if (g_IotxrxHwTimers[i].id == id) return i;
  }
  return IOTXRX_HWT_ROWS;
}

bool TimerIdValid(uint32_t id) { return (id >= 104 && id <= 112) || (id >= 204 && id <= 212); }

}  // namespace

const char* const IOTXRX_HWT_GROUP = "TXRX_HARDWARE_TIMER";

const IotxrxHwTimer g_IotxrxHwTimers[IOTXRX_HWT_ROWS] = {
    {104, "FAST_SETTLE_TIMER", 4000, 5333},       {105, "SLOW_SETTLE_TIMER", 4000, 5333},
    {204, "TX_ENABLE_ASSERT_DELAY", 500, 4000},   {205, "TX_INHIBIT_CLEAR_DELAY", 4000, 5333},
    {206, "GATE_BIAS_SETTLE_DELAY", 12, 5333},    {207, "TX_RAMP_UP_START_DELAY", 0, 5333},
    {208, "TX_RAMP_UP_BOOST_DELAY", 0, 5333},     {209, "TX_RAMP_DOWN_BOOST_DELAY", 0, 5333},
    {210, "TX_INHIBIT_ASSERT_DELAY", 1000, 5333}, {211, "TX_ENABLE_CLEAR_DELAY", 200, 5333},
};

/// Register fields ///

void iotxrx_FieldWrite(uint32_t reg, uint32_t width, uint32_t shift, uint32_t value) {
  CheckField(width, shift);
  // Width 32 needs the 64-bit shift: a 32-bit 1 << 32 gives no mask at all.
  const uint32_t mask = Mask(width) << shift;
  const uint32_t level = kern_InterruptDisable();
  const uint32_t old = hal_Read32(RegAddr(reg));
  hal_Write32(RegAddr(reg), (old & ~mask) | ((value << shift) & mask));
  kern_InterruptRestore(level);
}

uint32_t iotxrx_FieldRead(uint32_t reg, uint32_t width, uint32_t shift) {
  CheckField(width, shift);
  return (hal_Read32(RegAddr(reg)) >> shift) & Mask(width);
}

/// Serial DAC and analog outputs ///

void iotxrx_DacCommand(uint32_t channel, uint32_t wide, uint32_t value) {
  uint32_t word = 1u << 12 | (channel & 3) << 14;
  word |= wide != 0 ? (value & 0x3FF) << 2 | 1u << 17 : (value & 0xFF) << 4 | 1u << 16;
  if (!g_s.dac_mutex_ready) {
    kern_MutexInit(&g_s.dac_mutex);
    g_s.dac_mutex_ready = true;
  }
  kern_MutexLock(&g_s.dac_mutex);
  const uint64_t start = sys_TimerTicksNow();
  const uint64_t limit = sys_UsToCounts(IOTXRX_DAC_WAIT_US);
  while ((hal_Read32(RegAddr(IOTXRX_REG_DAC)) & kDacReady) == 0) {
    if (sys_TimerTicksNow() - start > limit) SYS_FATAL(channel, word);
    hal_CpuRelax();
  }
  hal_Write32(RegAddr(IOTXRX_REG_DAC), word);
  kern_MutexUnlock(&g_s.dac_mutex);
}

uint32_t iotxrx_SetAnalog(uint32_t type, uint32_t value) {
  if (type >= IOTXRX_ANALOG_TYPES) return IOTXRX_ANALOG_UNSUPPORTED;
  const AnalogRow& row = kAnalog[type];
  if (value > row.largest) return IOTXRX_ANALOG_TOO_LARGE;
  if (row.kind == kUnsupported) return IOTXRX_ANALOG_UNSUPPORTED;
  if (row.wide_only != 0 && io_BoardCheck() != kWideOutputKind) return IOTXRX_ANALOG_UNSUPPORTED;
  switch (row.kind) {
    case kDac:
      iotxrx_DacCommand(row.channel, row.wide, value);
      break;
    case kAgcHold:
      iotxrx_FieldWrite(IOTXRX_REG_RX_CONTROL, 1, kAgcHoldBit, value != 0 ? 1 : 0);
      break;
    case kAgcField:
      iotxrx_FieldWrite(IOTXRX_REG_RX_CONTROL, 8, kAgcShift, value);
      break;
    default:
      break;
  }
  g_s.analog[type] = value;
  return IOTXRX_ANALOG_OK;
}

uint32_t iotxrx_GetAnalog(uint32_t type) {
  if (type >= IOTXRX_ANALOG_TYPES) SYS_FATAL(type, IOTXRX_ANALOG_TYPES);
  if (kAnalog[type].kind == kAgcField) return iotxrx_FieldRead(IOTXRX_REG_RX_CONTROL, 8, kAgcShift);
  return g_s.analog[type];
}

uint32_t iotxrx_AnalogValueOf(uint32_t type, uint32_t mv) {
  if (type >= IOTXRX_ANALOG_TYPES) return mv;
  return Scale(mv, kAnalog[type].largest, IOTXRX_ANALOG_FULL_MV);
}

uint32_t iotxrx_AnalogMvOf(uint32_t type, uint32_t value) {
  if (type >= IOTXRX_ANALOG_TYPES) return 0;
  return Scale(value, IOTXRX_ANALOG_FULL_MV, kAnalog[type].largest);
}

uint32_t iotxrx_SetAnalogMv(uint32_t type, uint32_t mv) {
  return iotxrx_SetAnalog(type, iotxrx_AnalogValueOf(type, mv));
}

uint32_t iotxrx_GetAnalogMv(uint32_t type) {
  if (type >= IOTXRX_ANALOG_TYPES) return 0;
  return iotxrx_AnalogMvOf(type, iotxrx_GetAnalog(type));
}

/// Profile pages ///

void iotxrx_PagesReset() {
  g_s.in_use = 1;
  for (auto& page : g_s.shadow) {
    for (uint32_t& w : page) w = 0;
  }
}

void iotxrx_PagesClear() { g_s.in_use = 0; }

uint32_t iotxrx_PageAlloc() {
  for (uint32_t p = 1; p < IOTXRX_PAGES; p++) {
    if ((g_s.in_use & (1u << p)) == 0) {
      g_s.in_use = static_cast<uint16_t>(g_s.in_use | 1u << p);
      return p;
    }
  }
  return IOTXRX_PAGE_NONE;
}

void iotxrx_PageFree(uint32_t page) {
  if (page >= 1 && page < IOTXRX_PAGES) g_s.in_use = static_cast<uint16_t>(g_s.in_use & ~(1u << page));
}

bool iotxrx_PageWrite(uint32_t page, uint32_t word, uint32_t value) {
  if (page == 0 || !PageUsable(page) || word >= IOTXRX_PAGE_WORDS) return false;
  PageHwWrite(page, word, value);
  return true;
}

void iotxrx_Page0Write(uint32_t word, uint32_t value) {
  if (word >= IOTXRX_PAGE_WORDS) SYS_FATAL(word, 0);
  PageHwWrite(0, word, value);
}

bool iotxrx_PageFieldRead(uint32_t page, uint32_t word, uint32_t width, uint32_t shift, uint32_t* out) {
  if (page != 0 && !PageUsable(page)) return false;
  if (word >= IOTXRX_PAGE_WORDS || width + shift > 32) return false;
  *out = width == 0 ? 0 : (g_s.shadow[page][word] >> shift) & Mask(width);
  return true;
}

bool iotxrx_PageFieldWrite(uint32_t page, uint32_t word, uint32_t width, uint32_t shift, uint32_t value) {
  if (page != 0 && !PageUsable(page)) return false;
  if (word >= IOTXRX_PAGE_WORDS || width + shift > 32 || shift > 31) return false;
  const uint32_t mask = Mask(width) << shift;
  PageHwWrite(page, word, (g_s.shadow[page][word] & ~mask) | ((value << shift) & mask));
  return true;
}

bool iotxrx_ImageFieldWrite(uint32_t page, uint32_t word, uint32_t width, uint32_t shift, uint32_t value,
                            uint32_t* image) {
  if (page != IOTXRX_IMAGE_PAGE || word >= IOTXRX_PAGE_WORDS || width + shift > 32 || shift > 31) return false;
  const uint32_t mask = Mask(width) << shift;
  image[word] = (image[word] & ~mask) | ((value << shift) & mask);
  return true;
}

uint32_t iotxrx_PageShadow(uint32_t page, uint32_t word) {
  if (page >= IOTXRX_PAGES || word >= IOTXRX_PAGE_WORDS) SYS_FATAL(page, word);
  return g_s.shadow[page][word];
}

/// Slots ///

bool iotxrx_SlotAlloc(uint32_t side, uint32_t slot) {
  CheckSlot(side, slot);
  uint32_t field = 0;
  if (!iotxrx_PageFieldRead(0, side, 4, 4 * slot, &field) || field != 0) return false;
  const uint32_t page = iotxrx_PageAlloc();
  if (page == IOTXRX_PAGE_NONE) return false;
  bool ok = iotxrx_PageFieldWrite(0, side, 4, 4 * slot, page);
  ok = ok && iotxrx_PageFieldWrite(page, 15, 2, 22, side == IOTXRX_SIDE_RX ? 1 : 2);
  ok = ok && iotxrx_PageFieldWrite(page, 15, 8, 24, IOTXRX_PAGE_LOADING);
  if (!ok) {
    iotxrx_PageFree(page);
    (void)iotxrx_PageFieldWrite(0, side, 4, 4 * slot, 0);
    return false;
  }
  g_s.active_slot[side] = 0;
  return true;
}

void iotxrx_SlotFree(uint32_t side, uint32_t slot) {
  CheckSlot(side, slot);
  uint32_t page = 0;
  if (iotxrx_PageFieldRead(0, side, 4, 4 * slot, &page)) iotxrx_PageFree(page);
  (void)iotxrx_PageFieldWrite(0, side, 4, 4 * slot, 0);
}

bool iotxrx_SlotLoad(uint32_t side, const uint32_t* image) {
  CheckSlot(side, 0);
  const uint32_t idle = g_s.active_slot[side] ^ 1;
  uint32_t page = 0;
  if (!iotxrx_PageFieldRead(0, side, 4, 4 * idle, &page) || page == 0) return false;
  if (!iotxrx_PageFieldWrite(page, 15, 8, 24, IOTXRX_PAGE_LOADING)) return false;
  for (uint32_t w = 0; w < IOTXRX_PAGE_WORDS; w++) {
    if (!iotxrx_PageWrite(page, w, image[w])) return false;
  }
  // The transmitter image already carries the ready command in word 15.
  if (side == IOTXRX_SIDE_RX && !iotxrx_PageFieldWrite(page, 15, 8, 24, IOTXRX_PAGE_READY)) return false;
  g_s.active_slot[side] = idle;
  iotxrx_FieldWrite(side == IOTXRX_SIDE_RX ? IOTXRX_REG_RX_CONTROL : IOTXRX_REG_TX_CONTROL, kSlotWidth, kSlotShift,
                    idle);
  return true;
}

uint32_t iotxrx_ActiveSlot(uint32_t side) {
  CheckSlot(side, 0);
  return g_s.active_slot[side];
}

/// Hardware timers ///

namespace {

uint32_t TimerWrite(uint32_t id, uint32_t us) {
  if (!TimerIdValid(id)) return IOTXRX_HWT_REFUSED;
  // 64-bit: a 32-bit product wraps above 349,525 us and would pass the limit.
  const uint64_t ticks = uint64_t{us} * IOTXRX_TICKS_PER_MS / 1000;
  if (ticks > IOTXRX_HWT_MAX_TICKS) return IOTXRX_HWT_REFUSED;
  if (!iotxrx_PageFieldWrite(0, id % 100, 16, id < 200 ? 0 : 16, static_cast<uint32_t>(ticks))) {
    return IOTXRX_HWT_REFUSED;
  }
  return IOTXRX_HWT_OK;
}

}  // namespace

uint32_t iotxrx_SetHwTimer(uint32_t id, uint32_t us) {
  const uint32_t row = TimerRow(id);
  if (row < IOTXRX_HWT_ROWS) {
    if (g_IotxrxHwTimers[row].name == nullptr) return IOTXRX_HWT_BAD_ROW;
    if (us > g_IotxrxHwTimers[row].max_us) return IOTXRX_HWT_RANGE;
  }
  return TimerWrite(id, us);
}

uint32_t iotxrx_GetHwTimer(uint32_t id, uint32_t* us) {
  uint32_t ticks = 0;
  if (!TimerIdValid(id) || !iotxrx_PageFieldRead(0, id % 100, 16, id < 200 ? 0 : 16, &ticks)) {
    *us = 0xFFFF;
    return IOTXRX_HWT_INVALID;
  }
  *us = static_cast<uint32_t>((uint64_t{ticks} * 1000 + IOTXRX_TICKS_PER_MS / 2) / IOTXRX_TICKS_PER_MS);
  return IOTXRX_HWT_OK;
}

uint32_t iotxrx_LoadHwTimerDefaults() {
  for (const IotxrxHwTimer& t : g_IotxrxHwTimers) {
    const uint32_t r = iotxrx_SetHwTimer(t.id, t.default_us);
    if (r != IOTXRX_HWT_OK) return r;
  }
  return IOTXRX_HWT_OK;
}

void iotxrx_RegsTestReset() { g_s = State{}; }
