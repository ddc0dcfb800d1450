// Transmitter supervision; the states, flags and tables are described in
// tx_supervision.h.
#include "radio_hw/tx_supervision.h"

#include <algorithm>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/us_callback.h"
#include "drivers/adc.h"
#include "drivers/board_identity.h"
#include "drivers/periodic_indicator.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_tx.h"
#include "radio_hw/upcalls.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kBands = 3;
constexpr uint32_t kTxStateOnAir = 2;
constexpr uint32_t kHighPowerRow = 3;  // the high-power check needs a row above this
constexpr uint32_t kCurrentChannel = 1;
constexpr uint32_t kSupplyChannel = 2;

struct State {
  uint32_t state;
  uint32_t missed;
  SwTimer* timer;
  uint32_t period_ms;
  bool noted_on_air;  // at the last tick
  uint32_t flags;
  uint32_t flags_ref;  // the flags as the last cap was chosen
  uint32_t inhibit;
  bool token_held;
  uint8_t transmitting;
  uint32_t supply_kind;  // 0 until determined
  bool high_power_check;
  bool normal_check;
  uint32_t air_countdown;
  uint32_t band;
  uint32_t supply_countdown;
  uint32_t condition;
  bool condition_reported;
  bool supply_enabled;
  bool supply_paused;
  bool power_override;
  uint32_t power_figure;
  uint32_t current_sum;  // running mean of the channel 1 readings on air
  uint32_t current_count;
  bool thresholds_valid;
  uint16_t thresholds[4];  // raw samples: a higher temperature reads lower
  uint8_t figures[IOTXRX_POWER_ROWS];
  uint16_t supply_mv;  // read by other tasks under the scheduler lock
};

State g_s;

uint16_t ReadCount(uint32_t id, uint16_t expected, uint8_t format, void* out) {
  const uint16_t n = db_ReadArray(nullptr, id, 0, expected, format, out, 0);
  if (n != expected) SYS_FATAL(id, n);
  return n;
}

void LoadTables() {
  g_s.thresholds_valid = false;
  for (uint8_t& f : g_s.figures) f = 0;
  if (!db_IsInstanceOpen(0)) return;
  int16_t degrees[4] = {};
  ReadCount(0x02907, 4, DB_ARRAY_U16 | DB_ARRAY_SIGNED, degrees);
  for (uint32_t i = 0; i < 4; i++) {
    const uint32_t r = io_TemperatureToRaw(degrees[i], &g_s.thresholds[i]);
    if (r != 0) log_Error(IOTXRX_LINE_SUP_TEMPERATURE, HAL_HERE(), static_cast<uint32_t>(degrees[i]), r);
  }
  g_s.thresholds_valid = true;
  uint16_t values[4] = {};
  ReadCount(0x02906, 4, DB_ARRAY_U16, values);
  for (uint32_t row = 1; row <= 4; row++) {
    // value^2 reaches 32 bits: 65535^2 < 2^32.
    const uint32_t v = values[row - 1];
    g_s.figures[row] = static_cast<uint8_t>(v * v / 1'000'000);
  }
  g_s.figures[5] = g_s.figures[4];
  uint16_t kept = 0;
  ReadCount(0x02904, 1, DB_ARRAY_U16, &kept);
  ReadCount(0x02905, 1, DB_ARRAY_U16, &kept);
  uint32_t edge = 0;
  ReadCount(0x02B13, 1, DB_ARRAY_U32, &edge);
  ReadCount(0x02B14, 1, DB_ARRAY_U32, &edge);
}

bool TxReallyOnAir() { return iotxrx_FieldRead(IOTXRX_REG_TX_STATUS, 3, 0) == kTxStateOnAir; }

void TickInIoHi(void*) { iotxrx_SupervisionTick(); }
void TimerFired() { sys_PostCallNoArgs(TASK_IO_HI, &TickInIoHi); }
void StartTimerInIoHi(void*) { sys_TimerStartPeriodic(g_s.timer, g_s.period_ms); }

void SetPeriod(uint32_t ms) {
  g_s.period_ms = ms;
  sys_TimerStartPeriodic(g_s.timer, ms);
}

void Fold() {
  switch (g_s.state) {
    case IOTXRX_SUP_STARTED:
    case IOTXRX_SUP_SAMPLE_READY:
    case IOTXRX_SUP_SAMPLE_READY_AIR:
    case IOTXRX_SUP_TICK_MISSED:
      g_s.state = IOTXRX_SUP_IDLE;
      break;
    case 2:
      g_s.state = IOTXRX_SUP_STOPPED;
      break;
    default:
      break;
  }
}

void PostInhibit() { cp_PostTxInhibitMask(g_s.inhibit); }

void InhibitSet(uint32_t bit) {
  if ((g_s.inhibit & bit) != 0) return;
  if (!g_s.token_held) {
    iotxrx_TxHoldTokenAcquire();
    g_s.token_held = true;
  }
  g_s.inhibit |= bit;
  PostInhibit();
}

void InhibitClear(uint32_t bit) {
  if ((g_s.inhibit & bit) == 0) return;
  g_s.inhibit &= ~bit;
  if (g_s.inhibit == 0 && g_s.token_held) {
    iotxrx_TxHoldTokenRelease();
    g_s.token_held = false;
    iotxrx_TxHoldTake(IOTXRX_HOLD_INHIBIT);
  }
  PostInhibit();
}

void CurrentCheck(bool on_air) {
  if (on_air) {
    g_s.transmitting = 1;
    g_s.air_countdown = IOTXRX_SUP_COUNTDOWN;
    io_BatterySetBusy(true);
    const uint32_t mv = io_AdcRead(kCurrentChannel, IO_ADC_FORM_INPUT_MV, 0);
    if (g_s.high_power_check && mv <= IOTXRX_SUP_LOW_CURRENT_MV) {
      g_s.flags |= IOTXRX_SUP_FLAG_LOW_CURRENT;
      g_s.high_power_check = false;
      log_Error(IOTXRX_LINE_SUP_LOW_CURRENT, HAL_HERE(), mv, iotxrx_GetTxAppliedRow(nullptr));
    } else if (g_s.normal_check && mv <= IOTXRX_SUP_LOW_CURRENT_MV) {
      iotxrx_TxRekey(true);
      g_s.normal_check = false;
    }
    g_s.current_sum += mv;
    g_s.current_count++;
    return;
  }
  if (g_s.air_countdown == 0) return;
  if (--g_s.air_countdown != 0) return;
  g_s.transmitting = 0;
  io_BatterySetBusy(false);
  if (g_s.normal_check) {
    iotxrx_TxRekey(true);
    g_s.normal_check = false;
  }
  g_s.current_sum = 0;
  g_s.current_count = 0;
}

void TemperatureCheck() {
  uint16_t raw = 0;
  if (!g_s.thresholds_valid || !db_IsInstanceOpen(0) || !io_GetTemperatureSample(&raw)) return;
  const uint32_t before = g_s.band;
  uint32_t i = g_s.band;
  while (i < kBands && g_s.thresholds[i + 1] >= raw) i++;
  while (i > 0 && g_s.thresholds[i - 1] <= raw) i--;
  if (i == before) return;
  g_s.band = i;
  constexpr uint32_t kBandBits = IOTXRX_SUP_FLAG_BAND1 | IOTXRX_SUP_FLAG_BAND2 | IOTXRX_SUP_FLAG_BAND3;
  g_s.flags &= ~kBandBits;
  if (i > 0) g_s.flags |= IOTXRX_SUP_FLAG_BAND1 << (i - 1);
  if (i == 3) {
    InhibitSet(IOTXRX_INHIBIT_TEMPERATURE);
  } else {
    InhibitClear(IOTXRX_INHIBIT_TEMPERATURE);
  }
  cp_PostTemperatureBand(i);
}

void SupplyCheck(bool on_air) {
  if (g_s.supply_paused || !g_s.supply_enabled) return;
  const uint16_t mv = io_AdcRead(kSupplyChannel, IO_ADC_FORM_INPUT_MV, 0);
  {
    KernSchedLockGuard lock;
    g_s.supply_mv = mv;
  }
  if (mv < IOTXRX_SUP_SUPPLY_MIN_MV || (io_IsAdc2StillMid() && io_BatteryInRange())) {
    g_s.supply_countdown = IOTXRX_SUP_COUNTDOWN;
    g_s.condition = 0;
    return;
  }
  if (g_s.supply_countdown == 0) return;  // given once until a restart
  if (--g_s.supply_countdown != 0) return;
  // Evaluated again from band 2: it stays there at 9000 mV or more.
  const uint32_t condition = mv >= IOTXRX_SUP_SUPPLY_HIGH_MV ? 2 : 1;
  const bool changed = condition != g_s.condition;
  g_s.condition = condition;
  if (!changed || g_s.condition_reported) return;
  g_s.condition_reported = true;
  if (on_air) InhibitSet(IOTXRX_INHIBIT_SUPPLY);
  cp_ReportSupplyCondition(condition);
}

void ApplyCap() {
  if (g_s.flags == g_s.flags_ref) return;
  uint32_t cap = 5;
  if ((g_s.flags & IOTXRX_SUP_FLAG_BAND3) != 0) {
    cap = 0;
  } else if ((g_s.flags & IOTXRX_SUP_FLAG_BAND2) != 0) {
    cap = 1;
  } else if ((g_s.flags & (IOTXRX_SUP_FLAG_BAND1 | IOTXRX_SUP_FLAG_SUPPLY3 | IOTXRX_SUP_FLAG_LOW_CURRENT)) != 0) {
    cap = 3;
  }
  (void)iotxrx_SetTxPowerCap(cap, g_s.flags == IOTXRX_SUP_FLAG_LOW_CURRENT);
  if ((g_s.flags & IOTXRX_SUP_FLAG_LOW_CURRENT) != 0) {
    iotxrx_TxRekey(false);
    g_s.flags &= ~IOTXRX_SUP_FLAG_LOW_CURRENT;
  }
  // Taken after bit 5 is cleared: else the next evaluation would see a change
  // and end the 30 s cap with cap 5.
  g_s.flags_ref = g_s.flags;
}

void Evaluate(bool on_air_given) {
  const bool on_air = on_air_given && TxReallyOnAir();
  CurrentCheck(on_air);
  TemperatureCheck();
  SupplyCheck(on_air);
  ApplyCap();
}

void SampleDoneInIoHi(void*) {
  (void)io_TemperatureSample();
  switch (g_s.state) {
    case IOTXRX_SUP_STARTED:
      g_s.state = IOTXRX_SUP_IDLE;
      return;
    case IOTXRX_SUP_SAMPLING:
      g_s.state = IOTXRX_SUP_SAMPLE_READY;
      Evaluate(g_s.noted_on_air);
      break;
    case IOTXRX_SUP_AIR_ARMED:
    case IOTXRX_SUP_AIR_WAIT:
    case IOTXRX_SUP_AIR_ARMED_TICK:
      g_s.state = IOTXRX_SUP_SAMPLE_READY_AIR;
      Evaluate(true);
      break;
    case IOTXRX_SUP_SAMPLING_AIR_WAIT:
      g_s.state = IOTXRX_SUP_AIR_WAIT;
      return;
    default:
      return;
  }
  g_s.missed = 0;
  Fold();
}

void OnAirInIoHi(void*) { iotxrx_SupervisionOnAir(); }
void OnAirDelayed() { sys_PostCallNoArgs(TASK_IO_HI, &OnAirInIoHi); }
void PauseInIoHi(void*) { g_s.supply_paused = true; }
void ResumeInIoHi(void*) { g_s.supply_paused = false; }

void Reset() {
  g_s = State{};
  g_s.period_ms = IOTXRX_SUP_PERIOD_MS;
  g_s.supply_countdown = IOTXRX_SUP_COUNTDOWN;
}

}  // namespace

bool iotxrx_SupervisionStart() {
  if (g_s.state != IOTXRX_SUP_STOPPED || g_s.timer != nullptr) return false;
  g_s.timer = sys_TimerCreateFn(&TimerFired);
  g_s.state = IOTXRX_SUP_STARTED;
  g_s.flags = 0;
  g_s.flags_ref = 0;
  g_s.inhibit = 0;
  g_s.transmitting = 0;
  g_s.missed = 0;
  g_s.air_countdown = 0;
  g_s.supply_countdown = IOTXRX_SUP_COUNTDOWN;
  LoadTables();
  io_AdcSampleAll(0);
  g_s.period_ms = IOTXRX_SUP_PERIOD_MS;
  sys_PostCallNoArgs(TASK_IO_HI, &StartTimerInIoHi);
  return true;
}

void iotxrx_SupervisionTick() {
  switch (g_s.state) {
    case IOTXRX_SUP_STARTED:
    case IOTXRX_SUP_SAMPLING:
    case IOTXRX_SUP_SAMPLING_AIR_WAIT:
    case IOTXRX_SUP_AIR_WAIT:
    case IOTXRX_SUP_AIR_ARMED_TICK:
      g_s.state = IOTXRX_SUP_TICK_MISSED;
      g_s.missed++;
      if (g_s.missed > 2) log_Error(IOTXRX_LINE_SUP_MISSED, HAL_HERE(), g_s.missed, g_s.state);
      Fold();
      return;
    case IOTXRX_SUP_AIR_ARMED:
      g_s.state = IOTXRX_SUP_AIR_ARMED_TICK;
      return;
    case IOTXRX_SUP_IDLE:
      g_s.state = IOTXRX_SUP_SAMPLING;
      g_s.noted_on_air = TxReallyOnAir();
      if (!g_s.noted_on_air && g_s.period_ms == IOTXRX_SUP_ON_AIR_PERIOD_MS) SetPeriod(IOTXRX_SUP_PERIOD_MS);
      io_AdcSampleAll(1);
      return;
    default:
      return;
  }
}

void iotxrx_SupervisionSampleDone() { sys_PostCallNoArgs(TASK_IO_HI, &SampleDoneInIoHi); }

void iotxrx_TxOnAirHook() {
  if (sys_CallAfterUs(IOTXRX_SUP_ON_AIR_DELAY_US, &OnAirDelayed) != 0) SYS_FATAL(1, US_CALLBACK_ENTRIES);
}

void iotxrx_SupervisionOnAir() {
  if (g_s.state == IOTXRX_SUP_IDLE) {
    g_s.state = IOTXRX_SUP_AIR_ARMED;
    if (g_s.supply_kind == 0) g_s.supply_kind = io_BoardCheck() == 2 ? 2 : 1;
    const bool on_air = TxReallyOnAir();
    const bool test = cctm_IsPowerTestRunning();
    g_s.high_power_check = g_s.supply_kind == 2 && on_air && iotxrx_GetTxAppliedRow(nullptr) > kHighPowerRow && !test;
    g_s.normal_check = on_air && !test;
  } else if (g_s.state == IOTXRX_SUP_SAMPLING) {
    g_s.state = IOTXRX_SUP_SAMPLING_AIR_WAIT;
  } else {
    return;
  }
  SetPeriod(IOTXRX_SUP_ON_AIR_PERIOD_MS);
  const uint32_t row = std::min<uint32_t>(iotxrx_GetTxAppliedRow(nullptr), IOTXRX_POWER_ROWS - 1);
  g_s.power_figure = g_s.figures[row];
  io_AdcSampleAll(1);
}

void iotxrx_EnableSupplyCheck() { g_s.supply_enabled = true; }
uint8_t iotxrx_GetRadioStatusByte() { return g_s.transmitting; }
uint32_t iotxrx_GetInhibitMask() { return g_s.inhibit; }
bool iotxrx_IsInhibited() { return g_s.inhibit != 0; }
uint32_t iotxrx_GetPowerFigure() { return TxReallyOnAir() ? g_s.power_figure : 0; }
void iotxrx_PauseSupply() { sys_PostCallNoArgs(TASK_IO_HI, &PauseInIoHi); }
void iotxrx_ResumeSupply() { sys_PostCallNoArgs(TASK_IO_HI, &ResumeInIoHi); }
void iotxrx_SetPowerOverride(bool on) { g_s.power_override = on; }

uint16_t iotxrx_GetSupplyMv() {
  KernSchedLockGuard lock;
  return g_s.supply_mv;
}

IotxrxSupervisionView iotxrx_SupervisionView() {
  IotxrxSupervisionView v{g_s.state,     g_s.missed,           g_s.flags,     g_s.band,
                          g_s.period_ms, g_s.supply_countdown, g_s.condition, {}};
  for (uint32_t i = 0; i < 4; i++) v.thresholds[i] = g_s.thresholds[i];
  return v;
}

void iotxrx_SupervisionTestReset() { Reset(); }

void iotxrx_SupervisionTestStop() {
  if (g_s.timer != nullptr) {
    (void)sys_TimerStop(g_s.timer);
    sys_TimerDelete(&g_s.timer);
  }
  Reset();
}
