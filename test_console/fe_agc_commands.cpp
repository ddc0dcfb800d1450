// Front-end AGC sweep and level measurement commands; see fe_agc_commands.h.
#include "test_console/fe_agc_commands.h"

#include <initializer_list>

#include "core/fault_log.h"
#include "core/mean.h"
#include "messages/cp.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/channel/phys_channel.h"
#include "drivers/board_identity.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_ops.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/iotxrx_tx.h"
#include "radio_hw/upcalls.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t kFeStatusBad = 3;
constexpr uint32_t kFeStatusRefused = 4;
constexpr uint32_t kSweepFreqMin = 50'000'000;
constexpr uint32_t kSweepFreqMax = 1'000'000'000;
constexpr uint16_t kDefaultCount = 10;
constexpr uint32_t kStepMs = 10;
constexpr uint32_t kCoarseStep = 5;
constexpr uint32_t kSettingMax = 255;
constexpr uint32_t kFineHalfWindow = 10;
constexpr uint32_t kSweepHold = 1;       // audio hold bit of the sweep
constexpr uint32_t kRawLevelIndex = 6;   // the raw 8-bit front-end level
constexpr uint32_t kLevelTable = 6;      // its conversion to level units
constexpr uint32_t kFeAgcTable = 4;      // front-end AGC and transmitter gain: raw <-> mV
constexpr int32_t kFeAgcUnitsMax = 3000;
constexpr uint32_t kTxGainField = 0;     // the transmitter gain byte (page word 14)
constexpr uint32_t kId47 = 47;           // answer of 117
constexpr uint32_t kId28 = 28;           // answer of 313
constexpr uint32_t kId147 = 147;         // answer of 387
constexpr uint32_t kId161 = 161;         // lines of 402
constexpr int32_t kSignedBias = 32768;   // signed 16-bit samples in the unsigned accumulator

enum : uint16_t {
  kEvtPending = MSG_ID_LEVEL_SAMPLES_DONE,
  kEvtCoarseSample = MSG_ID_SWEEP_COARSE_SAMPLE,
  kEvtFineSample = MSG_ID_SWEEP_FINE_SAMPLE,
  kEvtCoarseDone = MSG_ID_SWEEP_COARSE_DONE,
  kEvtFineStart = MSG_ID_SWEEP_FINE_START,
  kEvtFineDone = MSG_ID_SWEEP_FINE_DONE,
};

struct Sweep {
  bool running;
  uint16_t coarse_count;
  uint16_t fine_count;
  MeanAccumulator acc;
  uint8_t coarse;
  uint8_t fine;
  uint8_t fine_end;
  uint32_t best_mean;
  uint8_t best_setting;
  SwTimer* timer;
};
Sweep g_sweep = {false, kDefaultCount, kDefaultCount, {}, 0, 0, 0, 0, 0, nullptr};

using Pending = void (*)();
struct LevelAverage {
  bool running;
  MeanAccumulator acc;
  int16_t reference;
  Pending pending;
  SwTimer* sample_timer;  // 313
  SwTimer* dsp_timer;     // 387
  SwTimer* toggle_timer;  // 402
};
LevelAverage g_level = {};

bool FeEntry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_FEAGC_ENTRY);
}

int32_t FeIntCount(const ConsoleCommand* c) { return cctm_IntParamCount(c); }

int32_t FeArg(const ConsoleCommand* c, uint32_t i) { return cctm_IntListGet(&c->params, i); }

void FeAnswer(ConsoleReply* reply, std::initializer_list<int32_t> values) {
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
  for (int32_t v : values) cctm_IntListAppend(&reply->value, v);
}

void SendLate(uint32_t id, uint32_t status, std::initializer_list<int32_t> values) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(id);
  if (m == nullptr) {
    log_Error(CCTM_LOG_FEAGC_REPLY_ALLOC, HAL_HERE(), id, 0);
    return;
  }
  m->body.status = status;
  if (status == CCTM_STATUS_ANSWER) FeAnswer(&m->body, values);
  cctm_ReplySend(m);
}

void CpEvent(uint16_t id) { sys_SendEvent(TASK_CP, id, 0); }

/// Sweep ///

void AgcCoarseTimerEvent() { CpEvent(kEvtCoarseSample); }
void AgcFineTimerEvent() { CpEvent(kEvtFineSample); }

void SweepTimerStart(SwTimerFn fn) {
  if (g_sweep.timer == nullptr) g_sweep.timer = sys_TimerCreateFn(fn);
  sys_TimerStart(g_sweep.timer, kStepMs);
}

void SweepTimerDelete() {
  if (g_sweep.timer != nullptr) sys_TimerDelete(&g_sweep.timer);
}

void AgcSweepBegin(void* args) {
  const RfEvent status = sys_ValueOf<RfEvent>(args);
  if (status.status != 0) log_Error(CCTM_LOG_FEAGC_TUNE_STATUS, HAL_HERE(), status.type, status.status);
  iotxrx_AudioHoldRelease(kSweepHold);
  (void)iotxrx_SetFrontEndTune(g_sweep.coarse);
  SweepTimerStart(&AgcCoarseTimerEvent);
}

// IO_HI: the test receiver's tuned report; the sweep goes on on the CP task.
void AgcTunedListener(const RfEvent* event) {
  sys_PostValue(TASK_CP, &AgcSweepBegin, event != nullptr ? *event : RfEvent{});
}

// The readings of one step, taken back to back.
void SweepSample(uint16_t count, uint16_t done_event) {
  while (call_MeanCount(&g_sweep.acc) < count) call_MeanAdd(&g_sweep.acc, iotxrx_GetDsp42());
  CpEvent(done_event);
}

// The step's mean against the best: a higher mean makes the candidate best.
void SweepStepMean(uint8_t candidate) {
  const uint32_t mean = call_MeanValue(&g_sweep.acc);
  call_MeanClear(&g_sweep.acc);
  if (g_sweep.best_mean < mean) {
    g_sweep.best_mean = mean;
    g_sweep.best_setting = candidate;
  }
}

bool SweepEventExpected(const TaskMessage* m) {
  if (g_sweep.running) return true;
  log_Error(CCTM_LOG_FEAGC_STRAY_EVENT, HAL_HERE(), m != nullptr ? m->id : 0, 0);
  return false;
}

/// Level averages ///

void LevelAverageEnd() {
  call_MeanClear(&g_level.acc);
  g_level.running = false;
}

void RfLevelAverageReply() {
  const uint32_t mean = call_MeanValue(&g_level.acc);
  LevelAverageEnd();
  const auto level = static_cast<int32_t>(iotxrx_AnalogMvOf(kLevelTable, mean));
  uint8_t out[2] = {};
  if (dsp_Query39(out) != 0) {
    SendLate(kId28, kFeStatusRefused, {});
    return;
  }
  const auto w = static_cast<int16_t>(out[0] << 8 | out[1]);
  SendLate(kId28, CCTM_STATUS_ANSWER, {level, static_cast<int32_t>(g_level.reference) - w});
}

void RfLevelSample(void*) {
  if (g_level.sample_timer == nullptr) return;
  call_MeanAdd(&g_level.acc, iotxrx_RawLevelGet(kRawLevelIndex));
  if (call_MeanCount(&g_level.acc) < CCTM_LEVEL_SAMPLES) {
    sys_TimerStart(g_level.sample_timer, kStepMs);
    return;
  }
  sys_TimerDelete(&g_level.sample_timer);
  CpEvent(kEvtPending);
}

// Timer context: the sample is taken on the CP task.
void RfLevelSampleTimer(SwTimer*) { sys_PostCallNoArgs(TASK_CP, &RfLevelSample); }

void DspLevelSample(void*) {
  if (g_level.dsp_timer == nullptr) return;
  const auto v = static_cast<int16_t>(iotxrx_QueryDsp155());
  call_MeanAdd(&g_level.acc, static_cast<uint32_t>(v + kSignedBias));
  if (call_MeanCount(&g_level.acc) != CCTM_LEVEL_SAMPLES) return;
  sys_TimerDelete(&g_level.dsp_timer);
  const auto mean = static_cast<int32_t>(call_MeanValue(&g_level.acc)) - kSignedBias;
  LevelAverageEnd();
  SendLate(kId147, CCTM_STATUS_ANSWER, {mean});
}

void DspLevelTimer() { sys_PostCallNoArgs(TASK_CP, &DspLevelSample); }

/// Attenuator toggle ///

void cctm_AttenToggle(void*) {
  if (g_level.toggle_timer == nullptr) return;
  if (iotxrx_IsPinIn()) {
    iotxrx_PinOut();
  } else {
    iotxrx_PinIn();
  }
}

void cctm_AttenToggleTimer() { sys_PostCallNoArgs(TASK_CP, &cctm_AttenToggle); }

const char* const kHelp402[] = {
    "FE AGC Gain Config\r0   Auto AGC Ctrl on\r1   Auto AGC Ctrl off\r2   FE Atten Switched In\r3   FE Atten "
    "Switched Out\r",
    "4 t Atten on switching period t5   Stop Atten Toggle operation\r6 g Pin AGC Factor g dB\r7   Current FE AGC "
    "setup",
};

}  // namespace

void cctm_Cmd117(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 117)) return;
  const int32_t n = FeIntCount(c);
  bool ok = n >= 1 && n <= 3 && cctm_IntListInRange(&c->params, 0, kSweepFreqMin, kSweepFreqMax) != 0;
  for (int32_t i = 1; ok && i < n; i++) {
    ok = cctm_IntListInRange(&c->params, static_cast<uint32_t>(i), 1, CCTM_AGC_COUNT_MAX) != 0;
  }
  if (!ok) {
    reply->status = kFeStatusBad;
    return;
  }
  if (g_sweep.running) {
    reply->status = kFeStatusRefused;
    return;
  }
  g_sweep.coarse_count = n >= 2 ? static_cast<uint16_t>(FeArg(c, 1)) : kDefaultCount;
  g_sweep.fine_count = n >= 3 ? static_cast<uint16_t>(FeArg(c, 2)) : kDefaultCount;
  g_sweep.coarse = 0;
  call_MeanClear(&g_sweep.acc);
  g_sweep.best_mean = 0;
  g_sweep.best_setting = 0;
  if (cp_ConvModeGet() != 0) {
    reply->status = kFeStatusRefused;
    return;
  }
  g_sweep.running = true;
  iotxrx_AudioHoldAcquire(kSweepHold);
  iotxrx_ReceiveOnPrivateClient(static_cast<uint32_t>(FeArg(c, 0)), &AgcTunedListener);
  iotxrx_RxAudioOn();
  reply->final = 0;
}

void cctm_AgcCoarseSample(TaskMessage* m) {
  if (SweepEventExpected(m)) SweepSample(g_sweep.coarse_count, kEvtCoarseDone);
}

void cctm_AgcFineSample(TaskMessage* m) {
  if (SweepEventExpected(m)) SweepSample(g_sweep.fine_count, kEvtFineDone);
}

void cctm_AgcCoarseStepDone(TaskMessage* m) {
  if (!SweepEventExpected(m)) return;
  SweepStepMean(g_sweep.coarse);
  if (g_sweep.coarse >= kSettingMax) {
    CpEvent(kEvtFineStart);
    return;
  }
  g_sweep.coarse = static_cast<uint8_t>(g_sweep.coarse + kCoarseStep);
  (void)iotxrx_SetFrontEndTune(g_sweep.coarse);
  SweepTimerStart(&AgcCoarseTimerEvent);
}

void cctm_AgcFineStart(TaskMessage* m) {
  if (!SweepEventExpected(m)) return;
  SweepTimerDelete();
  call_MeanClear(&g_sweep.acc);
  g_sweep.best_mean = 0;
  const uint32_t b = g_sweep.best_setting;
  g_sweep.fine = static_cast<uint8_t>(b <= kFineHalfWindow ? 0 : b - kFineHalfWindow);
  g_sweep.fine_end = static_cast<uint8_t>(b + kFineHalfWindow > kSettingMax ? kSettingMax : b + kFineHalfWindow);
  (void)iotxrx_SetFrontEndTune(g_sweep.fine);
  g_sweep.best_setting = 0;
  SweepTimerStart(&AgcFineTimerEvent);
}

void cctm_AgcFineStepDone(TaskMessage* m) {
  if (!SweepEventExpected(m)) return;
  SweepStepMean(g_sweep.fine);
  if (g_sweep.fine >= g_sweep.fine_end) {
    (void)iotxrx_SetFrontEndTune(g_sweep.best_setting);
    SweepTimerDelete();
    g_sweep.running = false;
    SendLate(kId47, CCTM_STATUS_ANSWER, {g_sweep.best_setting, static_cast<int32_t>(g_sweep.best_mean)});
    return;
  }
  g_sweep.fine = static_cast<uint8_t>(g_sweep.fine + 1);
  (void)iotxrx_SetFrontEndTune(g_sweep.fine);
  SweepTimerStart(&AgcFineTimerEvent);
}

bool cctm_AgcSweepRunning() { return g_sweep.running; }

void cctm_Cmd313(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 313)) return;
  if (FeIntCount(c) != 1 || cctm_IntListInRange(&c->params, 0, -32768, 32767) == 0) {
    reply->status = kFeStatusBad;
    return;
  }
  if (g_level.running) {
    reply->status = kFeStatusRefused;
    return;
  }
  call_MeanClear(&g_level.acc);
  g_level.reference = static_cast<int16_t>(FeArg(c, 0));
  g_level.pending = &RfLevelAverageReply;
  g_level.sample_timer = sys_TimerCreateSelf(&RfLevelSampleTimer);
  if (g_level.sample_timer == nullptr) {
    log_Error(CCTM_LOG_FEAGC_TIMER, HAL_HERE(), 313, 0);
    g_level.pending = nullptr;
    reply->status = kFeStatusRefused;
    return;
  }
  g_level.running = true;
  sys_TimerStart(g_level.sample_timer, kStepMs);
  reply->final = 0;
}

void cctm_RunPendingMeasurement(TaskMessage* m) {
  const Pending fn = g_level.pending;
  g_level.pending = nullptr;
  if (fn == nullptr) {
    log_Error(CCTM_LOG_FEAGC_STRAY_EVENT, HAL_HERE(), m != nullptr ? m->id : 0, 0);
    return;
  }
  fn();
}

void cctm_Cmd387(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 387)) return;
  if (g_level.running) {
    reply->status = kFeStatusRefused;
    return;
  }
  call_MeanClear(&g_level.acc);
  if (g_level.dsp_timer == nullptr) g_level.dsp_timer = sys_TimerCreateFn(&DspLevelTimer);
  if (g_level.dsp_timer == nullptr) {
    log_Error(CCTM_LOG_FEAGC_TIMER, HAL_HERE(), 387, 0);
    reply->status = kFeStatusRefused;
    return;
  }
  g_level.running = true;
  sys_TimerStartPeriodic(g_level.dsp_timer, kStepMs);
  reply->final = 0;
}

void cctm_Cmd378(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 378)) return;
  MeanAccumulator acc;
  call_MeanClear(&acc);
  for (uint32_t i = 0; i < CCTM_LEVEL_SAMPLES; i++) call_MeanAdd(&acc, iotxrx_GetDsp42());
  FeAnswer(reply, {static_cast<int32_t>(call_MeanValue(&acc))});
}

void cctm_Cmd63(ConsoleCommand* c, ConsoleReply* reply) {
  if (FeEntry(c, reply, 63)) FeAnswer(reply, {iotxrx_GetCalWord()});
}

void cctm_Cmd64(ConsoleCommand* c, ConsoleReply* reply) {
  if (FeEntry(c, reply, 64)) FeAnswer(reply, {iotxrx_GetCalWord()});
}

void cctm_Cmd391(ConsoleCommand* c, ConsoleReply* reply) {
  if (FeEntry(c, reply, 391)) FeAnswer(reply, {static_cast<int16_t>(iotxrx_QueryDsp76())});
}

void cctm_Cmd306(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 306)) return;
  if (FeIntCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 65535) == 0) {
    reply->status = kFeStatusBad;
    return;
  }
  (void)io_Reg306Sink(static_cast<uint16_t>(FeArg(c, 0)));
}

void cctm_Cmd402(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 402)) return;
  const int32_t n = FeIntCount(c);
  if (n == 0) {
    reply->final = 0;
    cctm_PrintLines(kId161, kHelp402, 2);
    return;
  }
  if (n < 0 || FeArg(c, 0) < 0 || FeArg(c, 0) > 7) {
    reply->status = kFeStatusBad;
    return;
  }
  const int32_t key = FeArg(c, 0);
  if ((key == 4 || key == 6) && n != 2) {
    reply->status = kFeStatusBad;
    return;
  }
  switch (key) {
    case 0: iotxrx_AutoPinOn(); break;
    case 1: iotxrx_AutoPinOff(); break;
    case 2: iotxrx_PinIn(); break;
    case 3: iotxrx_PinOut(); break;
    case 4:
      if (g_level.toggle_timer == nullptr) g_level.toggle_timer = sys_TimerCreateFn(&cctm_AttenToggleTimer);
      if (g_level.toggle_timer == nullptr) {
        log_Error(CCTM_LOG_FEAGC_TIMER, HAL_HERE(), 402, 0);
        reply->status = kFeStatusRefused;
        return;
      }
      sys_TimerStartPeriodic(g_level.toggle_timer, static_cast<uint32_t>(FeArg(c, 1)));
      break;
    case 5:
      if (g_level.toggle_timer != nullptr) sys_TimerDelete(&g_level.toggle_timer);
      break;
    case 6:
      if (FeArg(c, 1) < 0 || FeArg(c, 1) > 65535) {
        reply->status = kFeStatusBad;
        return;
      }
      iotxrx_SetPinFactor(static_cast<int16_t>(FeArg(c, 1)));
      break;
    default: {
      // The printer keeps the array until its last line: static.
      static const char* lines[3];
      lines[0] = iotxrx_IsAutoPinOff() ? "Automatic Pin Switch Control Off" : "Automatic PinSwitch Control On";
      lines[1] = iotxrx_IsPinIn() ? "Rx Front-end Attenuation Switched In" : "Rx Front-end Attenuation Switched Out";
      lines[2] = g_level.toggle_timer != nullptr ? "Pin Switch switching status On" : "Pin Switch switching status Off";
      reply->final = 0;
      cctm_PrintLines(kId161, lines, 3);
      break;
    }
  }
}

bool cctm_AttenToggling() { return g_level.toggle_timer != nullptr; }

void cctm_Cmd376(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 376)) return;
  const int32_t n = FeIntCount(c);
  if (n == 0) {
    const uint32_t raw = cp_ConvModeGet() == 0 ? iotxrx_GetFrontEndTune() : 0;
    return FeAnswer(reply, {static_cast<int32_t>(iotxrx_AnalogMvOf(kFeAgcTable, raw))});
  }
  const int32_t selector = n == 2 ? FeArg(c, 1) : 1;
  if (n < 0 || n > 2 || cctm_IntListInRange(&c->params, 0, 0, kFeAgcUnitsMax) == 0 || selector < 0 ||
      selector > 3) {
    reply->status = kFeStatusBad;
    return;
  }
  const uint32_t raw = iotxrx_AnalogValueOf(kFeAgcTable, static_cast<uint32_t>(FeArg(c, 0))) & 0xFF;
  switch (selector) {
    case 0: {
      const uint32_t now = cp_ConvModeGet() == 0 ? iotxrx_GetFrontEndTune() : 0;
      FeAnswer(reply, {static_cast<int32_t>(iotxrx_AnalogMvOf(kFeAgcTable, now))});
      break;
    }
    case 1:
      if (!iotxrx_SetFrontEndTune(raw)) reply->status = kFeStatusRefused;
      break;
    case 2: {
      const uint32_t gain = iotxrx_GetPowerField(cp_GetTxClientHandle(), kTxGainField) & 0xFF;
      FeAnswer(reply, {static_cast<int32_t>(iotxrx_AnalogMvOf(kFeAgcTable, gain))});
      break;
    }
    default:
      iotxrx_SetPowerField0(cp_GetTxClientHandle(), static_cast<uint8_t>(raw));
      break;
  }
}

void cctm_Cmd388(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 388)) return;
  // The points are 16-bit values: a wider one is refused, never cut.
  if (FeIntCount(c) != 2 * IOTXRX_FE_POINTS) {
    reply->status = kFeStatusBad;
    return;
  }
  int16_t x[IOTXRX_FE_POINTS];
  int16_t y[IOTXRX_FE_POINTS];
  for (uint32_t i = 0; i < 2 * IOTXRX_FE_POINTS; i++) {
    if (cctm_IntListInRange(&c->params, i, -32768, 32767) == 0) {
      reply->status = kFeStatusBad;
      return;
    }
    (i < IOTXRX_FE_POINTS ? x[i] : y[i - IOTXRX_FE_POINTS]) = static_cast<int16_t>(FeArg(c, i));
  }
  iotxrx_SetAgcCurve(x, y);
}

void cctm_Cmd386(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 386)) return;
  if (FeIntCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 1) == 0) {
    reply->status = kFeStatusBad;
    return;
  }
  if (!cp_SetRxOption2(FeArg(c, 0) != 0)) reply->status = kFeStatusRefused;
}

void cctm_Cmd70(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 70)) return;
  if (FeIntCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 2) == 0) {
    reply->status = kFeStatusBad;
    return;
  }
  const int32_t v = FeArg(c, 0);
  const bool ok = v == 2 ? iotxrx_UpdateSpurFlag() : cp_SetRxOption1(v != 0);
  if (!ok) reply->status = kFeStatusRefused;
}

void cctm_Cmd377(ConsoleCommand* c, ConsoleReply* reply) {
  if (FeEntry(c, reply, 377)) FeAnswer(reply, {iotxrx_GetGainCorrection()});
}

void cctm_Cmd379(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 379)) return;
  const int32_t n = FeIntCount(c);
  if (n == 0) return FeAnswer(reply, {static_cast<int32_t>(iotxrx_GetAgcMv() & 0xFFFF)});
  if (n != 1 || cctm_IntListInRange(&c->params, 0, 0, kFeAgcUnitsMax) == 0) {
    reply->status = kFeStatusBad;
    return;
  }
  iotxrx_SetAgcMv(static_cast<uint16_t>(FeArg(c, 0)));
}

void cctm_Cmd382(ConsoleCommand* c, ConsoleReply* reply) {
  if (FeEntry(c, reply, 382)) iotxrx_ReleaseAgc();
}

void cctm_Cmd340(ConsoleCommand* c, ConsoleReply* reply) {
  if (FeEntry(c, reply, 340)) iotxrx_ClearGainCorrection();
}

void cctm_Cmd341(ConsoleCommand* c, ConsoleReply* reply) {
  if (FeEntry(c, reply, 341)) iotxrx_ClearLevelOffset();
}

namespace {
// One integer 0 or 1: off or on; any other form status 3.
template <typename On, typename Off>
void FeSwitch(const ConsoleCommand* c, ConsoleReply* reply, On on, Off off) {
  if (FeIntCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 1) == 0) {
    reply->status = kFeStatusBad;
    return;
  }
  if (FeArg(c, 0) != 0) {
    on();
  } else {
    off();
  }
}
}  // namespace

void cctm_Cmd390(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 390)) return;
  FeSwitch(c, reply, [] { iotxrx_SetRxControlBits28(1); }, [] { iotxrx_SetRxControlBits28(2); });
}

void cctm_Cmd375(ConsoleCommand* c, ConsoleReply* reply) {
  if (!FeEntry(c, reply, 375)) return;
  FeSwitch(c, reply, [] { iotxrx_SetRxControlBit24(); }, [] { iotxrx_ClearRxControlBit24(); });
}
