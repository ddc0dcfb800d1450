#include "mmi/low/event_records.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/feature_switch.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/supervision.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/indications.h"
#include "mmi/engine/battery_record.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint16_t kChannelNone = 0xFFFF;
constexpr uint32_t kTypeChannel = 1;
constexpr uint32_t kTypeLevel = 2;
constexpr uint32_t kTypeIndex = 3;
constexpr uint32_t kTypeActivity = 8;
constexpr uint32_t kTypeReset = 9;
constexpr uint32_t kTypeMode = 10;
constexpr uint32_t kTypeLast = 11;

struct Switches {
  bool notices;
  bool group;
  bool reports;
};

struct FeatureState {
  uint16_t channel;  // reported channel, kChannelNone when none
  uint8_t index;     // reported channel index + 1, 0 none
  uint8_t pending;   // activity kept by a change until the debounce ends
  uint8_t reportedOnce;
  uint8_t startSeen;
  uint8_t startFlag;
  uint8_t reported;  // reported activity
  uint32_t reasons;
  SwTimer* debounce;
  SwTimer* settle;
  SwStartCount debounceRun;
  SwStartCount settleRun;
};

Switches g_switch{false, true, false};
FeatureState g_feature{kChannelNone, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, {}, {}};
void RecordNoticeOwn(const MmiEventRecord&) {}
MmiRecordNoticeFn g_record_notice = RecordNoticeOwn;

void Dispatch(void* args) { mmi_EventDispatch(static_cast<const MmiEventRecord*>(args)); }

// Values of a state notice by its type; false for a type that names none.
bool NoticeValues(const MmiEventRecord& r, uint16_t* v1, uint16_t* v2) {
  const auto first = static_cast<uint16_t>(r.value >> 16);
  const auto second = static_cast<uint16_t>(r.value);
  *v2 = 0;
  switch (r.type) {
    case 1:
      *v1 = first;
      *v2 = second;
      return true;
    case 3:
      *v1 = second;
      return true;
    case 8:
      *v1 = second;
      *v2 = r.flag;
      return true;
    case 9:
      *v1 = 0;
      return true;
    default:
      *v1 = first;
      return r.type >= 2 && r.type <= kTypeLast;
  }
}

void SendNotice(uint32_t category, uint32_t type, uint16_t v1, uint16_t v2, uint32_t forced) {
  uint8_t* p = mmi_RequestBuild(UI_NOTICE_SIZE);
  msg_UiNoticePut(p, {category, type, v1, v2, forced});
  mmi_RequestSend(MSG_ID_UI_NOTICE, p);
}

// ---- Feature notices ---------------------------------------------------------

// Usable while on: no head record keeps a feature state that could block it.
bool FeatureUsable() { return mmi_FeatureOn(); }

uint8_t CurrentIndexPlusOne() {
  uint8_t index = 0xFF;  // none: index + 1 is 0
  if (!mmi_HeadChannelIndex(mmi_CurrentHeadIndex(), &index)) index = 0xFF;
  return static_cast<uint8_t>(index + 1);
}

void Live(uint32_t a, uint32_t b, uint32_t type) { mmi_PostStateNotice(1, a, b, type, 0); }
void Forced(uint32_t a, uint32_t b, uint32_t type) { mmi_PostStateNotice(0, a, b, type, 0); }

// Timer context: the expiry is the engine's, with the count it was started with.
template <SwStartCount FeatureState::*Run, void (*Expired)()>
void PostExpiry() {
  auto* run = static_cast<uint32_t*>(sys_PostCall(TASK_UIMMI_ENGINE,
                                                  [](void* args) {
                                                    if (sys_StartCountCurrent(&(g_feature.*Run),
                                                                              *static_cast<uint32_t*>(args)))
                                                      Expired();
                                                  },
                                                  sizeof(uint32_t)));
  *run = sys_StartCountNow(&(g_feature.*Run));
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void DeleteTimer(SwTimer** timer, SwStartCount* run) {
  if (*timer == nullptr) return;
  sys_StartCountBump(run);
  sys_TimerDelete(timer);
}

void DebounceExpired() {
  if (g_feature.debounce == nullptr || sys_TimerIsRunning(g_feature.debounce) != 0) return;
  DeleteTimer(&g_feature.debounce, &g_feature.debounceRun);
  mmi_FeatureActiveEvent(g_feature.pending, 5);
}

void SettleExpired() {
  DeleteTimer(&g_feature.settle, &g_feature.settleRun);
  mmi_FeatureChannelCheck(1);
}

void StartTimer(SwTimer** timer, SwStartCount* run, SwTimerFn fire, uint32_t ms) {
  SwTimer* t = sys_TimerEnsureFn(timer, fire);
  sys_StartCountBump(run);
  sys_TimerStart(t, ms);
}

}  // namespace

// ---- Records ---------------------------------------------------------------

MmiRecordNoticeFn mmi_EventRecordNoticeTestSet(MmiRecordNoticeFn fn) {
  return sys_HookSet(g_record_notice, fn, RecordNoticeOwn);
}

void mmi_IndicationEvent(uint32_t on, uint32_t indicationId, uint32_t arg) {
  MmiEventRecord r{};
  r.kind = MMI_RECORD_INDICATION;
  r.value = indicationId;
  r.on = static_cast<uint8_t>(on);
  r.arg = arg;
  g_record_notice(r);
  if (mmi_EngineMode() == 0) return;
  mmi_PostEventRecord(&r);
}

void mmi_PostStateNotice(uint32_t live, uint32_t a, uint32_t b, uint32_t type, uint32_t hold) {
  MmiEventRecord r{};
  r.kind = MMI_RECORD_STATE;
  r.type = type;
  r.on = static_cast<uint8_t>(live);
  r.arg = hold;
  const auto lo = static_cast<uint16_t>(a);
  switch (type) {
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 10:
      r.value = uint32_t{lo} << 16;
      break;
    case 3:
      r.value = lo;
      break;
    case 8:
      r.value = lo;
      r.flag = b != 0 ? 1 : 0;
      break;
    case 9:
      r.value = 0;
      break;
    default:
      r.value = uint32_t{lo} << 16 | static_cast<uint16_t>(b);
      break;
  }
  g_record_notice(r);
  if (mmi_EngineMode() == 0) return;
  mmi_PostEventRecord(&r);
}

void mmi_PostEventRecord(const MmiEventRecord* record) {
  void* args = sys_PostCall(TASK_UIMMI_ENGINE, Dispatch, sizeof(MmiEventRecord));
  std::memcpy(args, record, sizeof(MmiEventRecord));
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void mmi_EventDispatch(const MmiEventRecord* record) {
  if (record->kind == MMI_RECORD_INDICATION) {
    mmi_IndicationProcess(record);
  } else if (record->kind == MMI_RECORD_STATE) {
    mmi_StateNoticeSend(record);
  }
}

void mmi_StateNoticeSend(const MmiEventRecord* record) {
  uint16_t v1 = 0;
  uint16_t v2 = 0;
  if (!NoticeValues(*record, &v1, &v2)) {
    log_Error(MMI_LOG_NOTICE_TYPE, HAL_CALLER(), record->type, 0);
    return;
  }
  const bool live = record->on != 0;
  if (live && (record->arg != 0 || !g_switch.notices)) return;
  SendNotice(2, record->type, v1, v2, live ? 0 : 1);
}

void mmi_IndicationNoticeSend(uint32_t indicationId, uint32_t off) {
  SendNotice(1, 0, static_cast<uint16_t>(indicationId), 0xFFFF, off);
}

void mmi_SettingNoticeSend(uint32_t code) {
  uint8_t* p = mmi_RequestBuild(UI_SETTING_NOTICE_SIZE);
  sys_PutBe32(p + UI_SETTING_NOTICE_AT_CODE, code);
  mmi_RequestSend(MSG_ID_UI_SETTING_NOTICE, p);
}

void mmi_IndicationExpiredPost(uint32_t indicationId) {
  auto* p = static_cast<uint8_t*>(sys_Malloc(INDICATION_EXPIRED_SIZE));
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = INDICATION_EXPIRED_SIZE;
  m->id = MSG_ID_INDICATION_EXPIRED;
  m->kind = MSG_KIND_HEAP_BUILT;
  sys_PutBe32(p + 8, indicationId);
  sys_SendMessage(TASK_UIMMI_ENGINE, MSG_ID_INDICATION_EXPIRED, m);
}

// ---- Switches ----------------------------------------------------------------

void mmi_NoticesEnable() { g_switch.notices = true; }
void mmi_NoticesDisable() { g_switch.notices = false; }
bool mmi_NoticesEnabled() { return g_switch.notices; }
void mmi_GroupEnable() { g_switch.group = true; }
void mmi_GroupDisable() { g_switch.group = false; }
bool mmi_GroupEnabled() { return g_switch.group; }
bool mmi_IndicationModuleFlag() { return g_switch.notices; }
void mmi_SetOption1CE0(uint32_t on) { g_switch.reports = on != 0; }
bool mmi_IndicatorReportsEnabled() { return g_switch.reports; }

void mmi_NoticeSwitchesInit() {
  g_switch.notices = false;
  g_switch.group = true;
  g_switch.reports = false;
  g_feature = FeatureState{kChannelNone, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, {}, {}};
}

// ---- Feature notices ---------------------------------------------------------

uint16_t mmi_FeatureChannelGet() {
  const uint8_t head = mmi_CurrentHeadIndex();
  if (mmi_HeadAltSelected() != 0 && mmi_HeadAltSelectionMode() == 0) return mmi_HeadAltChannelNumber(head);
  return mmi_HeadChannelNumber(head);
}

void mmi_FeatureChannelInit() {
  g_feature.channel = mmi_FeatureChannelGet();
  g_feature.index = CurrentIndexPlusOne();
}

void mmi_FeatureIndexForget() { g_feature.index = 0; }
void mmi_FeatureChannelForget() { g_feature.channel = kChannelNone; }

void mmi_FeatureChannelReport() {
  g_feature.channel = mmi_FeatureChannelGet();
  g_feature.index = CurrentIndexPlusOne();
  Live(g_feature.channel, g_feature.index, kTypeChannel);
}

void mmi_FeatureChannelCheck(uint32_t onlyOnChange) {
  if (g_feature.settle != nullptr || (g_feature.reasons & MMI_FEATURE_REASON_SETTLE) != 0) return;
  if (!FeatureUsable()) return;
  const uint16_t channel = mmi_FeatureChannelGet();
  const bool changed = channel != g_feature.channel || CurrentIndexPlusOne() != g_feature.index;
  if (onlyOnChange != 0 && !changed) return;
  if (channel == kChannelNone || !mmi_FeatureChannelSetting()) return;
  mmi_FeatureChannelReport();
}

void mmi_FeatureIndexReport() {
  g_feature.index = CurrentIndexPlusOne();
  Live(g_feature.index, 0, kTypeIndex);
}

bool mmi_FeatureIndexCheck() {
  if (!FeatureUsable()) return false;
  const uint8_t index = CurrentIndexPlusOne();
  if (index != g_feature.index && index != 0) mmi_FeatureIndexReport();
  return true;
}

void mmi_FeatureLevelReport(uint32_t level) { Live(level, 0, kTypeLevel); }

uint32_t mmi_FeatureLevelCheck(uint32_t level) {
  const uint32_t allowed = mmi_HeadFeatureAllowed(mmi_CurrentHeadIndex());
  if (level == 0 || !FeatureUsable() || allowed == 0) return 0;
  mmi_FeatureLevelReport(level);
  return allowed;
}

void mmi_FeatureReset() { Live(0, 0, kTypeReset); }
void mmi_FeatureModeReport(uint32_t mode) { Live(mode, 0, kTypeMode); }

uint32_t mmi_FeatureModeSelect(uint32_t mode) {
  if (mode < 1 || mode > 3) {
    log_Error(MMI_LOG_FEATURE_MODE, HAL_CALLER(), mode, 0);
    return 0;
  }
  if (mmi_FeatureModeSetting()) {
    for (uint32_t m = 1; m <= 3; m++) Forced(m, 0, kTypeMode);
  }
  const uint32_t allowed = mmi_HeadFeatureAllowed(mmi_CurrentHeadIndex());
  if (allowed != 0) mmi_FeatureModeReport(mode);
  return allowed;
}

void mmi_FeatureIndicatorsRefresh() {
  if (!mmi_FeatureStarted()) return;
  const bool on = mmi_FeatureOn();
  if (g_feature.channel != kChannelNone && on) Forced(g_feature.channel, g_feature.index, kTypeChannel);
  if (g_feature.index != 0 && on) Forced(g_feature.index, 0, kTypeIndex);
  Forced(MMI_FEATURE_ACTIVITY_VALUE, g_feature.reported, kTypeActivity);
  if (mmi_FeatureModeSetting()) {
    for (uint32_t m = 1; m <= 3; m++) Forced(m, 0, kTypeMode);
  }
  const uint32_t level = mmi_StatusLevel();
  if (level != 0 && on) Forced(level, 0, kTypeLevel);
}

void mmi_FeatureActiveEvent(uint32_t active, uint32_t event) {
  if (!mmi_FeatureOn()) return;
  const uint8_t state = active != 0 ? 1 : 0;
  if (event == 3 || event > 5) return;
  if (event == 4) {
    g_feature.startSeen = 1;
    if (g_feature.startFlag == 0) return;
  }
  const bool carriesValue = event != 0;
  if (carriesValue && g_feature.startSeen == 0) return;
  if (event == 1) {
    StartTimer(&g_feature.debounce, &g_feature.debounceRun, PostExpiry<&FeatureState::debounceRun, DebounceExpired>,
               MMI_FEATURE_DEBOUNCE_MS);
    g_feature.pending = state;
    return;
  }
  if (g_feature.reportedOnce != 0 && carriesValue && state == g_feature.reported) return;
  DeleteTimer(&g_feature.debounce, &g_feature.debounceRun);
  if (event == 0) {
    mmi_FeatureIndicatorsRefresh();
  } else {
    Forced(MMI_FEATURE_ACTIVITY_VALUE, g_feature.reported, kTypeActivity);
  }
  Live(MMI_FEATURE_ACTIVITY_VALUE, state, kTypeActivity);
  g_feature.reported = state;
  g_feature.pending = state;
  g_feature.reportedOnce = 1;
}

void mmi_FeatureStartEvent(uint32_t startFlag, uint32_t value) {
  g_feature.startFlag = startFlag != 0 ? 1 : 0;
  g_feature.reported = value != 0 ? 1 : 0;
  mmi_FeatureActiveEvent(mmi_AnySupervisionRunning() ? 1 : 0, 4);
}

void mmi_FeatureReasonSet(uint32_t bits) { g_feature.reasons |= bits; }

void mmi_FeatureReasonClear(uint32_t bits) {
  const uint32_t held = g_feature.reasons & bits & ~1u;
  if (held != 0 && (bits & MMI_FEATURE_REASON_SETTLE) != 0) {
    if ((bits & MMI_FEATURE_REASON_REFRESH) != 0) {
      mmi_FeatureChannelInit();
    } else {
      mmi_FeatureChannelForget();
    }
    StartTimer(&g_feature.settle, &g_feature.settleRun, PostExpiry<&FeatureState::settleRun, SettleExpired>,
               MMI_FEATURE_SETTLE_MS);
  }
  g_feature.reasons &= ~bits;
}

void mmi_FeatureDebounceExpireNow() { PostExpiry<&FeatureState::debounceRun, DebounceExpired>(); }

uint32_t mmi_FeatureStaleExpiries() { return g_feature.debounceRun.stale + g_feature.settleRun.stale; }

void mmi_EventRecordsTestReset() {
  if (g_feature.debounce != nullptr) sys_TimerDelete(&g_feature.debounce);
  if (g_feature.settle != nullptr) sys_TimerDelete(&g_feature.settle);
  g_feature = FeatureState{kChannelNone, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, {}, {}};
  g_switch = Switches{false, true, false};
  g_record_notice = RecordNoticeOwn;
}
