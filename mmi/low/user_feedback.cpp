#include "mmi/low/user_feedback.h"

#include <array>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/message_services.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/backlight.h"
#include "mmi/low/event_records.h"
#include "mmi/low/function_lights.h"
#include "pers/core/service_result.h"
#include "mmi/low/indications.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "ui/dialogs/popups.h"
#include "ui/status_bar/status_bar.h"
#include "ui/entry/entry_screens.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint32_t kItemAlertDialog = 149;

constexpr uint8_t kInstance = 2;
constexpr uint32_t kNoPreset = 2;
constexpr uint32_t kAlertScreen = 149;

// ---- One-event rows ----------------------------------------------------------------------

struct Step {
  uint8_t id;
  uint8_t on;
  uint8_t withArg;  // the caller's arg goes with the indication
};
constexpr uint8_t kNoStep = 0xFF;
constexpr uint16_t kNoPopup = 0;

struct Row {
  Step steps[2];
  uint16_t popup;
  uint8_t popupWhenAsked;  // the popup only when the arg is non-zero
};

constexpr Step S(uint8_t id, uint8_t on = 1, uint8_t withArg = 0) { return {id, on, withArg}; }
constexpr Step kNone = {kNoStep, 0, 0};

constexpr std::array<Row, MMI_FB_COUNT> kRows = {{
    {{S(103), kNone}, kNoPopup, 0},         {{S(117), kNone}, kNoPopup, 0},
    {{S(62), kNone}, kNoPopup, 0},          {{S(82), kNone}, kNoPopup, 0},
    {{S(82, 0), S(62, 0)}, kNoPopup, 0},    {{S(133), kNone}, kNoPopup, 0},
    {{S(111), kNone}, kNoPopup, 0},         {{S(121), kNone}, kNoPopup, 0},
    {{S(102), kNone}, kNoPopup, 0},         {{S(80), kNone}, kNoPopup, 0},
    {{S(81), kNone}, kNoPopup, 0},          {{S(195), kNone}, kNoPopup, 0},
    {{S(14, 0), kNone}, kNoPopup, 0},       {{S(7), kNone}, kNoPopup, 0},
    {{S(7, 0), S(8)}, kNoPopup, 0},         {{S(9), kNone}, kNoPopup, 0},
    {{S(4, 1, 1), kNone}, kNoPopup, 0},     {{S(4, 0, 1), kNone}, kNoPopup, 0},
    {{S(91, 1, 1), kNone}, kNoPopup, 0},    {{S(56), kNone}, kNoPopup, 0},
    {{S(56), kNone}, 134, 0},               {{S(56), kNone}, 131, 0},
    {{S(0), kNone}, 136, 0},                {{S(0), kNone}, 109, 0},
    {{S(0, 0), S(2)}, 108, 0},              {{S(172), kNone}, 257, 0},
    {{S(172, 0), kNone}, 258, 0},           {{S(53), kNone}, 252, 1},
    {{S(53), kNone}, 336, 1},               {{kNone, kNone}, 143, 0},
    {{kNone, kNone}, 163, 0},               {{kNone, kNone}, 889, 0},
    {{S(92), kNone}, 80, 0},                {{S(93), kNone}, 81, 0},
    {{S(93), kNone}, 82, 0},                {{S(94), kNone}, 83, 0},
    {{S(95), kNone}, 81, 0},                {{S(96), kNone}, 85, 0},
}};
static_assert(kRows.size() == MMI_FB_COUNT);
static_assert(kRows[MMI_FB_96_P85].popup == 85 && kRows[MMI_FB_56].steps[0].id == 56);

// ---- State --------------------------------------------------------------------------------

struct Toggle {
  uint16_t variable;
  uint32_t field;
  uint32_t presetSlot;
  uint32_t noticeOn, noticeOff;
  uint32_t indication;
  uint32_t position;
  uint32_t popupOn, popupOff;
};
constexpr Toggle kT1 = {MMI_NV_T1, MMI_FIELD_T1, 1, 0, 1, 20, 1, 118, 119};
constexpr Toggle kT2 = {MMI_NV_T2, MMI_FIELD_T2, 0, 2, 3, 22, 2, 103, 104};

struct State {
  uint8_t groupThird;
  uint8_t tracking;
  uint8_t repeatPending;
  uint8_t s1Reporting = 1;  // on until an engine activity mutes it
  uint32_t s1, s2, s3, t1, t2;
  SwTimer* alertTimer;
  SwTimer* repeatTimer;
  SwStartCount alertRun;
  SwStartCount repeatRun;
};

State g;

void Ind(uint32_t on, uint32_t id, uint32_t arg = 0) { mmi_IndicationEvent(on, id, arg); }
void Popup(uint32_t text) { ui_ShowPopupText(text); }
void PopupIf(uint32_t origin, uint32_t text) {
  if (origin == 1) Popup(text);
}
void Light(uint32_t number, uint8_t node, bool on) {
  if (on) {
    mmi_IndicatorOn(number, node);
  } else {
    mmi_IndicatorOff(number, node);
  }
}
void PositionLight(uint32_t position, bool on) {
  if (on) {
    mmi_IndicatorOnAt(position);
  } else {
    mmi_IndicatorOffAt(position);
  }
}

bool Open() { return db_IsInstanceOpen(kInstance); }
uint32_t Field(uint32_t id, uint32_t width) { return db_ReadField(nullptr, id, 0, 0, width, 0, 0); }

bool Read32(uint16_t index, uint32_t* v) {
  uint8_t b[4];
  if (!nv_Read(index, b, sizeof b)) return false;
  *v = sys_GetBe32(b);
  return true;
}
bool Read8(uint16_t index, uint32_t* v) {
  uint8_t b = 0;
  if (!nv_Read(index, &b, 1)) return false;
  *v = b;
  return true;
}
void Write(uint16_t index, uint32_t v, uint16_t size) {
  if (!nv_BeginUpdate()) return;  // the store is not loaded: nothing to keep yet
  uint8_t b[4];
  sys_PutBe32(b, v);
  nv_Write(index, size == 4 ? b : b + 3, size);
  nv_EndUpdate(nullptr);
}

// A copy of another node's message may be short: logged and dropped.
bool Has(const TaskMessage* m, uint32_t size) {
  if (m->size >= size) return true;
  log_Error(MMI_LOG_FEEDBACK_SHORT, HAL_CALLER(), m->id, m->size);
  return false;
}
const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

// Timer context: post the expiry to the engine with the count it was started with.
template <SwStartCount State::*Run, void (*Expired)()>
void PostExpiry() {
  auto* run = static_cast<uint32_t*>(sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* args) {
        if (sys_StartCountCurrent(&(g.*Run), *static_cast<uint32_t*>(args))) Expired();
      },
      sizeof(uint32_t)));
  *run = sys_StartCountNow(&(g.*Run));
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void RepeatExpired() { Ind(1, 56); }

void S2Notice() {
  const uint32_t effective = mmi_S2Effective();
  if (effective == 0) {
    mmi_SettingNoticeSend(8);
  } else if (effective == 1) {
    mmi_SettingNoticeSend(9);
  } else {
    log_Error(MMI_LOG_S2_VALUE, HAL_HERE(), effective, 0);
  }
}

void S2Indications(uint32_t arg) {
  const uint32_t effective = mmi_S2Effective();
  Ind(effective == 1, 41, arg);
  Ind(effective == 0, 42, arg);
}

// Preset slot, then its second source, then the variable, then the codeplug.
uint32_t ToggleStart(const Toggle& t) {
  uint32_t v = mmi_PresetValue(t.presetSlot, kNoPreset);
  if (v != kNoPreset) return v;
  v = mmi_PresetSecond(t.presetSlot, kNoPreset);
  if (v != kNoPreset) return v;
  if (Read8(t.variable, &v)) return v;
  return Open() ? Field(t.field, 1) : 0;
}

void ToggleSet(const Toggle& t, uint32_t* stored, uint32_t origin, uint32_t value) {
  *stored = value;
  mmi_SettingNoticeSend(value != 0 ? t.noticeOn : t.noticeOff);
  Ind(value != 0, t.indication, origin != 1 ? 1 : 0);
  PositionLight(t.position, value != 0);
}

void ToggleUserSet(const Toggle& t, uint32_t origin, uint32_t value) {
  if (origin != 1) return;
  Popup(value != 0 ? t.popupOn : t.popupOff);
  Write(t.variable, value, 1);
}

// The pairs that are one indication, one popup and the light.
struct SimplePair {
  uint32_t light, indication, popupOn, popupOff;
};
constexpr SimplePair kPair5 = {5, 49, 101, 102};
constexpr SimplePair kPair19 = {19, 119, 148, 149};
constexpr SimplePair kPair23 = {23, 122, 171, 172};

void SimplePairSet(const SimplePair& p, uint32_t on, uint32_t origin, uint8_t node) {
  Ind(on, p.indication);
  PopupIf(origin, on != 0 ? p.popupOn : p.popupOff);
  Light(p.light, node, on != 0);
}

// The alert dialog (screen item 149) closed when it is open.
void AlertDialogClose() {
  if (QwWindow* dialog = ui_ScreenFindDepth(kItemAlertDialog, nullptr)) (void)ui_ScreenClose(dialog);
}

}  // namespace

// ---- One-event helpers --------------------------------------------------------------------

uint32_t mmi_Feedback(uint32_t row, uint32_t arg) {
  if (row >= MMI_FB_COUNT) SYS_FATAL(row, 0);
  const Row& r = kRows[row];
  for (const Step& s : r.steps)
    if (s.id != kNoStep) Ind(s.on, s.id, s.withArg != 0 ? arg : 0);
  if (r.popup != kNoPopup && (r.popupWhenAsked == 0 || arg != 0)) Popup(r.popup);
  return 1;
}

void mmi_IndicateAccept() { Ind(1, MMI_IND_ACCEPT); }
void mmi_IndicateReject() { Ind(1, MMI_IND_REJECT); }
void mmi_AcceptWithText(uint32_t textId) {
  mmi_IndicateAccept();
  Popup(textId);
}
void mmi_RejectWithText(uint32_t textId) {
  mmi_IndicateReject();
  Popup(textId);
}
void mmi_RejectNotAvailable() {
  Popup(425);
  mmi_IndicateReject();
}
uint32_t mmi_IndicateId(uint32_t id) {
  Ind(1, id);
  return 1;
}
void mmi_IndicateIdOff(uint32_t id) { Ind(0, id); }

void mmi_Indicate10Popup955() {
  Ind(1, 10);
  ui_ShowPopupWithArgs(126, 0, 955, nullptr);
}

void mmi_Indicate10Popup57(uint32_t arg) {
  Ind(1, 10);
  if (arg != 2) Popup(57);
}

void mmi_PopupChoice301(uint32_t flag) { Popup(flag != 0 ? 301 : 302); }

void mmi_ShowCommandText(const char* text) {
  const char* const args[UI_POPUP_ARGS] = {text, nullptr, nullptr};
  ui_ShowPopupWithArgs(147, 0, 629, args);
}

void mmi_ShowTextPopup71(const char* text) {
  if (text != nullptr && !ui_EntryScreenActive() && Field(MMI_FIELD_TEXT_POPUP_OFF, 1) == 0)
    {
    const char* const args[UI_POPUP_ARGS] = {text, nullptr, nullptr};
    ui_ShowPopupWithArgs(147, 0, 71, args);
  }
  ui_StatusIconUpdate(9);
}

void mmi_FlagChoice(uint32_t flag) {
  Popup(flag != 0 ? 280 : 281);
  Ind(1, flag != 0 ? 133 : 132);
}

void mmi_Indication89(uint32_t on) {
  ui_StatusIconUpdate(4);
  Ind(on, 89);
}

void mmi_IndicationByKind(uint32_t kind, uint32_t flagged) {
  if (kind == 3) return;
  Ind(1, 102);
  uint32_t text = 381;
  switch (kind) {
    case 1:
    case 5:
      text = 140;
      break;
    case 2:
    case 4:
    case 7:
      text = 178;
      break;
    case 6:
      text = 131;
      break;
    case 10:
      text = 22;
      break;
    default:
      break;
  }
  if (flagged != 0) {
    ui_ShowPopupTextFlagged(text);
  } else {
    Popup(text);
  }
}

// The in-band status (result 6): its status 2 or 3 (with its flag).
void mmi_OnNotify1C48(const TaskMessage* m) {
  if (!Has(m, PERS_SERVICE_RESULT_AT_RESULT + 4)) return;
  const PersServiceResult r = pers_ServiceResultWords(m);
  if (r.result != 6) return;
  if (r.status == 2) Ind(1, 79);
  if (r.status == 3) Ind(1, 78);
}

void mmi_IndicationForCode(uint32_t code) {
  if (code <= 3) Ind(1, 45 + code);
}

uint8_t mmi_OnNotify1C42(const TaskMessage* m) {
  if (!Has(m, 285)) return 0;
  const uint8_t* p = Bytes(m);
  if (sys_GetBe32(p + 12) != 4) return 0;
  const uint8_t flag = p[284];
  if (flag != 0) Ind(1, 72);
  return flag;
}

void mmi_Repeat56Start() {
  g.repeatPending = 1;
  Ind(1, 56);
  SwTimer* t = sys_TimerEnsureFn(&g.repeatTimer, PostExpiry<&State::repeatRun, RepeatExpired>);
  sys_StartCountBump(&g.repeatRun);
  sys_TimerStartPeriodic(t, MMI_REPEAT56_MS);
}

void mmi_Repeat56Stop() {
  if (g.repeatTimer == nullptr) return;
  sys_StartCountBump(&g.repeatRun);
  sys_TimerDelete(&g.repeatTimer);
}

// ---- Paired forms -------------------------------------------------------------------------

void mmi_Light1On(uint32_t origin, uint32_t value, uint32_t flag, uint8_t node) {
  ui_StatusBarRequestRedraw();
  if (flag != 0) {
    Ind(1, 37, value);
    PopupIf(origin, 48);
  }
  Light(1, node, true);
}

void mmi_Light1Off(uint32_t origin, uint32_t flag, uint8_t node) {
  ui_StatusBarRequestRedraw();
  if (flag != 0) {
    Ind(0, 37);
    PopupIf(origin, 49);
  }
  Light(1, node, false);
}

void mmi_Light2On(uint32_t origin, uint8_t node) {
  ui_StatusIconUpdate(2);
  if (mmi_EngineMode() == 6) {
    Ind(1, 43);
    PopupIf(origin, 60);
  }
  Light(2, node, true);
}

void mmi_Light2Off(uint32_t origin, uint8_t node) {
  ui_StatusIconUpdate(2);
  Ind(0, 43);
  PopupIf(origin, 61);
  if (mmi_HeadOption11() != 0) Ind(1, 60);
  Light(2, node, false);
}

void mmi_Light5On(uint32_t origin, uint8_t node) { SimplePairSet(kPair5, 1, origin, node); }

void mmi_Light5Off(uint32_t origin, uint8_t node) { SimplePairSet(kPair5, 0, origin, node); }

void mmi_Light6On(uint32_t origin, uint32_t flag, uint8_t node) {
  if (origin == 1 && flag != 0) {
    Light(6, node, true);
    Ind(1, 51);
    Popup(250);
  }
  ui_StatusIconUpdate(14);
}

void mmi_Light6Off(uint32_t origin, uint32_t flag, uint8_t node) {
  Light(6, node, false);
  if (origin == 1 && flag != 0) {
    Ind(0, 51);
    Popup(251);
  }
  ui_StatusIconUpdate(14);
}

void mmi_Light7On(uint32_t value, uint8_t node) {
  ui_StatusAnimShow(0);
  Ind(1, 97, value);
  Light(7, node, true);
}

void mmi_Light7Off(uint32_t asked, uint8_t node) {
  ui_StatusAnimHide();
  Ind(0, 97, 1);
  if (asked != 0) Ind(1, 99);
  Light(7, node, false);
}

void mmi_Light12On() {
  Ind(1, 109);
  Light(12, sys_LocalNodeId(), true);
}

void mmi_Light12Off(uint32_t popup47) {
  Ind(1, popup47 != 0 ? 112 : 110);
  if (popup47 != 0) Popup(47);
  Light(12, sys_LocalNodeId(), false);
}

void mmi_Light15On(uint32_t origin, uint8_t node) {
  ui_StatusSlot6Show(0);
  if (origin == 1) {
    Ind(1, 124);
    Popup(51);
  }
  Light(15, node, true);
}

void mmi_Light15Off(uint32_t origin, uint8_t node) {
  ui_StatusSlot6Hide();
  Ind(0, 124);
  PopupIf(origin, 52);
  Light(15, node, false);
}

void mmi_Light19On(uint32_t origin, uint8_t node) { SimplePairSet(kPair19, 1, origin, node); }

void mmi_Light19Off(uint32_t origin, uint8_t node) { SimplePairSet(kPair19, 0, origin, node); }

void mmi_Light23On(uint32_t origin, uint8_t node) { SimplePairSet(kPair23, 1, origin, node); }

void mmi_Light23Off(uint32_t origin, uint8_t node) { SimplePairSet(kPair23, 0, origin, node); }

void mmi_Light34On(uint32_t origin, uint32_t value, uint32_t flag, uint8_t node) {
  if (flag != 0) {
    if (value != 15) Ind(1, 37);
    PopupIf(origin, 292);
  }
  Light(34, node, true);
}

void mmi_Light34Off(uint32_t origin, uint32_t value, uint32_t flag, uint8_t node) {
  if (flag != 0) {
    if (value != 15) Ind(0, 37);
    PopupIf(origin, 293);
  }
  Light(34, node, false);
}

void mmi_Light36On(uint32_t quiet, uint8_t node) {
  if (quiet == 0) Ind(1, 49);
  Light(36, node, true);
}

void mmi_Light36Off(uint32_t quiet, uint8_t node) {
  if (quiet == 0) Ind(0, 49);
  Light(36, node, false);
}

void mmi_Light38On(uint32_t origin, uint32_t value, uint8_t node) {
  if (origin == 1) {
    Ind(1, 176, value);
    Ind(1, 133);
    Popup(259);
  }
  Light(38, node, true);
  ui_StatusIconUpdateThrottled(14);
  mmi_HeadControlScopeSave(1);
}

void mmi_Light38Off(uint32_t origin, uint8_t node) {
  if (origin != 2) Ind(0, 176);
  Light(38, node, false);
  ui_StatusIconUpdateThrottled(14);
  mmi_HeadControlScopeSave(0);
}

void mmi_PositionLight13On(uint32_t origin) {
  if (origin == 1) {
    Ind(1, 174);
    Popup(255);
  }
  PositionLight(13, true);
  ui_StatusIconUpdate(14);
}

void mmi_PositionLight13Off(uint32_t origin) {
  Ind(0, 174);
  PositionLight(13, false);
  PopupIf(origin, 256);
  ui_StatusIconUpdate(14);
}

// ---- Exclusive group ----------------------------------------------------------------------

void mmi_GroupShowFirst() {
  g.groupThird = 0;
  Ind(0, 55);
  Ind(0, 56);
  Ind(1, 54);
  Popup(55);
}

void mmi_GroupShowSecond() {
  g.groupThird = 0;
  Ind(0, 54);
  Ind(0, 56);
  Ind(1, 55);
  Popup(139);
}

void mmi_GroupShowThird(uint32_t arg) {
  g.groupThird = 1;
  Ind(0, 54, arg);
  Ind(0, 55, arg);
  Ind(1, 56, arg);
  Popup(135);
}

void mmi_GroupClear() {
  g.groupThird = 0;
  Ind(0, 55);
  Ind(0, 54);
  Ind(0, 56);
}

bool mmi_GroupThirdShown() { return g.groupThird != 0; }

// ---- Status categories and call-state toggles ---------------------------------------------

void mmi_OnStatusCategory12(const TaskMessage* m) {
  if (!Has(m, 22)) return;
  const uint8_t* p = Bytes(m);
  const uint32_t bit = p[20] & 1;
  const uint32_t origin = bit != 0 ? 1 : 2;
  const uint32_t code = sys_GetBe32(p + 16);
  if (code == 0) {
    if (mmi_HeadOption12() == 0) mmi_Light1On(origin, bit ^ 1, p[21], p[10]);
  } else if (code == 1) {
    mmi_Light1Off(origin, p[21], p[10]);
  } else {
    log_Error(MMI_LOG_CATEGORY12_CODE, HAL_HERE(), code, 0);
  }
}

void mmi_OnStatusCategory8(const TaskMessage* m) {
  if (!Has(m, 22)) return;
  const uint8_t* p = Bytes(m);
  const uint8_t f = p[21];
  const uint32_t origin = f != 0 ? 1 : 2;
  const uint32_t code = sys_GetBe32(p + 16);
  const uint32_t ready = mmi_AllHeadsReady();
  if (ready != 0) {
    if (code == 3) {
      mmi_Light38On(origin, f != 0 ? 0 : 1, p[10]);
      return;
    }
    if (code == 1) {
      mmi_Light38Off(origin, p[10]);
      return;
    }
    if (code != 4) return;
  }
  if (f != 0) mmi_IndicateReject();
}

void mmi_CallStateOff(uint32_t value, uint32_t origin) {
  ui_StatusSlot3Hide();
  Ind(0, 83, value);
  PopupIf(origin, 472);
  Ind(0, 86, 1);
  Light(3, sys_LocalNodeId(), false);
  if (g.tracking != 0) mmi_PostServiceControl(27, 1, 0);
}

void mmi_CallStateOn(uint32_t value, uint32_t origin) {
  ui_StatusSlot3Show(0);
  Ind(1, 83, value);
  PopupIf(origin, 471);
  Ind(0, 86, 1);
  Light(3, sys_LocalNodeId(), true);
}

void mmi_TrackingRecord(uint32_t state) {
  if (state == 0) {
    ui_StatusSlot3Show(0);
    Ind(1, 86);
    Popup(121);
    Light(11, sys_LocalNodeId(), true);
  } else if (state == 1) {
    ui_StatusSlot3Hide();
    Ind(0, 86);
    Popup(122);
    Light(11, sys_LocalNodeId(), false);
    if (g.tracking != 0) mmi_PostServiceControl(27, 1, 0);
  } else {
    log_Error(MMI_LOG_TRACKING_STATE, HAL_HERE(), state, 0);
  }
}

void mmi_TrackingFlagSet(const TaskMessage* m) {
  if (!Has(m, 16)) return;
  const uint32_t state = sys_GetBe32(Bytes(m) + 12);
  if (state == 0) {
    g.tracking = 1;
    ui_StatusSlot3Show(0);
  } else if (state == 1) {
    g.tracking = 0;
    ui_StatusSlot3Hide();
  }
}

bool mmi_TrackingFlag() { return g.tracking != 0; }

void mmi_OnStatusCategory10(const TaskMessage* m) {
  if (!Has(m, 22)) return;
  const uint8_t* p = Bytes(m);
  const uint32_t origin = mmi_CallActive() ? 2 : 1;
  const uint32_t code = sys_GetBe32(p + 16);
  const uint8_t q = p[20];
  if (code == 1) {
    if (q == 2) {
      mmi_CallStateOff(1, origin);
      Ind(1, 75);
    } else if (q == 3) {
      mmi_BacklightOnActivity();
      Ind(1, 75);
    } else if (q == 0) {
      mmi_CallStateOff(0, origin);
    }
  } else if (code == 0) {
    if (q == 1) {
      ui_StatusSlot3Show(0);
      Ind(1, 83, 1);
      Light(3, sys_LocalNodeId(), true);
    } else {
      mmi_CallStateOn(0, origin);
    }
  } else {
    log_Error(MMI_LOG_CATEGORY10_CODE, HAL_HERE(), code, 0);
  }
}

void mmi_OnNotify1C79(const TaskMessage* m) {
  if (!Has(m, 20)) return;
  if (sys_GetBe32(Bytes(m) + 16) == 0) return;
  if (mmi_PowerStateIdle()) {
    Ind(1, 111);
  } else {
    mmi_IndicateReject();
  }
}

// ---- Alert display ------------------------------------------------------------------------

void mmi_AlertShow() {
  if (mmi_IndicationIsListed(58)) return;
  SwTimer* t = sys_TimerEnsureFn(&g.alertTimer, PostExpiry<&State::alertRun, mmi_AlertShow>);
  sys_StartCountBump(&g.alertRun);
  sys_TimerStart(t, MMI_ALERT_MS);
  Ind(1, 58);
  if (!ui_ScreenFindById(kAlertScreen)) {
    ui_ShowPopupEx(kAlertScreen, 1, 0, 56, nullptr, MMI_ALERT_DIALOG_MS, 0, nullptr);
    mmi_BacklightRestart(1);
  }
}

void mmi_AlertWithText() {
  Ind(1, 58);
  ui_ShowPopupEx(UI_ITEM_POPUP, 1, 0, 675, nullptr, MMI_ALERT_TEXT_MS, 0, nullptr);
}

void mmi_AlertClear() {
  if (mmi_HeadOption11() != 0) return;
  ui_StatusIconUpdate(2);
  Ind(0, 60);
  Ind(0, 58);
  AlertDialogClose();
  // The count moves on even without a timer: a queued expiry is stale now.
  sys_StartCountBump(&g.alertRun);
  if (g.alertTimer != nullptr) (void)sys_TimerStop(g.alertTimer);
}

void mmi_AlertArm() {
  if (mmi_HeadOption11() != 0) {
    ui_StatusIconUpdate(2);
    Ind(1, 60);
  }
  g.repeatPending = 0;
}

void mmi_AlertEnd(uint32_t value) {
  Ind(0, 91, value);
  if (g.repeatPending != 0 && Field(MMI_FIELD_ALERT_REPEAT, 1) != 0) {
    Ind(1, 57);
    Popup(25);
  }
  g.repeatPending = 0;
}

void mmi_OnNotify1C70Result(const TaskMessage* m) {
  if (!Has(m, 21)) return;
  const uint8_t* p = Bytes(m);
  if (p[20] == 0) return;
  if (mmi_GroupThirdShown()) {
    mmi_GroupShowThird(0);
    return;
  }
  const uint32_t result = sys_GetBe32(p + 16);
  switch (result) {
    case 5:
      ui_HomeReturnSchedule();
      Popup(20);
      break;
    case 6:
      Popup(134);
      AlertDialogClose();
      break;
    case 4:
      ui_HomeReturnSchedule();
      Popup(688);
      break;
    default:
      Popup(131);
      AlertDialogClose();
      break;
  }
  Ind(1, 56);
  if (result == 2) g.repeatPending = 1;
}

void mmi_AlertConfigRead(uint8_t* first, uint8_t* second) {
  const bool open = Open();
  *first = open ? static_cast<uint8_t>(Field(MMI_FIELD_ALERT_CONFIG_A, 1)) : 1;
  *second = open ? static_cast<uint8_t>(Field(MMI_FIELD_ALERT_CONFIG_B, 1)) : 1;
}

bool mmi_AlertRepeatPending() { return g.repeatPending != 0; }

// ---- Persistent settings ------------------------------------------------------------------

void mmi_S1Init() {
  if (!Read32(MMI_NV_S1, &g.s1)) g.s1 = Open() ? Field(MMI_FIELD_S1, 32) : 0;
}

void mmi_S1Set(uint32_t value) {
  if (value == 0) {
    mmi_SettingNoticeSend(10);
  } else if (value == 1) {
    mmi_SettingNoticeSend(11);
  } else {
    log_Error(MMI_LOG_S1_VALUE, HAL_HERE(), value, 0);
  }
  Ind(value == 1, 24);
  Ind(value == 0, 25);
  g.s1 = value;
  if (g.s2 == 2) S2Notice();
  Write(MMI_NV_S1, value, 4);
}

void mmi_S1Toggle() { mmi_S1Set(g.s1 == 1 ? 0 : 1); }
uint32_t mmi_S1Get() { return g.s1; }

void mmi_S1ReportOn() {
  mmi_SettingNoticeSend(4);
  g.s1Reporting = 1;
}

void mmi_S1ReportOff() {
  g.s1Reporting = 0;
  mmi_SettingNoticeSend(5);
  mmi_IndicationNoticeSend(203, 2);
}

bool mmi_S1Reporting() { return g.s1Reporting != 0; }

void mmi_S1Indicate() {
  Ind(1, 34, 1);
  PositionLight(4, true);
}

void mmi_S2Init() {
  const bool open = Open();
  if (!Read32(MMI_NV_S2, &g.s2)) g.s2 = open ? Field(MMI_FIELD_S2, 32) : 0;
  if (!Read8(MMI_NV_S3, &g.s3)) g.s3 = open ? Field(MMI_FIELD_S3, 16) : 1;
  S2Indications(1);
  Ind(g.s3 != 0, 39, 1);
}

void mmi_S2Set(uint32_t value) {
  g.s2 = value;
  S2Notice();
  S2Indications(0);
  Write(MMI_NV_S2, value, 4);
}

void mmi_S2Toggle() {
  if (g.s2 > 2) {
    log_Error(MMI_LOG_S2_TOGGLE, HAL_HERE(), g.s2, 0);
    return;
  }
  mmi_S2Set((g.s2 + 1) % 3);
}

uint32_t mmi_S2Get() { return g.s2; }
uint32_t mmi_S2Effective() { return g.s2 == 2 ? g.s1 : g.s2; }

void mmi_S3Set(uint32_t value, uint32_t arg) {
  const uint32_t on = value != 0 ? 1 : 0;
  if (on != (g.s3 != 0 ? 1u : 0u)) Popup(on != 0 ? 313 : 326);
  g.s3 = on;
  mmi_SettingNoticeSend(on != 0 ? 6 : 7);
  Ind(on, 39, arg);
  Write(MMI_NV_S3, on, 1);
}

void mmi_S3Toggle() { mmi_S3Set(g.s3 != 0 ? 0 : 1, 0); }
uint32_t mmi_S3Get() { return g.s3; }

void mmi_T1Init() { mmi_T1Set(1, 2, ToggleStart(kT1)); }

void mmi_T1Set(uint32_t fromInit, uint32_t origin, uint32_t value) {
  // Status icon 5 has one owner, setting kind 1, which the status bar draws
  // it from: the toggle does not touch the icon.
  (void)fromInit;
  ToggleSet(kT1, &g.t1, origin, value);
  ToggleUserSet(kT1, origin, value);
}

void mmi_T1Toggle(uint32_t origin) { mmi_T1Set(0, origin, g.t1 != 0 ? 0 : 1); }
uint32_t mmi_T1Get() { return g.t1; }

void mmi_T2Init() { mmi_T2Set(2, ToggleStart(kT2)); }

void mmi_T2Set(uint32_t origin, uint32_t value) {
  ToggleSet(kT2, &g.t2, origin, value);
  ToggleUserSet(kT2, origin, value);
}

void mmi_T2Toggle(uint32_t origin) { mmi_T2Set(origin, g.t2 != 0 ? 0 : 1); }
uint32_t mmi_T2Get() { return g.t2; }

void mmi_IndicationsMute() {
  mmi_S1ReportOff();
  mmi_NoticesDisable();
  mmi_IndicatorListsClear();
}

void mmi_IndicationsUnmute() {
  mmi_S1ReportOn();
  mmi_NoticesEnable();
}

void mmi_SetOption1C0B(uint32_t flag) {
  if (mmi_HeadKind(mmi_CurrentHeadIndex()) == 1) return;
  if (flag != 0) {
    mmi_IndicationsMute();
  } else {
    mmi_IndicationsUnmute();
  }
}

// The check is asked for through the screens' one-shot flag, which no screen
// sets: the answer is always no and the codeplug bit is not read.
bool mmi_RequestCheck() { return false; }

void mmi_AlertExpireNow() { PostExpiry<&State::alertRun, mmi_AlertShow>(); }
void mmi_Repeat56ExpireNow() { PostExpiry<&State::repeatRun, RepeatExpired>(); }

void mmi_UserFeedbackTestReset() { g = {}; }
