#include "calls/radio_status.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/netscan/net_scan_queries.h"
#include "drivers/structured_log.h"
#include "pers/core/pers_startup.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/dsp_quality_measure.h"
#include "radio_hw/tx_supervision.h"
#include "serial_cmd/scp_status_reports.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_config.h"
#include "trunking/trk_quality.h"
#include "trunking/trunked_indication.h"

namespace {

constexpr uint32_t kReplySize = 28;
constexpr uint32_t kCheckSize = STATUS_REPLY_BYTES;
constexpr uint16_t kFullScale = 10000;
constexpr uint16_t kNoSignalReport = 0xFFFF;

enum QueryKind : uint32_t {
  kQueryQuality = 6,
  kQueryFrequencies = 10,
  kQueryLimit = 11,
  kQueryEvent = 12,
  kQueryFrequencyReport = 23,
  kQueryReport = 24,
  kQueryMessage = 28,
};
enum ItemKind : uint32_t {
  kItemMeasure = 6,
  kItemForcedMode = 7,
  kItemRegistered = 8,
  kItemSignal = 25,
  kItemQuality = 26,
  kItemLimit = 27,
};

struct RadioStatusValues {
  uint32_t value1, value2, value3;
  SwTimer* reportTimer;
  uint8_t reportSignal, reportQuality, reportLimit;
  int16_t signalValue = CALL_NO_SIGNAL;
  char signalText[CALL_SIGNAL_TEXT_MAX + 1];
  uint16_t qualityValue = CALL_NO_QUALITY_LIMIT;
  uint8_t reportPending;  // a report posted and not yet taken (timer context and PERS task, under the lock)
  uint32_t skipped;
};
RadioStatusValues g;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }
uint32_t W(const TaskMessage* m, uint32_t at) {
  return m->size >= at + 4 ? sys_GetBe32(Bytes(m) + at) : 0;
}

TaskMessage* HeapMessage(uint32_t size) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(size));
  std::memset(m, 0, size);
  m->size = static_cast<uint16_t>(size);
  m->kind = MSG_KIND_HEAP_BUILT;
  return m;
}

void Reply(const TaskMessage* q, uint32_t kind) {
  TaskMessage* m = HeapMessage(kReplySize);
  auto* b = reinterpret_cast<uint8_t*>(m);
  b[8] = q->size > 9 ? Bytes(q)[8] : 0;
  b[9] = q->size > 9 ? Bytes(q)[9] : 0;
  b[10] = sys_LocalNodeId();
  b[11] = 0;
  sys_PutBe32(b + 12, kind);
  sys_PutBe32(b + 16, g.value1);
  sys_PutBe32(b + 20, g.value2);
  sys_PutBe32(b + 24, g.value3);
  sys_SendMessage(TASK_PERS, MSG_ID_MEASURE_ANSWER, m);  // frees m
}

bool Mode(uint32_t mode) { return pers_GetMode() == mode; }

void DeleteReportTimer() {
  if (g.reportTimer != nullptr) sys_TimerDelete(&g.reportTimer);
}

// PERS task: the three values, each 0 when its report flag is off unless it
// is its own marker.
void ReportTaken(void*) {
  const int16_t signal = call_GetSignalValue();
  uint16_t v[3] = {signal == CALL_NO_SIGNAL ? kNoSignalReport : static_cast<uint16_t>(signal),
                   call_GetQualityAverage(), call_GetQualityLimitValue()};
  if (g.reportSignal == 0 && v[0] != kNoSignalReport) v[0] = 0;
  if (g.reportQuality == 0 && v[1] != CALL_NO_QUALITY) v[1] = 0;
  if (g.reportLimit == 0 && v[2] != CALL_NO_QUALITY_LIMIT) v[2] = 0;
  {
    KernSchedLockGuard lock;
    g.reportPending = 0;
  }
  void* args = sys_PostCall(TASK_PERS, scp_PeriodicStatusReport, sizeof v);
  std::memcpy(args, v, sizeof v);
  sys_PostCommit(TASK_PERS);
}

// Timer context: posts the report unless the previous one is still queued.
void ReportExpired() {
  {
    KernSchedLockGuard lock;
    if (g.reportPending != 0) {
      g.skipped++;
      return;
    }
    g.reportPending = 1;
  }
  sys_PostCallNoArgs(TASK_PERS, ReportTaken);
}

void MeasureSwitch(uint8_t on) {
  if (Mode(PERS_MODE_RADIO_LOCATION)) dsp_QualityMeasureSwitch(on);
}

bool Unregistered() { return pers_IsTrunkedScopeUnregistered(); }

void ForcedMode() {
  static const TrkForcedModeRequest kRequest = {1, nullptr};
  trk_PostForcedModeRequest(&kRequest);
}

void ForcedModeIfTrunkedChannel() {
  if (!Unregistered() && cp_GetActiveChannelMode() == 2) ForcedMode();
}

void Enable(uint32_t kind) {
  if (kind <= 5) return trk_RequestIndication(kind);
  switch (kind) {
    case kItemMeasure: return MeasureSwitch(1);
    case kItemForcedMode:
      if (!Unregistered()) ForcedMode();
      return;
    case kItemRegistered:
      if (!Unregistered()) {
        static const TrkRegisteredChannel kChannel = {1, 1, 0, nullptr};
        trk_PostRegisteredChannel(&kChannel);
      }
      return;
    case kItemSignal: g.reportSignal = 1; return;
    case kItemQuality:
      g.reportQuality = 1;
      return MeasureSwitch(1);
    case kItemLimit: g.reportLimit = 1; return;
    default: return;
  }
}

void Disable(uint32_t kind) {
  switch (kind) {
    case 0:
    case 3: return trk_StopIndicationThen(ForcedModeIfTrunkedChannel);
    case kItemMeasure:
      MeasureSwitch(0);
      return ForcedModeIfTrunkedChannel();
    case kItemSignal: g.reportSignal = 0; return;
    // The measurement stays on: other users of the quality value may still
    // read it.
    case kItemQuality:
      g.reportQuality = 0;
      return MeasureSwitch(1);
    case kItemLimit: g.reportLimit = 0; return;
    default: return;
  }
}

uint32_t ChannelModeNibble() {
  const uint32_t mode = cp_GetActiveChannelMode();
  return mode <= 3 ? mode + 1 : 0;
}

uint32_t NetworkNibble() {
  switch (trk_GetCurrentNetworkType()) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 3;
    case 3: return 2;
    case 6: {
      const uint32_t s = trk_GetSwitchableMode();
      return s == 1 ? 0 : s == 2 ? 1 : 5;
    }
    default: return 5;
  }
}

}  // namespace

/// Values ///

uint16_t call_GetQualityAverage() {
  return Mode(PERS_MODE_RADIO_LOCATION) ? trk_GetQualityParamB() : CALL_NO_QUALITY;
}

uint16_t call_GetQualityLimitValue() {
  if (Mode(PERS_MODE_RADIO_LOCATION)) return trk_ClampToQualityLimit(kFullScale);
  if (Mode(PERS_MODE_RADIO)) return CALL_NO_QUALITY_LIMIT;
  return g.qualityValue;
}

int16_t call_GetSignalValue() {
  if (iotxrx_GetRadioStatusByte() != 0 && cp_GetActiveChannelMode() != 2) return CALL_NO_SIGNAL;
  return g.signalValue;
}

uint8_t call_GetQualityPercent() {
  const uint32_t mode = cp_GetActiveChannelMode();
  uint32_t v = CALL_NO_QUALITY_LIMIT;
  if (mode == 1 || mode == 2) v = trk_ClampToQualityLimit(kFullScale);
  if (mode == 3) v = g.qualityValue;
  return v > kFullScale ? 255 : static_cast<uint8_t>((v + 50) / 100);
}

uint32_t call_GetStatusWord() {
  const uint32_t site = trk_GetSiteServiceState();
  return ChannelModeNibble() | NetworkNibble() << 4 | (site <= 2 ? site : 0) << 8;
}

/// Messages ///

void call_RadioStatusQuery(const TaskMessage* m) {
  const uint32_t kind = W(m, REQUEST_WORDS_AT_FIRST);
  g.value1 = g.value2 = g.value3 = 0;
  switch (kind) {
    case kQueryQuality:
      g.value1 = call_GetQualityAverage();
      g.value3 = call_GetStatusWord();
      return Reply(m, kind);
    case kQueryFrequencies:
    case kQueryFrequencyReport:
      g.value1 = cp_GetRxFrequency();
      g.value2 = cp_GetTxFrequency();
      g.value3 = call_GetStatusWord();
      if (kind == kQueryFrequencyReport) return scp_FrequencyReport(g.value1, g.value2);
      return Reply(m, kind);
    case kQueryLimit:
      g.value1 = call_GetQualityLimitValue();
      g.value3 = call_GetStatusWord();
      return Reply(m, kind);
    case kQueryEvent:
      return sys_SendEvent(TASK_CP, CALL_EVT_STATUS_QUERY12, 0);
    case kQueryReport: {
      const uint16_t period = m->size >= 18 ? sys_GetBe16(Bytes(m) + 16) : 0;
      DeleteReportTimer();
      if (period == 0) {
        g.reportSignal = g.reportQuality = g.reportLimit = 0;
        if (Mode(PERS_MODE_RADIO_LOCATION)) dsp_QualityMeasureSwitch(0);
        return;
      }
      g.reportTimer = sys_TimerCreateFn(ReportExpired);
      sys_TimerStartPeriodic(g.reportTimer, period);
      return;
    }
    case kQueryMessage: {
      const TaskMessage head = {8, CALL_MSG_STATUS_QUERY28, 0};
      return sys_SendCopy(TASK_CP, &head);
    }
    default:
      return Reply(m, kind);
  }
}

void call_RadioStatusItems(const TaskMessage* m) {
  const uint32_t kind = W(m, REQUEST_WORDS_AT_FIRST);
  const uint32_t word = W(m, REQUEST_WORDS_AT_SECOND);
  if (word == 0) return Enable(kind);
  if (word == 1) return Disable(kind);
  log_Error(CALL_LOG_STATUS_ITEM_WORD, HAL_HERE(), word, kind);
}

void call_RadioStatusCheck(const TaskMessage* m) {
  const uint32_t kind = W(m, REQUEST_WORDS_AT_FIRST);
  uint32_t first = 0, second = 0;
  switch (kind) {
    case 1: first = log_SmlogIsActive() ? 1 : 0; break;
    case 2: log_SmlogPause(); break;
    case 3: second = log_SmlogResume() == 0 ? 1 : 2; break;  // 0: resumed
    default: break;
  }
  TaskMessage* r = HeapMessage(kCheckSize);
  auto* b = reinterpret_cast<uint8_t*>(r);
  b[8] = m->size > 11 ? Bytes(m)[10] : 0;
  b[9] = m->size > 11 ? Bytes(m)[11] : 0;
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
  sys_PutBe32(b + STATUS_REPLY_AT_KIND, kind);
  sys_PutBe32(b + STATUS_REPLY_AT_FIRST, first);
  sys_PutBe32(b + STATUS_REPLY_AT_SECOND, second);
  sys_SendMessage(TASK_PERS, CALL_MSG_STATUS_REPLY, r);  // frees r
}

void call_RadioStatusSetSignal(int16_t value, const char* text, uint32_t length) {
  const uint32_t n = length < CALL_SIGNAL_TEXT_MAX ? length : CALL_SIGNAL_TEXT_MAX;
  g.signalValue = value;
  std::memset(g.signalText, 0, sizeof g.signalText);
  std::memcpy(g.signalText, text, strnlen(text, n));
}

/// Test support ///

RadioStatusView call_RadioStatusView() {
  RadioStatusView v{g.reportSignal, g.reportQuality, g.reportLimit,
                    g.reportTimer != nullptr && sys_TimerIsRunning(g.reportTimer) != 0, g.signalValue, {}, g.skipped};
  std::memcpy(v.signalText, g.signalText, sizeof v.signalText);
  return v;
}

void call_RadioStatusTestReset() {
  DeleteReportTimer();
  g = {};
}

void call_RadioStatusTestSetQuality(uint16_t value) { g.qualityValue = value; }

void call_RadioStatusTestExpire() { ReportExpired(); }
