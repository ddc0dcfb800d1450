#include "mmi/heads/supervision.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "drivers/dio.h"
#include "mmi/engine/access_code.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/event_records.h"
#include "mmi/low/function_lights.h"
#include "mmi/low/user_feedback.h"
#include "pers/trunked/supervision.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/menus/choice_builders.h"

namespace {

enum Field : uint32_t { kAvailable, kMode, kState, kEnabled, kAlert, kWord, kSelectable, kPhase };

constexpr uint16_t kMsgSwitch = SUP_MSG_SWITCH;
constexpr uint16_t kMsgStateReport = 0x1C5D;
constexpr uint16_t kMsgInputReport = 0x1C9F;
constexpr uint32_t kFunctionNumber = 17;
constexpr uint32_t kMissedLimit = 4;
constexpr uint32_t kEngineModeRemote = 5;

struct State {
  uint32_t lastState;
  uint8_t countdown;
  uint8_t missedCount;
  uint16_t progress;
  uint8_t notice;
};

State g{0, 0, 0, MMI_SUPERVISION_PROGRESS_FULL, 0};
// The lines this module configured as outputs (bit per line).
uint32_t g_outputs;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

bool Holds(const TaskMessage* m, uint32_t size) {
  if (m->size >= size) return true;
  log_Error(MMI_LOG_SUPERVISION_SHORT, HAL_HERE(), m->id, m->size);
  return false;
}

HeadState* Addressed(const TaskMessage* m) {
  uint8_t slot = MMI_HEAD_NONE;
  if (!mmi_HeadIndexForNode(Bytes(m)[10], &slot)) return nullptr;
  return mmi_HeadStateOf(slot);
}

uint32_t Current(Field f) {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr ? s->supervision[f] : 0;
}

bool ActiveOf(const HeadState* s) {
  if (s == nullptr) return false;
  const uint32_t state = s->supervision[kState];
  return (state >= 1 && state <= 4) || (state == 0 && s->supervision[kEnabled] != 0);
}

bool AlertShownAnywhere() { return mmi_AnySupervisionAlert() != 0; }

void Indication(uint32_t on, uint32_t id) { mmi_IndicationEvent(on, id, 0); }

void RedrawUnlessRemote() {
  if (mmi_EngineMode() != kEngineModeRemote) mmi_HomeRefresh(0);
}

// Local node and port both ways.
uint8_t* Request(uint32_t size) {
  uint8_t* p = mmi_RequestBuild(size);
  p[9] = sys_LocalPortId();
  p[11] = sys_LocalPortId();
  return p;
}

// I/O service context: only the report goes out.
void InputChanged(uint32_t line, uint32_t level) {
  uint8_t* p = mmi_RequestBuild(20);
  p[11] = sys_LocalPortId();
  sys_PutBe32(p + 12, io_DioPinNumberFromLine(line));
  sys_PutBe32(p + 16, level == 1 ? 1 : 0);
  mmi_RequestSend(kMsgInputReport, p);
}

bool KnownLine(uint32_t pin, uint8_t* line) {
  if (pin < IO_DIO_PIN_NUMBER_FIRST || pin >= IO_DIO_PIN_NUMBER_FIRST + IO_DIO_LINES) return false;
  const uint32_t l = io_DioLineFromPinNumber(pin);
  if (l >= IO_DIO_LINES) return false;
  *line = static_cast<uint8_t>(l);
  return true;
}

bool Ok(uint32_t pin, uint32_t result) {
  if (result == IO_DIO_OK) return true;
  log_Error(MMI_LOG_DIO_FAILED, HAL_HERE(), pin, result);
  return false;
}

}  // namespace

bool mmi_SupervisionPresent() { return Current(kAvailable) != 0; }

bool mmi_SupervisionActive(uint8_t slot) { return ActiveOf(mmi_HeadStateOf(slot)); }

bool mmi_SupervisionActiveCurrent() { return ActiveOf(mmi_HeadStateCurrent()); }

bool mmi_AnySupervisionActive() {
  for (uint8_t slot = 0; slot < MMI_HEAD_SLOTS; ++slot) {
    if (ActiveOf(mmi_HeadStateOf(slot))) return true;
  }
  return false;
}

uint32_t mmi_AnySupervisionAlert() {
  uint32_t alert = 0;
  for (uint8_t slot = 0; slot < MMI_HEAD_SLOTS; ++slot) {
    const HeadState* s = mmi_HeadStateOf(slot);
    if (s != nullptr && s->supervision[kAlert] != 0) alert = s->supervision[kAlert];
  }
  return alert;
}

uint32_t mmi_AnySupervisionPhase() {
  for (uint8_t slot = 0; slot < MMI_HEAD_SLOTS; ++slot) {
    const HeadState* s = mmi_HeadStateOf(slot);
    if (s == nullptr) continue;
    const uint32_t phase = s->supervision[kPhase];
    if (phase != 0 && phase != 6 && phase != 7) return phase;
  }
  return 0;
}

bool mmi_AnySupervisionRunning() {
  for (uint8_t slot = 0; slot < MMI_HEAD_SLOTS; ++slot) {
    const HeadState* s = mmi_HeadStateOf(slot);
    if (s == nullptr) continue;
    const uint32_t state = s->supervision[kState];
    if (state == 0) return s->supervision[kEnabled] != 0;
    if ((state >= 1 && state <= 4) || state == 6) return true;
  }
  return false;
}

bool mmi_SupervisionSelectable() { return Current(kSelectable) != 0; }

bool mmi_SupervisionReady() { return Current(kAvailable) == 2; }

bool mmi_SupervisionSend(uint32_t on, uint32_t value) {
  if (!mmi_SupervisionReady()) return false;
  uint8_t* p = Request(SUP_SWITCH_BYTES);
  p[SUP_SWITCH_AT_WANTED] = static_cast<uint8_t>(on);
  sys_PutBe32(p + SUP_SWITCH_AT_REQUESTER, value);
  mmi_RequestSend(kMsgSwitch, p);
  return true;
}

void mmi_SupervisionStateSet(uint32_t state) {
  uint8_t* p = Request(16);
  sys_PutBe32(p + 12, state);
  mmi_RequestSend(kMsgStateReport, p);
}

bool mmi_SupervisionToggle() { return mmi_SupervisionSend(mmi_SupervisionActiveCurrent() ? 0 : 1, 0); }

void mmi_SupervisionOn(uint32_t value) {
  if (!mmi_SupervisionPresent() || (value != 0 && mmi_SupervisionActiveCurrent())) return;
  (void)mmi_SupervisionSend(1, value);
}

void mmi_SupervisionOff(uint32_t value) {
  if (!mmi_SupervisionPresent() || (value != 0 && !mmi_SupervisionActiveCurrent())) return;
  (void)mmi_SupervisionSend(0, value);
}

void mmi_SupervisionMenu() {
  if (mmi_SupervisionSelectable()) {
    ChoiceListTemplate t;
    ui_ChoiceTemplateInit(&t, MMI_SUPERVISION_CHOICE_ITEM, MMI_SUPERVISION_CHOICE_TITLE,
                          [](QwWindow*, uint32_t v) -> uint32_t {
                            mmi_SupervisionChoice(v);
                            return 0;
                          });
    ui_ChoiceTemplateAddOptionId(&t, 2, 0);
    ui_ChoiceTemplateAddOptionId(&t, 1, 0);
    ui_ChoiceTemplateSetValue(&t, mmi_SupervisionActiveCurrent() ? 2 : 1);
    (void)ui_ChoiceTemplateOpen(&t, 0);
    return;
  }
  (void)ui_ShowPopupTextFlagged(mmi_StartupNotDone() ? 965 : 966);
}

void mmi_SupervisionChoice(uint32_t value) {
  switch (value) {
    case 2:
      mmi_SupervisionOn(0);
      break;
    case 1:
      mmi_SupervisionOff(0);
      break;
    default:
      SYS_FATAL(value, 0);  // only this list's own options reach here
  }
}

void mmi_SupervisionIndicator() {
  if (mmi_SupervisionActiveCurrent()) {
    mmi_IndicatorOn(kFunctionNumber, sys_LocalNodeId());
  } else {
    mmi_IndicatorOff(kFunctionNumber, sys_LocalNodeId());
  }
}

void mmi_SupervisionProgressNotify(const TaskMessage* m) {
  if (!Holds(m, 14)) return;
  if (g.lastState == 4 && g.countdown != 0) {
    --g.countdown;
    if (g.countdown == 0) (void)ui_ShowPopupWithArgs(MMI_SUPERVISION_ITEM_POPUP, 1, 573, nullptr);
  }
  g.progress = sys_GetBe16(Bytes(m) + 12);
  sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_REFRESH, 0);
}

void mmi_SupervisionSwitchNotify(const TaskMessage* m) {
  if (!Holds(m, SUP_ENABLE_BYTES)) return;
  HeadState* s = Addressed(m);
  if (s == nullptr) return;
  const uint32_t kind = sys_GetBe32(Bytes(m) + SUP_ENABLE_AT_CODE);
  const uint32_t code = sys_GetBe32(Bytes(m) + SUP_ENABLE_AT_REQUESTER);
  if (kind == 5) s->supervision[kSelectable] = 1;
  if (kind == 6) s->supervision[kSelectable] = 0;
  if ((mmi_AnySupervisionActive() && !ActiveOf(s)) || !mmi_SupervisionPresent()) return;
  switch (kind) {
    case 0:
    case 1:
      s->supervision[kEnabled] = kind;
      mmi_SupervisionIndicator();
      mmi_SupervisionResult(kind, code);
      break;
    case 2:
      mmi_SupervisionResult(2, 0);
      break;
    case 3:
      if (code == 0) mmi_IndicateReject();
      break;
    case 4:
      if (code == 0) {
        mmi_IndicateReject();
        mmi_SupervisionResult(3, 0);
      }
      break;
    default:
      break;
  }
}

void mmi_SupervisionStateNotify(const TaskMessage* m) {
  if (!Holds(m, 16)) return;
  const uint32_t next = sys_GetBe32(Bytes(m) + 12);
  HeadState* s = Addressed(m);
  if (s != nullptr) s->supervision[kState] = next;
  const uint32_t old = g.lastState;
  if (next == old) return;
  if (old == 2) Indication(0, 130);
  if ((old == 2 || old == 4) && AlertShownAnywhere()) RedrawUnlessRemote();
  if (old == 1 && next == 7) mmi_SupervisionResult(0, 1);
  if (old == 7 && next == 1) mmi_SupervisionResult(1, 1);
  if (next == 4 && AlertShownAnywhere()) g.countdown = 3;
  if (next == 5 && AlertShownAnywhere()) RedrawUnlessRemote();
  if (next == 2 && (old == 0 || old == 1 || old == 6)) {
    Indication(1, 130);
    if (AlertShownAnywhere()) (void)ui_ShowPopupWithArgs(MMI_SUPERVISION_ITEM_POPUP, 1, 307, nullptr);
  }
  g.lastState = next;
  sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_REFRESH, 0);
  mmi_SupervisionIndicator();
}

void mmi_SupervisionHeadNotify(const TaskMessage* m) {
  if (!Holds(m, SUP_CONFIG_BYTES)) return;
  HeadState* s = Addressed(m);
  if (s == nullptr) return;
  const uint8_t* p = Bytes(m);
  s->supervision[kAvailable] = sys_GetBe32(p + SUP_CONFIG_AT_MODE);
  s->supervision[kMode] = sys_GetBe32(p + SUP_CONFIG_AT_ACTION);
  s->supervision[kWord] = sys_GetBe32(p + SUP_CONFIG_AT_PERIOD);
  s->supervision[kAlert] = p[SUP_CONFIG_AT_FLAG_A];
  s->supervision[kEnabled] = p[SUP_CONFIG_AT_ENABLED];
  s->supervision[kPhase] = sys_GetBe32(p + SUP_CONFIG_AT_SAVED);
}

void mmi_SupervisionResult(uint32_t kind, uint32_t code) {
  if (code != 0 && code != 2) return;
  switch (kind) {
    case 2:
      if (mmi_StartupNotDone()) mmi_IndicateReject();
      break;
    case 3:
      (void)ui_ShowPopupText(mmi_StartupNotDone() ? 965 : 966);
      break;
    case 1:
      Indication(1, 133);
      (void)ui_ShowPopupText(305);
      break;
    case 0:
      Indication(1, 132);
      (void)ui_ShowPopupText(306);
      break;
    default:
      break;
  }
}

bool mmi_SupervisionAlertShown() {
  if (!mmi_AnySupervisionActive() || !AlertShownAnywhere()) return false;
  switch (g.lastState) {
    case 1:
    case 2:
      return mmi_AnySupervisionAlert() != 0;
    case 4:
      return g.countdown == 0;
    default:
      return false;
  }
}

void mmi_SupervisionMissed(bool reacted) {
  if (g.lastState != 3 || Current(kMode) != 2) return;
  if (reacted) {
    Indication(1, 80);
    if (AlertShownAnywhere()) (void)ui_ShowPopupText(874);
    g.missedCount = 0;
    return;
  }
  ++g.missedCount;
  if (g.missedCount > kMissedLimit) g.missedCount = 0;
}

uint32_t mmi_SupervisionLastState() { return g.lastState; }
uint32_t mmi_SupervisionProgress() { return g.progress; }
uint32_t mmi_SupervisionMissedCount() { return g.missedCount; }

void mmi_SupervisionNotice(uint32_t on) {
  if (on != 0 && mmi_HeadOption12() != 0) {
    g.notice = 1;
    Indication(1, 54);
    (void)ui_ShowPopupText(289);
  } else {
    g.notice = 0;
    Indication(0, 54);
  }
}

void mmi_SupervisionNoticeRepeat(uint32_t on, uint32_t) {
  if (on == 0 || mmi_HeadOption12() == 0) return;
  if (g.notice != 0) {
    mmi_SupervisionNotice(1);
  } else {
    (void)ui_ShowPopupText(290);
  }
}

void mmi_OptionNotify(const TaskMessage* m) {
  if (!Holds(m, 17)) return;
  const uint8_t* p = Bytes(m);
  const uint32_t kind = sys_GetBe32(p + 12);
  const uint8_t on = p[16];
  switch (kind) {
    case 9:
    case 10:
    case 11:
    case 12:
      // The engine keeps no option of these kinds to request: nothing to do.
      break;
    case 13:
    case 16:
      if (mmi_HeadMatches(m)) mmi_IndicationEvent(on != 0 ? 1 : 0, kind == 13 ? 113 : 116, 1);
      break;
    case 38:
      if (on != 0) mmi_LockInput(9);
      break;
    case 44:
    case 45:
      break;
    case 46:
      mmi_SupervisionNoticeRepeat(on, 0);
      break;
    case 47:
      mmi_SupervisionNotice(on);
      break;
    default:
      log_Error(MMI_LOG_OPTION_KIND, HAL_HERE(), kind, 0);
      break;
  }
}

void mmi_DioRequest(const TaskMessage* m) {
  if (!Holds(m, 28)) return;
  const uint8_t* p = Bytes(m);
  const uint32_t pin = sys_GetBe32(p + 12);
  const uint8_t setting = static_cast<uint8_t>(sys_GetBe32(p + 16));
  const uint8_t option = p[20];
  uint8_t line = 0;
  if (!KnownLine(pin, &line)) return;
  switch (sys_GetBe32(p + 24)) {
    case 0:
      if (mmi_HeadCount() > 1) return;
      if (!Ok(pin, io_DioConfigureInput(line, setting, option, IO_DIO_DEBOUNCE_LEVEL))) return;
      if (!Ok(pin, io_DioSetChangeCallback(line, InputChanged))) return;
      InputChanged(line, io_DioGetInput(line));
      break;
    case 1:
      if (Ok(pin, io_DioConfigureOutput(line, setting))) g_outputs |= 1u << line;
      break;
    case 2:
      if (Ok(pin, io_DioRelease(line))) g_outputs &= ~(1u << line);
      break;
    default:
      break;
  }
}

void mmi_DioSetOutput(uint32_t pin, uint8_t level) {
  uint8_t line = 0;
  if (!KnownLine(pin, &line)) return;
  (void)Ok(pin, io_DioSetOutput(line, level));
}

void mmi_DioRedrive(uint32_t pin, uint8_t level) {
  uint8_t line = 0;
  if (!KnownLine(pin, &line)) return;
  const uint32_t result = io_DioSetOutput(line, level);
  if (result == IO_DIO_OK) return;
  // A line configured here must take the drive; any other pin came from a
  // peer's request and its refusal is only logged.
  if ((g_outputs >> line & 1u) != 0) SYS_FATAL(pin, result);
  log_Error(MMI_LOG_DIO_FAILED, HAL_HERE(), pin, result);
}

void mmi_SupervisionReset() {
  g = State{0, 0, 0, MMI_SUPERVISION_PROGRESS_FULL, 0};
  g_outputs = 0;
}
