#include "mmi/engine/accessory_selectors.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/key_link.h"
#include "mmi/heads/selectors.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/low/backlight.h"
#include "mmi/low/user_feedback.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"

namespace {

SelectorState g[MMI_LINK_SELECTORS] = {{1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}};
void StoreNoticeOwn(uint32_t, uint8_t) {}
MmiSelectorNoticeFn g_store_notice = StoreNoticeOwn;

constexpr uint32_t kEngineModeQuiet = 5;       // no use of the event in this mode
constexpr uint32_t kEngineModeValue = 6;       // counted movements become 0x805A
constexpr uint32_t kResetFirstSetting = 1;     // reset event of a mode setting
constexpr uint32_t kValueMessageSize = 20;

void Store(uint32_t selector, uint8_t position) {
  g[selector].position = position;
  g_store_notice(selector, position);
}

void SendChange() {
  uint8_t* p = mmi_RequestBuild(16, MMI_SELECTOR_CHANGE_NODE);
  sys_PutBe32(p + 12, MMI_SELECTOR_CHANGE_WORD);
  mmi_RequestSend(MSG_ID_SELECTOR_CHANGE, p);
}

void SendValue(int16_t step) {
  uint8_t* p = mmi_RequestBuild(kValueMessageSize);
  sys_PutBe32(p + 12, mmi_KnobKindCode());
  sys_PutBe16(p + 16, static_cast<uint16_t>(step));
  sys_SendMessage(TASK_UIMMI_ENGINE, MSG_ID_SELECTOR_VALUE, reinterpret_cast<TaskMessage*>(p));
}

bool Configured(uint32_t selector) {
  if (g[selector].configured != 0) return true;
  return selector == 1 && mmi_ToggleKindIs8Or10Or12();
}

// The engine's use of a selector event (every event but 6 and 7).
void Use(uint32_t selector, uint32_t event, uint32_t count, uint8_t position, int16_t step) {
  SelectorState& s = g[selector];
  if (s.active != 0) position = s.position;
  s.disabled = 0;
  if (event == MMI_SELECTOR_EVENT_POSITION) mmi_BacklightRestart(1);
  if (s.mode != 0) {
    if (event != MMI_SELECTOR_EVENT_POSITION) return;
    mmi_IndicateReject();
    return;
  }
  if (!Configured(selector)) return;
  if (count == 0) {
    mmi_SelectorEvent(selector, event, position);
  } else if (count == 1 && mmi_EngineMode() == kEngineModeValue) {
    SendValue(step);
  }
}

}  // namespace

uint8_t mmi_SelectorStep(uint8_t position, int32_t step) {
  constexpr int32_t n = MMI_SELECTOR_POSITIONS;
  int32_t r = (static_cast<int32_t>(position) + step - 1) % n;
  if (r < 0) r += n;
  return static_cast<uint8_t>(r + 1);
}

void mmi_SelectorMessage(const TaskMessage* m) {
  if (m->size < MMI_SELECTOR_MESSAGE_SIZE) {
    log_Error(MMI_LOG_LINK_SHORT, HAL_CALLER(), m->id, m->size);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const uint32_t selector = sys_GetBe32(p + 12);
  const uint32_t event = sys_GetBe32(p + 16);
  const uint32_t count = sys_GetBe32(p + 20);
  const uint8_t position = p[24];
  const auto step = static_cast<int16_t>(sys_GetBe16(p + 26));
  // Also a copy of another node's message: its index is checked, not trusted.
  if (selector >= MMI_LINK_SELECTORS) {
    log_Error(MMI_LOG_SELECTOR_INDEX, HAL_CALLER(), selector, m->id);
    return;
  }
  if (event == MMI_SELECTOR_EVENT_MOVE) {
    uint8_t target = position;
    int16_t sent = 0;
    if (selector == 0 && count != 0) {
      target = mmi_SelectorStep(position, step);
      sent = step;
    }
    mmi_PostPersRequest1CB9(selector, MMI_SELECTOR_EVENT_POSITION, count, target, sent);
    Store(selector, target);
    g[selector].active = 1;
    return;
  }
  if (event == MMI_SELECTOR_EVENT_RELEASE) {
    g[0].active = 0;
    g[1].active = 0;
    mmi_SelectorReset(0, MMI_SELECTOR_EVENT_POSITION);
    mmi_SelectorReset(1, MMI_SELECTOR_EVENT_POSITION);
    return;
  }
  if (event == MMI_SELECTOR_EVENT_POSITION) {
    Store(selector, position);
    SendChange();
  }
  if (mmi_EngineMode() == kEngineModeQuiet) return;
  Use(selector, event, count, position, step);
}

void mmi_SelectorDisable(uint32_t selector, uint32_t value) {
  if (selector < MMI_LINK_SELECTORS) g[selector].disabled = static_cast<uint8_t>(value);
}

void mmi_SelectorModeSet(uint32_t selector, uint32_t mode) {
  if (selector >= MMI_LINK_SELECTORS) return;
  SelectorState& s = g[selector];
  const bool reset = s.configured == 0 || (s.mode == 1 && mode == 0);
  s.mode = static_cast<uint8_t>(mode);
  s.configured = 1;
  if (reset) mmi_SelectorReset(selector, kResetFirstSetting);
}

uint32_t mmi_SelectorMode(uint32_t selector) { return selector < MMI_LINK_SELECTORS ? g[selector].mode : 0; }

void mmi_SelectorStateReset() {
  for (SelectorState& s : g) {
    s.position = 1;
    s.active = 0;
    s.mode = 0;
    s.disabled = 0;
  }
}

MmiSelectorNoticeFn mmi_SelectorStoreNoticeTestSet(MmiSelectorNoticeFn fn) {
  return sys_HookSet(g_store_notice, fn, StoreNoticeOwn);
}

SelectorState mmi_SelectorStateGet(uint32_t selector) {
  return selector < MMI_LINK_SELECTORS ? g[selector] : SelectorState{};
}

void mmi_AccessorySelectorsTestReset() {
  for (SelectorState& s : g) s = {1, 0, 0, 0, 0};
}
