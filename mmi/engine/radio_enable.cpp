#include "mmi/engine/radio_enable.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/reboot.h"
#include "core/task.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/mode_mask.h"
#include "mmi/engine/notice_machine.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/backlight.h"
#include "mmi/texts/ui_texts.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"
#include "ui/dialogs/popups.h"
#include "ui/menus/menu_screens.h"

namespace {

constexpr uint32_t kPopupItem = 147;
constexpr uint32_t kPopupKind = 1;
constexpr uint32_t kTextMaskSet = 284;
constexpr uint32_t kTextMaskClear = 285;
constexpr uint32_t kTextOff = 542;
constexpr uint32_t kTextOn = 543;
constexpr uint32_t kTextInvalid = 544;
constexpr uint32_t kTextRoom = 26;
constexpr uint32_t kMenuItem = 264;
constexpr uint32_t kMenuScreenItem = 428;
constexpr uint32_t kEngineModeShow = 6;

struct State {
  uint8_t invalidShown;
  uint32_t lastKind;
  uint32_t flagA;
  uint8_t flagB;
  uint8_t flagC;
  uint8_t flagD;
  uint8_t hold;
};

State g;

uint32_t Kind() { return mmi_HeadKind(mmi_CurrentHeadIndex()); }
const uint8_t* Payload(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m) + 12; }

void Apply(uint32_t v) {
  mmi_HeadEnableStateSet(v);
  g.invalidShown = 0;
  mmi_PostPersRequest1CF4(v == 1 ? 1 : 0);
  if (nv_BeginUpdate()) {
    uint8_t bytes[4];
    sys_PutBe32(bytes, v);
    nv_Write(MMI_NV_RADIO_ENABLE, bytes, sizeof bytes);
    nv_EndUpdate(nullptr);
  }
}

// Variable 102, big-endian like every stored word (its default is 2).
uint32_t StoredState() {
  uint8_t bytes[4];
  (void)nv_Read(MMI_NV_RADIO_ENABLE, bytes, sizeof bytes);
  return sys_GetBe32(bytes);
}

}  // namespace

void mmi_RadioEnableSet(uint32_t value) {
  const uint32_t cur = mmi_HeadEnableState();
  if (value != 2) {
    Apply(value);
  } else if (cur == 2) {
    const uint32_t stored = StoredState();
    Apply(stored == 2 ? 0 : stored);
  }
  if (mmi_EngineMode() == kEngineModeShow) mmi_RadioEnableShow(kEngineModeShow);
  mmi_BacklightRestart(1);
}

void mmi_RadioEnableInit() {
  g = State{};
  // The start word (the engine's power state) holds only 0, 1 or 2 here, never
  // 10: the start-word-10 path of the notice is never taken.
  uint32_t v = StoredState();
  if (v == 2 && ui_MenuNodeContainsItem(kMenuItem, ui_MenuEntryForItem(kMenuScreenItem))) v = 0;
  if (v == 2) return;
  mmi_RadioEnableSet(v);
}

void mmi_RadioEnableShow(uint32_t mode) {
  if (Kind() != 2 && mmi_HeadEnableState() == 1) {
    mmi_InvalidChannelPopup(false);  // the start word is never 10
  } else {
    mmi_RadioEnableNotice(mode);
  }
}

void mmi_RadioEnableNotice(uint32_t) {
  // No lock text: that text belongs to start word 10, which the power state
  // never holds.
  const char text[1] = {};
  if (Kind() != 2) return;
  {
    const char* const args[UI_POPUP_ARGS] = {text, nullptr, nullptr};
    ui_ShowPopupWithArgs(kPopupItem, kPopupKind, mmi_RadioEnabledOnKind2() ? kTextOn : kTextOff, args);
  }
  sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_RADIO_ENABLE_NOTICE, 0);
}

void mmi_InvalidChannelPopup(bool useText) {
  char text[kTextRoom + 1] = {};
  std::strcpy(text, MMI_INVALID_CHANNEL_TEXT);
  if (useText) ui_TextGet(mmi_KeypadLockState() == 0 ? kTextMaskClear : kTextMaskSet, text, kTextRoom);
  g.invalidShown = 1;
  {
    const char* const args[UI_POPUP_ARGS] = {text, nullptr, nullptr};
    ui_ShowPopupWithArgs(kPopupItem, kPopupKind, kTextInvalid, args);
  }
}

void mmi_RadioEnableCheck() {
  const uint32_t k = Kind();
  if (!mmi_HeadLinked()) {
    const uint32_t s = mmi_HeadEnableState();
    if (k == 2 && g.lastKind != 2 && s != 2 && s != 0) mmi_RadioEnableNotice(s);
    if (k == 0 && g.lastKind != 0 && s == 1) mmi_InvalidChannelPopup(false);
  }
  g.lastKind = k;
}

bool mmi_RadioEnabledOnKind2() { return mmi_HeadEnableState() == 1 && Kind() == 2; }

// ---- Notice hold ---------------------------------------------------------------

void mmi_NoticeHoldRefresh() {
  uint8_t h = mmi_CallAnnounced() ? 1 : g.flagD;
  if (Kind() == 0) h |= g.flagB != 0 ? 1 : (g.flagA == 3 ? 0 : g.flagC);
  if (h == g.hold) return;
  if (h != 0) {
    mmi_NoticeSuspend();
  } else {
    mmi_NoticeResume();
  }
  g.hold = h;
}

void mmi_NoticeHold1C83(const TaskMessage* m) {
  if (!pers_MessageHas(m, PERS_CHANNEL_INFO_AT_H + 1)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  if (b[PERS_CHANNEL_INFO_AT_C] == 0) return;
  g.flagB = (b[PERS_CHANNEL_INFO_AT_H] & 3) == 3 ? 1 : 0;
  mmi_NoticeHoldRefresh();
}

void mmi_NoticeHold1C72(const TaskMessage* m) {
  if (!pers_MessageHas(m, 12 + 8)) return;
  g.flagC = sys_GetBe32(Payload(m) + 4) == 1 ? 1 : 0;
  mmi_NoticeHoldRefresh();
}

void mmi_NoticeHold1CCB(const TaskMessage* m) {
  if (!pers_MessageHas(m, 12 + 4)) return;
  g.flagA = sys_GetBe32(Payload(m));
  mmi_NoticeHoldRefresh();
}

void mmi_NoticeHold1C89(const TaskMessage* m) {
  if (!pers_MessageHas(m, 12 + 4)) return;
  switch (sys_GetBe32(Payload(m))) {
    case 0:
    case 1:
    case 3:
      g.flagD = 1;
      break;
    case 2:
      g.flagD = 0;
      break;
    default:
      return;
  }
  mmi_NoticeHoldRefresh();
}


bool mmi_InvalidChannelShown() { return g.invalidShown != 0; }
bool mmi_NoticeHeld() { return g.hold != 0; }
void mmi_RadioEnableTestReset() { g = State{}; }
