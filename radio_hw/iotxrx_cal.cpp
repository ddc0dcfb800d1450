// RF calibration routines; rules in iotxrx_cal.h.
#include "radio_hw/iotxrx_cal.h"

#include <algorithm>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/linear_table.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/us_callback.h"
#include "drivers/adc.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_levels.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_synth.h"
#include "radio_hw/iotxrx_tx.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"

namespace {

constexpr uint32_t kTxSettledBit = 5;
constexpr uint8_t kVcoChannel = 3;

using TuneDone = void (*)(uint32_t status, bool valid);

struct Tune {
  bool running;
  uint32_t f[IOTXRX_VCO_POINTS];
  uint32_t mid[IOTXRX_VCO_SEGMENTS];
  uint32_t m[IOTXRX_VCO_POINTS];
  int16_t sens[IOTXRX_VCO_SEGMENTS];
  int16_t expected[IOTXRX_VCO_SEGMENTS];
  uint32_t tolerance;
  uint32_t point;
  uint32_t status;
  bool valid;
  bool stopping;
  TuneDone done;
};

struct Cal {
  bool active;
  Tune tune;
  SwTimer* settle;
  SwTimer* retry;
  SwTimer* wide;
  IotxrxWideCallback wide_cb;
  bool table_built;
  uint32_t table_x[IOTXRX_VCO_SEGMENTS];
  uint32_t table_y[IOTXRX_VCO_SEGMENTS];
  LinearSegment table[IOTXRX_VCO_SEGMENTS];
  int32_t last_outcome = -1;
};

Cal g_c;

void BuildTable(const uint32_t (&mid)[IOTXRX_VCO_SEGMENTS], const int16_t (&sens)[IOTXRX_VCO_SEGMENTS]) {
  for (uint32_t i = 0; i < IOTXRX_VCO_SEGMENTS; i++) {
    g_c.table_x[i] = mid[i];
    g_c.table_y[i] = static_cast<uint32_t>(std::max<int16_t>(sens[i], 0));
  }
  g_c.table_built = sys_LinearTableInit(IOTXRX_VCO_SEGMENTS, g_c.table_x, g_c.table_y, g_c.table) != 0;
}

// ---- VCO tuning (IO_HI) ------------------------------------------------------------

void TuneKey(uint32_t point);
void TuneStop();

void TuneCompute() {
  Tune& t = g_c.tune;
  t.valid = true;
  for (uint32_t j = 1; j < IOTXRX_VCO_POINTS; j++) {
    const int64_t df = int64_t{t.f[j]} - t.f[j - 1];
    const int64_t dm = int64_t{t.m[j]} - t.m[j - 1];
    int64_t s = -1;
    if (dm != 0) {
      // Rounded to the nearest, a half toward zero.
      const int64_t q = df / dm;
      const int64_t r = df % dm;
      s = q;
      if (2 * (r < 0 ? -r : r) > (dm < 0 ? -dm : dm)) s += (df < 0) != (dm < 0) ? -1 : 1;
    }
    if (s < INT16_MIN || s > INT16_MAX) {
      log_Error(IOTXRX_LINE_VCO_RANGE, HAL_HERE(), j, static_cast<uint32_t>(s));
      t.valid = false;
      s = 0;
    }
    t.sens[j - 1] = static_cast<int16_t>(s);
    const int64_t e = t.expected[j - 1];
    const int64_t tol = int64_t{t.tolerance} * e;
    if (s * 100 < e * 100 - tol || s * 100 > e * 100 + tol) t.valid = false;
  }
}

void SettleExpiredInIoHi(void*) {
  Tune& t = g_c.tune;
  if (!t.running || t.stopping) return;
  if (iotxrx_FieldRead(IOTXRX_REG_TX_STATUS, 1, kTxSettledBit) == 0) {
    t.status = 2;
    TuneStop();
    return;
  }
  uint32_t sum = 0;
  for (uint32_t k = 0; k < IOTXRX_VCO_READINGS; k++) sum += io_AdcRead(kVcoChannel, IO_ADC_FORM_INPUT_MV, 1);
  t.m[t.point] = (sum + IOTXRX_VCO_READINGS / 2) / IOTXRX_VCO_READINGS;
  if (t.point + 1 < IOTXRX_VCO_POINTS) {
    TuneKey(t.point + 1);
    return;
  }
  TuneCompute();
  TuneStop();
}

void SettleExpired() { sys_PostCallNoArgs(TASK_IO_HI, &SettleExpiredInIoHi); }

void TuneFinish() {
  Tune& t = g_c.tune;
  (void)sys_TimerStop(g_c.settle);
  iotxrx_CalActiveSet(false);
  const TuneDone done = t.done;
  const uint32_t status = t.status;
  const bool valid = t.valid;
  t.running = false;
  if (done != nullptr) done(status, valid);
}

void TuneEvent(const RfEvent* e) {
  Tune& t = g_c.tune;
  if (e->type >= IOTXRX_EVT_BUSY || e->status != 0) log_Error(IOTXRX_LINE_CAL_EVENT, HAL_HERE(), e->type, e->status);
  if (!t.running) return;
  if (t.stopping) {
    if (e->type == IOTXRX_EVT_IDLE) TuneFinish();
    return;
  }
  if (e->type == IOTXRX_EVT_READY) sys_TimerStart(g_c.settle, IOTXRX_CAL_SETTLE_MS);
}

void TuneKey(uint32_t point) {
  g_c.tune.point = point;
  iotxrx_TransmitOnPrivateClient(TxConfig{g_c.tune.f[point], 0, 0}, &TuneEvent);
}

void TuneStop() {
  g_c.tune.stopping = true;
  iotxrx_StopPrivateTransmit(&TuneEvent);
}

void Store() {
  const Tune& t = g_c.tune;
  (void)nv_BeginUpdate();
  nv_Write(IOTXRX_NV_VCO_MIDPOINTS, t.mid, sizeof t.mid);
  nv_Write(IOTXRX_NV_VCO_SENSITIVITIES, t.sens, sizeof t.sens);
  nv_EndUpdate(nullptr);
  BuildTable(t.mid, t.sens);
}

void SendOutcome(bool ok) {
  g_c.last_outcome = ok && !iotxrx_LevelDefaultsUsed() ? 1 : 0;
  sys_SendEvent(TASK_PERS, IOTXRX_EVENT_VCO_TUNED, static_cast<uint8_t>(g_c.last_outcome));
}

void TuneBegin(uint32_t tolerance, TuneDone done);

void SecondDone(uint32_t status, bool valid) {
  const bool ok = status == 0 && valid;
  if (ok) Store();
  SendOutcome(ok);
  iotxrx_ReleaseModulation();
}

void RetryInIoHi(void*) { TuneBegin(IOTXRX_VCO_TOLERANCE, &SecondDone); }
void RetryExpired() { sys_PostCallNoArgs(TASK_IO_HI, &RetryInIoHi); }

void FirstDone(uint32_t status, bool valid) {
  if (status == 0 && valid) {
    Store();
    iotxrx_ReleaseModulation();
    SendOutcome(true);
    return;
  }
  sys_TimerStart(g_c.retry, IOTXRX_VCO_RETRY_MS);
}

void TuneBegin(uint32_t tolerance, TuneDone done) {
  Tune& t = g_c.tune;
  if (t.running) {
    // A second run would drive the same transmitter: logged and dropped.
    log_Error(IOTXRX_LINE_VCO_RUNNING, HAL_HERE(), 0, 0);
    return;
  }
  t = Tune{};
  t.running = true;
  t.done = done;
  if (g_c.settle == nullptr) g_c.settle = sys_TimerCreateFn(&SettleExpired);
  if (g_c.retry == nullptr) g_c.retry = sys_TimerCreateFn(&RetryExpired);
  // A closed codeplug fails the run (the read would stop the radio).
  if (!db_IsInstanceOpen(0) ||
      db_ReadArray(nullptr, 0x02B03, 0, IOTXRX_VCO_POINTS, DB_ARRAY_U32, t.f, 0) != IOTXRX_VCO_POINTS) {
    t.status = 1;
    t.running = false;
    if (done != nullptr) done(t.status, false);
    return;
  }
  for (uint32_t i = 0; i < IOTXRX_VCO_SEGMENTS; i++) {
    const uint64_t sum = uint64_t{t.f[i]} + t.f[i + 1];
    t.mid[i] = static_cast<uint32_t>(sum / 2);  // an odd sum is an exact half: toward zero
  }
  t.tolerance = tolerance;
  if (!nv_Read(IOTXRX_NV_VCO_SENSITIVITIES, t.expected, sizeof t.expected)) {
    t.tolerance = IOTXRX_VCO_TOLERANCE_DEFAULT;
    uint16_t e[IOTXRX_VCO_SEGMENTS] = {};
    (void)db_ReadArray(nullptr, 0x02B05, 0, IOTXRX_VCO_SEGMENTS, DB_ARRAY_U16, e, 0);
    for (uint32_t i = 0; i < IOTXRX_VCO_SEGMENTS; i++) t.expected[i] = static_cast<int16_t>(e[i]);
  }
  iotxrx_CalActiveSet(true);
  TuneKey(0);
}

void StartFirstInIoHi(void*) { TuneBegin(IOTXRX_VCO_TOLERANCE, &FirstDone); }

IotxrxVcoCalResult g_console_result;

void ConsoleDone(uint32_t status, bool valid) {
  const Tune& t = g_c.tune;
  VcoCalRecord record{};
  for (uint32_t i = 0; i < IOTXRX_VCO_SEGMENTS; i++) {
    record.x[i] = static_cast<int32_t>(t.mid[i]);
    record.slope[i] = static_cast<uint16_t>(t.sens[i]);
  }
  const IotxrxVcoCalResult result = g_console_result;
  g_console_result = nullptr;
  if (result != nullptr) result(status, status == 0 && valid ? 1 : 0, &record);
}

struct ConsoleStart {
  IotxrxVcoCalResult result;
  uint8_t tolerance;
};

void ConsoleStartInIoHi(void* args) {
  const auto start = sys_ValueOf<ConsoleStart>(args);
  if (g_c.tune.running) {
    log_Error(IOTXRX_LINE_VCO_RUNNING, HAL_HERE(), 0, 0);
    return;
  }
  g_console_result = start.result;
  TuneBegin(start.tolerance, &ConsoleDone);
}

void StartInCp(void*) {
  iotxrx_HoldModulation();
  sys_PostCallNoArgs(TASK_IO_HI, &StartFirstInIoHi);
}

// ---- Reference oscillator (CP) -------------------------------------------------------

constexpr uint32_t kRefSamples = 500;
constexpr uint32_t kRefSampleUs = 2000;
constexpr uint32_t kAgcLimitMv = 2000;
constexpr uint32_t kAgcType = 6;
constexpr uint32_t kRxSettledBit = 4;
constexpr uint32_t kRefOscHz = 26'000'000;
constexpr uint32_t kVerifyDivisorField = 0x02B16;

enum : uint32_t {
  kRefIdle = 0,
  kRefTuneMeasure = 1,
  kRefMeasuring = 2,
  kRefMeasured = 3,
  kRefTuneVerify = 4,
  kRefVerifying = 5,
  kRefVerified = 6,
  kRefFailed = 7,
};

struct Ref {
  uint32_t state;
  uint32_t frequency;
  int32_t rx_offset;
  int32_t tx_offset;
  int32_t sum;
  uint32_t count;
  SwTimer* settle;
  RfClient* client;
  IotxrxRefDone done;
  IotxrxRefResult result;
};

Ref g_ref;

void RefEnd() {
  g_ref.state = kRefIdle;
  if (g_ref.client != nullptr) iotxrx_RxClientDestroy(g_ref.client);
  g_ref.client = nullptr;
  iotxrx_CalActiveSet(false);
}

void RefFail() {
  g_ref.state = kRefFailed;
  if (g_ref.result != nullptr) g_ref.result(0, g_ref.tx_offset, g_ref.rx_offset, 0);
  RefEnd();
}

void RefVerifyEnd() {
  g_ref.state = kRefVerified;
  SynthRecord rec{};
  iotxrx_SynthForRx(g_ref.frequency, &rec);
  const int64_t d = 2 * int64_t{g_ref.sum} - iotxrx_CalFigure(rec);
  const uint32_t k = db_ReadField(nullptr, kVerifyDivisorField, 0, 0, 32, 0, 0);
  if (k == 0) {
    // A zero divisor would stop the system in the division: the pass fails.
    log_Error(IOTXRX_LINE_REF_DIVISOR, HAL_HERE(), g_ref.frequency, 0);
    RefFail();
    return;
  }
  if ((d < 0 ? -d : d) > int64_t{g_ref.frequency / k}) {
    RefFail();
    return;
  }
  if (g_ref.result != nullptr) g_ref.result(1, g_ref.tx_offset, g_ref.rx_offset, static_cast<int32_t>(d));
  RefEnd();
}

void RefMeasureEnd() {
  g_ref.state = kRefMeasured;
  iotxrx_CalActiveSet(false);
  g_ref.sum *= 2;
  SynthRecord rec{};
  iotxrx_SynthForRx(g_ref.frequency, &rec);
  const uint32_t report[8] = {
      iotxrx_GetRxR(), rec.n_int, rec.frac, iotxrx_GetMod(), g_ref.frequency, static_cast<uint32_t>(g_ref.sum), 0,
      kRefOscHz};
  if (g_ref.done != nullptr) g_ref.done(report);
}

void RefTick();

void RefSampleInCp(void*) {
  if (g_ref.state != kRefMeasuring && g_ref.state != kRefVerifying) return;
  if (iotxrx_FieldRead(IOTXRX_REG_RX_STATUS, 1, kRxSettledBit) == 0) {
    iotxrx_CalActiveSet(false);
    RefFail();
    return;
  }
  g_ref.sum += static_cast<int16_t>(dsp_Cmd75());
  if (++g_ref.count < kRefSamples) {
    if (sys_CallAfterUs(kRefSampleUs, &RefTick) != 0) SYS_FATAL(2, US_CALLBACK_ENTRIES);
    return;
  }
  if (g_ref.state == kRefMeasuring) {
    RefMeasureEnd();
  } else {
    RefVerifyEnd();
  }
}

void RefTick() { sys_PostCallNoArgs(TASK_CP, &RefSampleInCp); }

void RefSettledInCp(void*) {
  if (g_ref.state != kRefTuneMeasure && g_ref.state != kRefTuneVerify) return;
  g_ref.state = g_ref.state == kRefTuneMeasure ? kRefMeasuring : kRefVerifying;
  if (iotxrx_GetAnalogMv(kAgcType) > kAgcLimitMv) {
    RefFail();
    return;
  }
  g_ref.sum = 0;
  g_ref.count = 0;
  if (sys_CallAfterUs(kRefSampleUs, &RefTick) != 0) SYS_FATAL(2, US_CALLBACK_ENTRIES);
}

void RefSettled() { sys_PostCallNoArgs(TASK_CP, &RefSettledInCp); }

void RefReadyInCp(void*) {
  if (g_ref.state == kRefTuneMeasure || g_ref.state == kRefTuneVerify)
    sys_TimerStart(g_ref.settle, IOTXRX_CAL_SETTLE_MS);
}

void RefEvent(const RfEvent* e) {
  if (e->type >= IOTXRX_EVT_BUSY || e->status != 0) log_Error(IOTXRX_LINE_CAL_EVENT, HAL_HERE(), e->type, e->status);
  // An unexpected event is logged and then taken as the ready report.
  sys_PostCallNoArgs(TASK_CP, &RefReadyInCp);
}

void RefTune() {
  const RxConfig config{g_ref.frequency, 2, 10, 0, 0};
  if (g_ref.settle == nullptr) g_ref.settle = sys_TimerCreateFn(&RefSettled);
  if (g_ref.client == nullptr) g_ref.client = iotxrx_RxClientCreate(config);
  (void)iotxrx_RxConfigureNow(g_ref.client, config);
  iotxrx_RxStart(g_ref.client, &RefEvent);
}

// ---- VCO deviation (CP) -------------------------------------------------------------

constexpr uint32_t kDevReadings = 150;
constexpr uint32_t kDevReplyMs = 200;
constexpr uint32_t kDevCountLow = 10;
constexpr uint32_t kDevCountHigh = 20;
constexpr uint32_t kDevMessage = 77;
constexpr uint32_t kDevStates = 13;
constexpr uint32_t kDevFatalState = 13;

constexpr uint32_t kModConstant = 145'640'000;

void DevEventStub(const RfEvent* e);

struct Dev {
  IotxrxVcoDevCallback callback;
  uint32_t f;
  uint32_t f_low;
  uint32_t f_high;
  uint32_t sum;
  uint32_t samples;
  uint32_t v1;
  uint32_t v2;
  uint16_t sensitivity;
  uint16_t scaling;
  uint32_t count;
  uint32_t last_message;
  uint32_t code;
  bool band_13_or_14;
};

uint32_t g_dev_state;
Dev* g_dev;
RfClient* g_dev_client;
SwTimer* g_dev_settle;
SwTimer* g_dev_reply;
IotxrxVcoDevView g_dev_view;

[[noreturn]] void DevUnexpected(uint32_t what) {
  const uint32_t state = g_dev_state;
  g_dev_state = kDevFatalState;
  SYS_FATAL(state, what);
}

uint32_t Round(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + (b - 1) / 2) / b); }  // a half down

void DevTune(uint32_t hz, bool cal_scale) {
  const RxConfig config{hz, 2, 10, 0, 0};
  (void)iotxrx_RxConfigureNow(g_dev_client, config);
  if (cal_scale) iotxrx_RxClientSetCalScale(g_dev_client, g_dev->scaling);
  iotxrx_RxStart(g_dev_client, &DevEventStub);
}

void DevFinishWith(uint32_t code) {
  g_dev_state = 12;
  g_dev->code = code;
  DevTune(g_dev->f, false);
}

void DevFinish() {
  g_dev_state = 0;
  iotxrx_SetModConstant(kModConstant);
  const IotxrxVcoDevCallback cb = g_dev->callback;
  const uint32_t code = g_dev->code;
  g_dev_view = {g_dev->v1, g_dev->v2, g_dev->sensitivity, g_dev->scaling, g_dev->count, g_dev->last_message};
  sys_Free(g_dev);
  g_dev = nullptr;
  iotxrx_RxClientDestroy(g_dev_client);
  g_dev_client = nullptr;
  iotxrx_CalActiveSet(false);
  ioapas_Mode2RouteOff(1);
  ioapas_Route2Off();
  ioapas_Route5Off();
  ioapas_ApplyAllRoutes();
  if (cb != nullptr) cb(code, kModConstant);
}

void DevMeasure() {
  g_dev_state = 7;
  dsp_Cmd156();
  sys_TimerStart(g_dev_reply, kDevReplyMs);
}

void DevAfterV2() {
  g_dev_state = 6;
  const uint32_t diff = g_dev->v2 - g_dev->v1;  // unsigned: V2 below V1 gives a huge divisor
  const uint32_t span2 = 2 * (g_dev->f_high - g_dev->f);
  g_dev->sensitivity = diff == 0 ? 0xFFFF : static_cast<uint16_t>(Round(span2, diff));
  iotxrx_ReleaseModulation();
  g_dev->scaling = g_dev->sensitivity == 0 ? 0xFFFF : static_cast<uint16_t>(Round(kModConstant, g_dev->sensitivity));
  dsp_Cmd77();
  ioapas_Mode2RouteOn(1);
  ioapas_Route2On();
  ioapas_Route5On();
  g_dev->count = 0;
  iotxrx_AudioHoldAcquire(1);
  DevTune(g_dev->f, true);
}

void DevTick();

void DevSampleInCp(void*) {
  if (g_dev_state != 3 && g_dev_state != 5) return;
  if (iotxrx_FieldRead(IOTXRX_REG_RX_STATUS, 1, kRxSettledBit) == 0) {
    DevFinishWith(IOTXRX_TX_VCO_DEV_CAL_LOCK_CHECK_FAIL_ERROR);
    return;
  }
  g_dev->sum += io_AdcRead(kVcoChannel, IO_ADC_FORM_INPUT_MV, 1);
  if (++g_dev->samples < kDevReadings) {
    if (sys_CallAfterUs(kRefSampleUs, &DevTick) != 0) SYS_FATAL(3, US_CALLBACK_ENTRIES);
    return;
  }
  const uint32_t v = Round(g_dev->sum, kDevReadings);
  if (g_dev_state == 3) {
    g_dev->v1 = v;
    g_dev_state = 4;
    DevTune(g_dev->f_high, false);
  } else {
    g_dev->v2 = v;
    DevAfterV2();
  }
}

void DevTick() { sys_PostCallNoArgs(TASK_CP, &DevSampleInCp); }

void DevStartSampling() {
  if (iotxrx_FieldRead(IOTXRX_REG_RX_STATUS, 1, kRxSettledBit) == 0) {
    DevFinishWith(IOTXRX_TX_VCO_DEV_CAL_LOCK_CHECK_FAIL_ERROR);
    return;
  }
  g_dev->sum = 0;
  g_dev->samples = 0;
  if (sys_CallAfterUs(kRefSampleUs, &DevTick) != 0) SYS_FATAL(3, US_CALLBACK_ENTRIES);
}

void DevSettledInCp(void*) {
  switch (g_dev_state) {
    case 2:
      g_dev_state = 3;
      DevStartSampling();
      return;
    case 4:
      g_dev_state = 5;
      DevStartSampling();
      return;
    case 6:
      DevMeasure();
      return;
    case 8:
      g_dev->count++;
      if (g_dev->count == kDevCountHigh) {
        DevFinishWith(IOTXRX_TX_VCO_DEV_CAL_VERIFICATION_OF_RESULT_FAILED);
      } else if (g_dev->count < kDevCountLow) {
        DevMeasure();
      } else {
        g_dev_state = 9;
        dsp_Cmd156();
        sys_TimerStart(g_dev_reply, kDevReplyMs);
      }
      return;
    case 11:
    case 12:
      DevFinish();
      return;
    default:
      DevUnexpected(1);
  }
}

void DevReadyInCp(void*) {
  if (g_dev_state == 1) {
    g_dev_state = 2;
    if (iotxrx_GetAnalogMv(kAgcType) > kAgcLimitMv) {
      DevFinishWith(IOTXRX_TX_VCO_DEV_CAL_RSSI_TOO_LOW_ERROR);
      return;
    }
    iotxrx_HoldModulation();
    DevTune(g_dev->f_low, false);
    iotxrx_AudioHoldAcquire(1);
    iotxrx_RxAudioOn();
    return;
  }
  if (g_dev_state == 0 || g_dev_state >= kDevStates) DevUnexpected(2);
  iotxrx_AudioHoldRelease(1);
  sys_TimerStart(g_dev_settle, IOTXRX_CAL_SETTLE_MS);
}

void DevSettled() { sys_PostCallNoArgs(TASK_CP, &DevSettledInCp); }

void DevReplyExpiredInCp(void*) {
  if (g_dev_state == 7 || g_dev_state == 9) {
    DevFinishWith(IOTXRX_TX_VCO_DEV_CAL_DSP_REPLY_TIMEOUT_ERROR);
    return;
  }
  DevUnexpected(3);
}

void DevReplyExpired() { sys_PostCallNoArgs(TASK_CP, &DevReplyExpiredInCp); }

// Message 77 (the DSP's measurement), posted to CP: its value is recorded.
void DevMessageInCp(void* record) {
  if (g_dev == nullptr || (g_dev_state != 7 && g_dev_state != 9)) return;  // a late or stray reply
  (void)sys_TimerStop(g_dev_reply);
  g_dev->last_message = sys_GetBe16(static_cast<const uint8_t*>(record));
  if (g_dev_state == 7) {
    g_dev_state = 8;
    g_dev->scaling = g_dev->sensitivity == 0 ? 0xFFFF : static_cast<uint16_t>(Round(kModConstant, g_dev->sensitivity));
    const uint32_t band = iotxrx_GetBandIndex();
    g_dev->band_13_or_14 = band == 13 || band == 14;
    DevTune(g_dev->f, true);
    return;
  }
  g_dev->code = IOTXRX_TX_VCO_DEV_CAL_SUCCESS;
  g_dev_state = 11;
  DevTune(g_dev->f, true);
}

void DevEventStub(const RfEvent* e) {
  if (e->type >= IOTXRX_EVT_BUSY || e->status != 0) log_Error(IOTXRX_LINE_CAL_EVENT, HAL_HERE(), e->type, e->status);
  sys_PostCallNoArgs(TASK_CP, &DevReadyInCp);
}

// ---- Wide outputs -------------------------------------------------------------------

void WideExpiredInIoHi(void*) {
  const bool ok = iotxrx_ZeroWideOutputs();
  if (g_c.wide_cb != nullptr) g_c.wide_cb(ok);
}

void WideExpired() { sys_PostCallNoArgs(TASK_IO_HI, &WideExpiredInIoHi); }

}  // namespace

void iotxrx_CalActiveSet(bool on) { g_c.active = on; }
bool iotxrx_CalActive() { return g_c.active; }

uint16_t iotxrx_VcoSensitivityAt(uint32_t hz) {
  if (!g_c.table_built) return 0;
  return static_cast<uint16_t>(std::min<uint32_t>(sys_LinearTableEval(hz, IOTXRX_VCO_SEGMENTS, g_c.table), 0xFFFF));
}

void iotxrx_GetVcoSensitivities(int16_t (&out)[IOTXRX_VCO_SEGMENTS]) {
  for (uint32_t i = 0; i < IOTXRX_VCO_SEGMENTS; i++)
    out[i] = g_c.table_built ? static_cast<int16_t>(g_c.table_y[i]) : 0;
}

void iotxrx_VcoTuneCalStart() { sys_PostCallNoArgs(TASK_CP, &StartInCp); }

void iotxrx_VcoCalStartPost(IotxrxVcoCalResult result, uint8_t tolerance) {
  sys_PostValue(TASK_IO_HI, &ConsoleStartInIoHi, ConsoleStart{result, tolerance});
}

void iotxrx_VcxoTableGet(uint16_t (&out)[IOTXRX_VCXO_VALUES]) {
  for (uint16_t& v : out) v = 0;
}

void iotxrx_VcoTableSet(const int32_t (&x)[IOTXRX_VCO_SEGMENTS], const uint16_t (&slope)[IOTXRX_VCO_SEGMENTS]) {
  uint32_t mid[IOTXRX_VCO_SEGMENTS];
  int16_t sens[IOTXRX_VCO_SEGMENTS];
  for (uint32_t i = 0; i < IOTXRX_VCO_SEGMENTS; i++) {
    mid[i] = static_cast<uint32_t>(x[i]);
    sens[i] = static_cast<int16_t>(slope[i]);
  }
  BuildTable(mid, sens);
}

void iotxrx_VcoTuneCalLoad() {
  if (g_c.active) log_Error(IOTXRX_LINE_VCO_LOAD_RUNNING, HAL_HERE(), 0, 0);
  uint32_t mid[IOTXRX_VCO_SEGMENTS] = {};
  int16_t sens[IOTXRX_VCO_SEGMENTS] = {};
  const bool have_mid = nv_Read(IOTXRX_NV_VCO_MIDPOINTS, mid, sizeof mid);
  const bool have_sens = nv_Read(IOTXRX_NV_VCO_SENSITIVITIES, sens, sizeof sens);
  g_c.table_built = false;
  if (have_mid && have_sens) BuildTable(mid, sens);
}

bool iotxrx_VcoTuneRunning() { return g_c.tune.running; }
int32_t iotxrx_VcoTuneLastOutcome() { return g_c.last_outcome; }

bool iotxrx_TestWideOutputs(uint32_t value, IotxrxWideCallback callback) {
  if (iotxrx_SetAnalog(10, value) != IOTXRX_ANALOG_OK) return false;
  if (iotxrx_SetAnalog(9, 1023) != IOTXRX_ANALOG_OK) return false;
  if (iotxrx_SetAnalog(9, 0) != IOTXRX_ANALOG_OK) return false;
  g_c.wide_cb = callback;
  if (g_c.wide == nullptr) g_c.wide = sys_TimerCreateFn(&WideExpired);
  sys_TimerStart(g_c.wide, IOTXRX_WIDE_TEST_MS);
  return true;
}

bool iotxrx_ZeroWideOutputs() {
  const bool a = iotxrx_SetAnalog(10, 0) == IOTXRX_ANALOG_OK;
  const bool b = iotxrx_SetAnalog(9, 0) == IOTXRX_ANALOG_OK;
  return a && b;
}

void iotxrx_RefCalMeasure(IotxrxRefDone done, IotxrxRefResult result, uint32_t frequency) {
  if (g_ref.state != kRefIdle && g_ref.state != kRefMeasured) return;
  iotxrx_CalActiveSet(true);
  iotxrx_SetTxRefOffset(0);
  iotxrx_SetRxRefOffset(0);
  g_ref.state = kRefTuneMeasure;
  g_ref.frequency = frequency;
  g_ref.done = done;
  g_ref.result = result;
  RefTune();
}

void iotxrx_RefCalVerify(IotxrxRefDone done, IotxrxRefResult result, int32_t rx_offset, int32_t tx_offset) {
  g_ref.rx_offset = rx_offset;
  g_ref.tx_offset = tx_offset;
  g_ref.done = done;
  g_ref.result = result;
  if (g_ref.state != kRefIdle && g_ref.state != kRefMeasured) {
    iotxrx_CalActiveSet(false);
    if (result != nullptr) result(0, tx_offset, rx_offset, 0);
    return;
  }
  g_ref.state = kRefTuneVerify;
  iotxrx_SetRxRefOffset(rx_offset);
  iotxrx_SetTxRefOffset(tx_offset);
  iotxrx_CalActiveSet(true);
  RefTune();
}

uint32_t iotxrx_RefCalState() { return g_ref.state; }
void iotxrx_VcoDevCalStart(IotxrxVcoDevCallback callback, uint32_t frequency) {
  if (g_dev_state >= 2 && g_dev_state <= 12) SYS_FATAL(g_dev_state, 0);
  if (g_dev_state != 0) return;
  g_dev_state = 1;
  dsp_MessageEntrySet(kDevMessage, &DevMessageInCp);
  g_dev = static_cast<Dev*>(sys_Malloc(sizeof(Dev)));
  *g_dev = Dev{};
  const uint32_t span = iotxrx_GetBand(iotxrx_GetBandIndex()).cal_span_hz;
  g_dev->callback = callback;
  g_dev->f = frequency;
  g_dev->f_low = frequency - span;
  g_dev->f_high = frequency + span;
  if (g_dev_settle == nullptr) g_dev_settle = sys_TimerCreateFn(&DevSettled);
  if (g_dev_reply == nullptr) g_dev_reply = sys_TimerCreateFn(&DevReplyExpired);
  const RxConfig config{frequency, 2, 10, 0, 0};
  if (g_dev_client == nullptr) g_dev_client = iotxrx_RxClientCreate(config);
  iotxrx_CalActiveSet(true);
  dsp_SetAudioVariant(0);
  iotxrx_SetBandwidthFilter(2, 0);
  DevTune(frequency, false);
}

uint32_t iotxrx_VcoDevState() { return g_dev_state; }
IotxrxVcoDevView iotxrx_VcoDevLast() { return g_dev_view; }

void iotxrx_CalTestReset() {
  g_c = Cal{};
  g_ref = Ref{};
  g_dev_state = 0;
  g_dev = nullptr;
  g_dev_client = nullptr;
  g_dev_settle = nullptr;
  g_dev_reply = nullptr;
  g_dev_view = {};
  g_console_result = nullptr;
}
