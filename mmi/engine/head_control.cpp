#include "mmi/engine/head_control.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/task.h"
#include "messages/uimmi_engine.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "pers/core/pers_routing.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"
#include "ui/dialogs/popups.h"
#include "ui/entry/entry_screens.h"
#include "ui/framework/screen_items.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint32_t kEventControlTaken = 0x802F;
constexpr uint32_t kEventControlReleased = 0x8030;
constexpr uint16_t kEventControlShared = MSG_ID_CONTROL_SHARED;
constexpr uint16_t kEventControlNone = 0x8033;

struct HeadControl {
  uint32_t controlState;
  uint8_t controlHeld;
  uint8_t controlWanted;
  uint8_t options[MMI_HEAD_SLOTS][3];
};

HeadControl g;

void NvWrite(uint16_t index, const void* value, uint16_t size) {
  if (!nv_BeginUpdate()) return;  // the store is not loaded: nothing to keep yet
  nv_Write(index, value, size);
  nv_EndUpdate(nullptr);
}

void NvWord(uint16_t index, uint32_t value) {
  uint8_t b[4];
  sys_PutBe32(b, value);
  NvWrite(index, b, sizeof b);
}

void StateSet(uint32_t state) {
  g.controlState = state;
  NvWord(MMI_NV_CONTROL_STATE, state);
}

bool Refused() { return mmi_HeadEventActive(mmi_CurrentHeadIndex()) || mmi_HeadCount() <= 1; }

void PostEvent(uint16_t id) { sys_SendEvent(TASK_UIMMI_ENGINE, id, 0); }

void ReleasedIndication() {
  g.controlHeld = 0;
  g.controlWanted = 0;  // no released indication is kept: the event says it
  PostEvent(kEventControlReleased);
}

}  // namespace

void mmi_HeadControlInit() { g = HeadControl{}; }

void mmi_HeadSecondStart() {
  if (mmi_HeadCount() > 1) mmi_HeadsNotifyInactive(1);
}

bool mmi_HeadLinkIsThreeOrFour(uint8_t slot) {
  const uint32_t q = mmi_HeadLinkQuality(slot);
  return q == 3 || q == 4;
}

void mmi_HeadLabelSet(const uint8_t* text, uint8_t node) {
  if (mmi_HeadCount() == 0) {
    log_Error(MMI_LOG_HEAD_LABEL_EARLY, HAL_HERE(), node, 0);
    return;
  }
  uint8_t slot = 0;
  if (!mmi_HeadIndexForNode(node, &slot)) return;
  ControlHead* head = mmi_HeadRecord(slot);
  if (head == nullptr) return;
  for (uint32_t i = 0; i < MMI_HEAD_LABEL_SIZE; i++) head->label[i] = static_cast<char>(text[i]);
}

void mmi_HeadsNotifyInactive(uint32_t flag) {
  if (mmi_HeadCount() == 0) {
    log_Error(MMI_LOG_HEAD_NOTIFY_EARLY, HAL_HERE(), flag, 0);
    return;
  }
  for (uint8_t slot = 0; slot < MMI_HEAD_SLOTS; slot++) {
    const ControlHead* head = mmi_HeadRecord(slot);
    if (head == nullptr || head->active != 0) continue;
    mmi_PostPersRequest1C7EFromHead(mmi_HeadNodeId(slot), static_cast<uint16_t>(flag), 0, 1);
  }
}

void mmi_HeadLightOff() { mmi_PostPersRequest1CC1(2, 0); }
void mmi_HeadLightOn() { mmi_PostPersRequest1CC1(2, 1); }

void mmi_HeadRequestLocal() {
  mmi_PostPersRequest1C7EFromHead(mmi_HeadNodeId(mmi_CurrentHeadIndex()), 0, 0, 1);
}

void mmi_HeadSwitch() {
  if (mmi_HeadCount() == 0) log_Error(MMI_LOG_HEAD_SWITCH_EARLY, HAL_HERE(), 0, 0);
  if (mmi_HeadCount() <= 1) return;
  ui_EventDeliverId(MMI_EVENT_HEAD_SWITCH);
  // The slot after the first active one, wrapping past the last registered
  // slot; with none active the count starts from slot 0.
  uint8_t active = 0;
  for (uint8_t slot = 0; slot < MMI_HEAD_SLOTS; slot++) {
    const ControlHead* head = mmi_HeadRecord(slot);
    if (head != nullptr && head->active != 0) {
      active = slot;
      break;
    }
  }
  uint8_t next = active;
  for (uint32_t step = 1; step <= MMI_HEAD_SLOTS; step++) {
    const auto slot = static_cast<uint8_t>((active + step) % MMI_HEAD_SLOTS);
    if (mmi_HeadRecord(slot) != nullptr) {
      next = slot;
      break;
    }
  }
  // The head left behind is inactive from now on: the next switch counts
  // from the new one, and the inactive heads are told below.
  for (uint8_t slot = 0; slot < MMI_HEAD_SLOTS; slot++) {
    ControlHead* head = mmi_HeadRecord(slot);
    if (head != nullptr && slot != next) head->active = 0;
  }
  mmi_HeadActivate(next);
  mmi_HeadVariantSave(mmi_HeadRecord(next)->variant);
  if (!mmi_HeadControlActive()) {
    mmi_HeadsNotifyInactive(1);
    mmi_HeadRequestLocal();
  }
  if (mmi_HeadShow(next)) {
    mmi_HeadInfoPopup();
    // The call state of the home entry screen, by its item.
    const QwWindow* entry = ui_EntryHomeScreen();
    if (entry != nullptr) ui_EntryPrepareCall(ui_ScreenItemOf(entry));
  }
}

bool mmi_HeadShow(uint8_t slot) {
  if (slot >= MMI_HEAD_SLOTS) SYS_FATAL(slot, MMI_HEAD_SLOTS);
  mmi_HeadClassSet(mmi_HeadKindClass(slot));
  ui_StatusBarReopen();
  mmi_DisplayFlagsClear();
  ui_HomeReturnSchedule();
  ui_HomeRowConfig();
  const ControlHead* head = mmi_HeadRecord(slot);
  const uint32_t kind = head != nullptr ? head->kind : 0;
  switch (kind) {
    case 0:
    case 1:
    case 2:
      mmi_HeadSwitchReapply(slot);
      break;
    case 3:
    case 4:
    case 9:
    case 11:
      break;
    default:
      log_Error(MMI_LOG_HEAD_SHOW_KIND, HAL_HERE(), kind, slot);
      break;
  }
  sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_REFRESH, 0);
  return true;
}

void mmi_HeadSwitchRequest() {
  if (Refused()) {
    mmi_IndicateReject();
    return;
  }
  PostEvent(MMI_EVENT_HEAD_SWITCH);
}

bool mmi_HeadSwitchAllowed() { return !Refused(); }

void mmi_HeadEventNotify(const TaskMessage* m) {
  if (m->size < 16) {
    log_Error(MMI_LOG_HEAD_EVENT_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  if (sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12) == 1) {
    mmi_IndicationEvent(1, MMI_INDICATION_HEAD_EVENT, 0);
    (void)ui_ShowPopupEx(MMI_HEAD_EVENT_ITEM, 1, 0, MMI_HEAD_EVENT_TEXT, nullptr, 0, 0, nullptr);
  } else {
    mmi_IndicationEvent(0, MMI_INDICATION_HEAD_EVENT, 0);
  }
}

void mmi_HeadSwitchTo(uint8_t slot) {
  if (slot != mmi_CurrentHeadIndex()) mmi_HeadSwitch();
}

void mmi_HeadOptionsSet(const TaskMessage* m) {
  if (m->size < MMI_HEAD_OPTIONS_SIZE) {
    log_Error(MMI_LOG_HEAD_OPTIONS_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  uint8_t slot = 0;
  if (!mmi_HeadIndexForNode(p[10], &slot)) return;
  g.options[slot][0] = p[12];
  g.options[slot][1] = p[13];
  g.options[slot][2] = p[14];
  mmi_HeadControlReport();
}

uint8_t mmi_HeadFirstOption() {
  if (mmi_HeadCount() <= 1) return 0;
  for (uint8_t slot = 0; slot < MMI_HEAD_SLOTS; slot++) {
    if (mmi_HeadRecord(slot) != nullptr && g.options[slot][0] != 0) return g.options[slot][0];
  }
  return 0;
}

uint8_t mmi_HeadThirdOption() { return g.options[0][2] != 0 ? g.options[0][2] : g.options[1][2]; }

bool mmi_HeadsAllSecondOption() {
  for (uint8_t slot = 0; slot < MMI_HEAD_SLOTS; slot++) {
    if (mmi_HeadRecord(slot) != nullptr && mmi_HeadCount() > 1 && g.options[slot][1] == 0) return false;
  }
  return true;
}

bool mmi_SettingKind46Get() {
  const uint32_t q = mmi_HeadLinkQuality(mmi_CurrentHeadIndex());
  return q >= 2 && q <= 4;
}

uint8_t mmi_Slot14Mode() {
  return mmi_HeadLinkIsThreeOrFour(mmi_CurrentHeadIndex()) ? mmi_HeadFirstOption() : g.controlHeld;
}

bool mmi_HeadOptionLinkCheck() {
  if (!mmi_HeadsAllSecondOption()) return true;
  return !mmi_HeadLinkUsable(mmi_CurrentHeadIndex());
}

void mmi_HeadControlReport() {
  uint8_t* p = mmi_RequestBuild(MMI_HEAD_CONTROL_SIZE);
  p[11] = sys_LocalPortId();
  p[ENGINE_BYTES_AT_FIRST] = g.controlHeld;
  p[ENGINE_BYTES_AT_SECOND] = mmi_HeadFirstOption();
  mmi_RequestSend(MSG_ID_HEAD_CONTROL, p);
}

void mmi_HeadControlTake() {
  StateSet(2);
  g.controlHeld = 1;
  g.controlWanted = 1;
  PostEvent(kEventControlTaken);
  mmi_HeadControlReport();
}

void mmi_HeadControlShare() {
  StateSet(1);
  // The shared state has no indication of its own (no module keeps one).
  if (g.controlHeld != 0) ReleasedIndication();
  PostEvent(kEventControlShared);
  mmi_HeadControlReport();
}

void mmi_HeadControlRelease() {
  if (mmi_HeadEventActive(mmi_CurrentHeadIndex()) || g.controlState == 0) {
    mmi_IndicateReject();
    return;
  }
  mmi_HeadsNotifyInactive(1);
  StateSet(0);
  if (g.controlHeld != 0) ReleasedIndication();
  PostEvent(kEventControlNone);
  const uint32_t q = mmi_HeadLinkQuality(mmi_CurrentHeadIndex());
  if (q >= 2 && q <= 4) {
    mmi_PostPersRequest1C5B(8, 1, 0);
    mmi_HeadControlScopeSave(0);
  }
  mmi_HeadControlReport();
}

void mmi_HeadControlKey() {
  if (Refused()) {
    mmi_IndicateReject();
    return;
  }
  switch (g.controlState) {
    case 0:
      mmi_HeadsNotifyInactive(0);
      mmi_HeadControlShare();
      break;
    case 1:
      mmi_HeadControlTake();
      break;
    default:
      mmi_HeadControlShare();
      break;
  }
}

void mmi_HeadControlRefresh() {
  if (mmi_HeadCount() <= 1) return;
  mmi_HeadsNotifyInactive(g.controlState == 0 ? 1 : 0);
  g.controlHeld = g.controlWanted;
  mmi_HeadRequestLocal();
}

void mmi_HeadControlRestore() {
  if (mmi_HeadControlActive()) return;
  mmi_HeadsNotifyInactive(0);
  mmi_HeadControlShare();
}

bool mmi_HeadControlActive() { return g.controlState == 1 || g.controlState == 2; }
bool mmi_HeadControlHeld() { return g.controlState == 2; }
uint32_t mmi_HeadControlState() { return g.controlState; }

void mmi_HeadControlScopeSave(uint32_t on) {
  NvWord(MMI_NV_CONTROL_SCOPE, on == 0 ? 0 : (mmi_HeadCount() <= 1 ? 1 : 2));
}

void mmi_HeadVariantSave(uint8_t variant) { NvWrite(MMI_NV_HEAD_VARIANT, &variant, 1); }
