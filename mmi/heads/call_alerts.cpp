#include "mmi/heads/call_alerts.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "messages/uimmi_engine.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/key_link.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/backlight.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "pers/mode2/mode2.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/home/home_content.h"
#include "ui/status_bar/status_bar.h"
#include "messages/pers.h"

namespace {

constexpr uint32_t kSteps = 4;
constexpr uint32_t kIndicationLine = 140;
constexpr uint32_t kIndicationSecond = 141;
constexpr uint32_t kIndicationEnd = 82;
constexpr uint32_t kIndicationPrepare = 62;
constexpr uint16_t kMsgTimeOut = MSG_ID_MESSAGE_CONFIRM;
constexpr uint32_t kIndicationTone = 145;
constexpr uint32_t kRecordSize = 54;
constexpr uint32_t kLabelChars = 15;
constexpr uint32_t kStatusSlot = 14;

struct Pair {
  uint32_t type;
  uint32_t first;
  uint32_t second;
};
constexpr Pair kPairs[] = {{3, 63, 69},  {18, 63, 69}, {4, 67, 73},  {6, 67, 73},   {5, 64, 70},
                           {10, 65, 71}, {11, 66, 72}, {12, 68, 74}, {13, 203, 203}};

struct State {
  uint32_t step;
  uint16_t period;
  uint8_t lineAlertOn;
  uint8_t alertFlagA;
  uint8_t timedActive;
  uint8_t timedOn;
  uint32_t timedIndication;
};

State g{2, 0, 0, 0, 0, 0, MMI_TIMED_ALERT_NONE};
SwTimer* g_cadenceTimer;
SwStartCount g_cadenceStarts;
SwTimer* g_timedTimer;
SwStartCount g_timedStarts;

void Indication(uint32_t on, uint32_t id) { mmi_IndicationEvent(on, id, 0); }

bool Holds(const TaskMessage* m, uint32_t size) {
  if (m->size >= size) return true;
  log_Error(MMI_LOG_HOOK_SHORT, HAL_HERE(), m->id, m->size);
  return false;
}

void CadenceDue(void* args) {
  if (!sys_StartCountCurrent(&g_cadenceStarts, *static_cast<uint32_t*>(args))) return;
  mmi_CallAlertStep(false);
}

void CadenceExpired() {
  auto* count = static_cast<uint32_t*>(sys_PostCall(TASK_UIMMI_ENGINE, CadenceDue, sizeof(uint32_t)));
  *count = sys_StartCountNow(&g_cadenceStarts);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

// A period of 0 runs the timer's shortest interval (one tick).
void CadenceStart(uint32_t ms) {
  sys_StartCountBump(&g_cadenceStarts);
  sys_TimerStart(sys_TimerEnsureFn(&g_cadenceTimer, CadenceExpired), ms == 0 ? 1 : ms);
}

void CadenceStop() {
  sys_StartCountBump(&g_cadenceStarts);
  sys_TimerStopIfActive(g_cadenceTimer);
}

void LineRepeat(const HeadState* h) {
  if (mmi_HeadCallActive(mmi_CurrentHeadIndex()) || mmi_HeadLineActive(mmi_CurrentHeadIndex())) {
    (void)h;
    CadenceStart(MMI_LINE_REPEAT_MS);
  } else {
    mmi_IndicateAccept();
    mmi_IndicateAccept();
    CadenceStart(MMI_LINE_REPEAT_LONG_MS);
  }
}

void TimedDue(void* args) {
  if (!sys_StartCountCurrent(&g_timedStarts, *static_cast<uint32_t*>(args))) return;
  mmi_TimedAlertStop();
  Indication(1, kIndicationEnd);
  uint8_t* p = mmi_RequestBuild(12);
  p[9] = 0;
  p[11] = sys_LocalPortId();
  mmi_RequestSend(kMsgTimeOut, p);
}

void TimedExpired() {
  auto* count = static_cast<uint32_t*>(sys_PostCall(TASK_UIMMI_ENGINE, TimedDue, sizeof(uint32_t)));
  *count = sys_StartCountNow(&g_timedStarts);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

}  // namespace

void mmi_CallAlertStep(bool first) {
  HeadState* h = mmi_HeadStateCurrent();
  if (h == nullptr) return;
  if (first && h->operatingState != 3 && h->setupByte != 0) {
    g.step = 1;
  } else if (h->setupByte != 0) {
    g.step = 2;
    h->setupByte = 0;
    mmi_RefreshTimerStart();
  } else if (first) {
    g.step = 0;
  } else if (g.step < 3) {
    ++g.step;
  }
  if (g.step >= kSteps) SYS_FATAL(g.step, kSteps);
  if (h->slotWord != 0) {
    LineRepeat(h);
    g.step = 1;
    return;
  }
  switch (g.step) {
    case 0:
      CadenceStart(MMI_CADENCE_FIRST_MS);
      break;
    case 1:
      CadenceStart(MMI_CADENCE_SECOND_MS);
      break;
    case 2:
      Indication(1, kIndicationLine);
      CadenceStart(g.period);
      break;
    default:
      if (g.period != 0) Indication(1, kIndicationSecond);
      CadenceStart(g.period);
      break;
  }
}

void mmi_CallAlertRefresh(uint8_t slot, bool activating) {
  HeadState* h = mmi_HeadStateOf(slot);
  if (h == nullptr) return;
  const bool call = mmi_HeadCallShown(slot) || (mmi_HeadRadioMode(slot) == 2 && mmi_StartKind() == 2);
  if (!call) {
    CadenceStop();
    Indication(0, kIndicationLine);
    Indication(0, kIndicationSecond);
    h->setupByte = 0;
    return;
  }
  if (h->operatingBusy == 0 || mmi_HeadSlotStateClass(slot) != 0) {
    const bool running = sys_TimerActive(g_cadenceTimer);
    if (h->slotWord == 0) {
      if (mmi_IsCurrentHead(slot) && (h->setupByte != 0 || !running)) mmi_CallAlertStep(true);
    } else if (!running) {
      LineRepeat(h);
    }
    return;
  }
  if (h->slotByte4 != 0 && g.lineAlertOn == 0) Indication(1, kIndicationLine);
  g.lineAlertOn = h->slotByte4;
  CadenceStop();
  if (g.lineAlertOn == 0) Indication(0, kIndicationLine);
  Indication(0, kIndicationSecond);
  if (h->setupByte == 0) {
    // The tone of indication 145: its notice to the PERS task, which plays it.
    if (!activating) mmi_IndicationNoticeSend(kIndicationTone, 0);
    h->setupByte = 1;
  }
}

void mmi_CallAlertPeriodSet(uint16_t period) { g.period = period; }

uint32_t mmi_CallAlertStepValue() { return g.step; }

bool mmi_Slot14Pending() {
  const uint8_t slot = mmi_CurrentHeadIndex();
  const HeadState* h = mmi_HeadStateCurrent();
  return g.alertFlagA != 0 && h != nullptr && h->settingMode == 1 && mmi_HeadRadioMode(slot) == 2;
}

void mmi_TimedAlertStart(const uint8_t* record, uint32_t size) {
  if (size < kRecordSize) {
    log_Error(MMI_LOG_HOOK_SHORT, HAL_HERE(), 0, size);
    return;
  }
  const uint32_t type = sys_GetBe32(record + 28);
  const Pair* pair = nullptr;
  for (const Pair& p : kPairs) {
    if (p.type == type) pair = &p;
  }
  if (pair == nullptr) {
    log_Error(MMI_LOG_ALERT_TYPE, HAL_HERE(), type, 0);
    return;
  }
  mmi_TimedAlertStop();
  uint32_t first = pair->first;
  if ((type == 3 || type == 18) && record[53] != 0) first = 192;
  if (type != 13) Indication(1, kIndicationPrepare);
  mmi_BacklightTimerTick();
  g.timedOn = 1;
  g.timedActive = 1;
  const uint32_t flags = sys_GetBe32(record + 24);
  if ((flags & 0x08) != 0) {
    g.timedIndication = MMI_TIMED_ALERT_NONE;
  } else if ((flags & 0x10) != 0) {
    Indication(1, pair->second);
    g.timedIndication = pair->second;
  } else if ((flags & 0x20) != 0) {
    Indication(1, first);
    g.timedIndication = first;
  }
  sys_StartCountBump(&g_timedStarts);
  SwTimer* t = sys_TimerEnsureFn(&g_timedTimer, TimedExpired);
  sys_TimerStopIfActive(t);
  const uint32_t seconds = sys_GetBe16(record + 50);
  if (seconds != 0) sys_TimerStart(t, seconds * 1000);
}

void mmi_TimedAlertStop() {
  sys_StartCountBump(&g_timedStarts);
  if (g_timedTimer != nullptr) sys_TimerDelete(&g_timedTimer);
  Indication(0, kIndicationEnd);
  Indication(0, kIndicationPrepare);
  if (g.timedOn != 0) {
    mmi_BacklightLevelStep();
    g.timedOn = 0;
  }
  if (g.timedIndication != MMI_TIMED_ALERT_NONE) {
    Indication(0, g.timedIndication);
    g.timedIndication = MMI_TIMED_ALERT_NONE;
  }
  g.timedActive = 0;
}

void mmi_TimedAlertReset() {
  g.timedActive = 0;
  g.timedIndication = MMI_TIMED_ALERT_NONE;
  mmi_TimedAlertStop();
}

void mmi_TimedAlertEnd() {
  mmi_TimedAlertStop();
  Indication(1, kIndicationEnd);
}

bool mmi_TimedAlertActive() { return g.timedActive != 0; }
void mmi_TimedAlertActiveSet(uint8_t on) { g.timedActive = on; }
uint32_t mmi_TimedAlertIndication() { return g.timedIndication; }

void mmi_AlertSettingNotify(const TaskMessage* m) {
  if (!Holds(m, PERS_TEXT_NOTICE_AT_TEXT)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  uint8_t slot = MMI_HEAD_NONE;
  if (!mmi_HeadIndexForNode(p[10], &slot)) return;
  HeadState* h = mmi_HeadStateOf(slot);
  if (h == nullptr) return;
  g.alertFlagA = p[PERS_TEXT_NOTICE_AT_FLAG];
  // The label is the text the notice carries (the PERS task's holds at most
  // 14 characters), cut to the label's field.
  const uint32_t carried = m->size - PERS_TEXT_NOTICE_AT_TEXT;
  std::memset(h->headLabel, 0, sizeof h->headLabel);
  std::memcpy(h->headLabel, p + PERS_TEXT_NOTICE_AT_TEXT, carried < kLabelChars ? carried : kLabelChars);
  ui_HomeLineTimerRestart();
  ui_StatusIconUpdateThrottled(kStatusSlot);
}

void mmi_SlotByte2Notify(const TaskMessage* m) {
  if (!Holds(m, 14)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  HeadState* h = mmi_HeadStateCurrent();
  if (h != nullptr) h->slotByte2 = p[12];
  if (p[13] == 0) return;
  if (p[12] != 0) {
    Indication(1, 133);
    (void)ui_ShowPopupText(280);
  } else {
    Indication(1, 132);
    (void)ui_ShowPopupText(281);
  }
}

void mmi_LinkEventNotify(const TaskMessage* m) {
  if (!Holds(m, ACCESSORY_KEY_NEEDS)) return;
  const AccessoryKey key = msg_AccessoryKeyGet(m);
  auto* e = static_cast<uint8_t*>(sys_Calloc(1, KEY_CODE_BYTES));
  msg_KeyCodePut(e, MSG_KIND_HEAP_BUILT, {key.code, key.pressed});
  sys_SendMessage(TASK_UIMMI_ENGINE, MSG_ID_KEY_CODE, reinterpret_cast<TaskMessage*>(e));
  // The engine's link flag: selector 0 of the key link reports its steps.
  if (key.pressed) mmi_SelectorLinkFlag(1);
}

void mmi_Notify1C23(const TaskMessage*) { Indication(1, 117); }

void mmi_AlertEnd() { Indication(1, kIndicationEnd); }

void mmi_CallAlertsReset() {
  g = State{2, 0, 0, 0, 0, 0, MMI_TIMED_ALERT_NONE};
  // An earlier run's timers (an in-process restart) are forgotten with their heap.
  g_cadenceTimer = nullptr;
  g_timedTimer = nullptr;
  sys_StartCountBump(&g_cadenceStarts);
  sys_StartCountBump(&g_timedStarts);
}
