#include "mmi/heads/control_heads.h"

#include <atomic>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/call_alerts.h"
#include "mmi/heads/head_state.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/status_bar/status_bar.h"

namespace {

constexpr uint32_t kKindCodes = 6;
constexpr uint32_t kKindOfCode[kKindCodes] = {0, 1, 0, 3, 9, 4};
constexpr uint32_t kNoNode = 8;
constexpr uint32_t kInfoTextRoom = 31;
constexpr uint32_t kPlatformInfo = 11;

struct KindRow {
  uint32_t kind;
  uint32_t headClass;
};
constexpr KindRow kClasses[] = {{0, 2}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 6}, {9, 4}};

MmiRecord g_rec;
uint8_t g_modeFlag = 1;
uint8_t g_alertFlag = 0;
uint32_t g_radioKind = MMI_HEAD_KIND_NONE;
// Written by the settle timer's expiry (timer context), read on the task.
std::atomic<uint8_t> g_settled{0};
SwTimer* g_settleTimer;
SwStartCount g_settleStarts;

ControlHead* Slot(uint8_t slot) {
  if (slot >= MMI_HEAD_SLOTS) SYS_FATAL(slot, MMI_HEAD_SLOTS);
  return g_rec.heads[slot];
}

// Prepares the next start of the radio for a head table it cannot serve.
void RestartWith(uint32_t argument) {
  sys_RebootSetArgument(argument);
  path_PostPowerEventOnce();
}

// On the UIMMI_ENGINE task: the settle timer's posted expiry.
void SettleCheck(void* args) {
  if (!sys_StartCountCurrent(&g_settleStarts, *static_cast<uint32_t*>(args))) return;
  if (g_rec.headCount == 2 && (g_radioKind <= 2 || g_radioKind == MMI_HEAD_KIND_NONE)) mmi_HeadSecondStart();
}

// Timer context: only the flag and the post.
void SettleExpired() {
  g_settled.store(1, std::memory_order_relaxed);
  auto* count = static_cast<uint32_t*>(sys_PostCall(TASK_UIMMI_ENGINE, SettleCheck, sizeof(uint32_t)));
  *count = sys_StartCountNow(&g_settleStarts);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void SettleTimerStart() {
  sys_StartCountBump(&g_settleStarts);
  sys_TimerStart(sys_TimerEnsureFn(&g_settleTimer, SettleExpired), MMI_HEAD_SETTLE_MS);
}

uint32_t MismatchArgument(uint32_t a, uint32_t b) {
  if (a == 3 || b == 3) return 2;
  if (a == 4 || b == 4) return 3;
  if (a == 9 || b == 9) return 4;
  log_Error(MMI_LOG_HEAD_MISMATCH, HAL_HERE(), a, b);
  return 2;
}

}  // namespace

// The MMI's mode flag (initially 1): the mode reports of kinds 5 and 6 set
// and clear it; dialog item 71 shows and confirms only while it is set.
bool mmi_ModeFlag() { return g_modeFlag != 0; }
void mmi_ModeFlagSet() { g_modeFlag = 1; }
void mmi_ModeFlagClear() { g_modeFlag = 0; }

bool mmi_AlertFlag() { return g_alertFlag != 0; }
void mmi_AlertFlagSet() { g_alertFlag = 1; }
void mmi_AlertFlagClear() { g_alertFlag = 0; }

bool mmi_Key27NoticeEnabled() { return g_rec.key27Notice != 0; }

void mmi_MmiRecordInit() {
  g_rec = MmiRecord{};
  g_modeFlag = 1;
  g_alertFlag = 0;
  g_radioKind = MMI_HEAD_KIND_NONE;
  g_settled.store(0, std::memory_order_relaxed);
  // An earlier run's timer (an in-process restart) is forgotten with its heap.
  g_settleTimer = nullptr;
  sys_StartCountBump(&g_settleStarts);
}

void mmi_HeadRegister(uint8_t variant, uint32_t kindCode, uint8_t multiHeadFlag) {
  const uint8_t node = sys_NodeIdFromVariant(variant);
  for (uint32_t i = 0; i < g_rec.headCount; ++i) {
    const ControlHead* h = g_rec.heads[i];
    if (h != nullptr && h->variant == variant) {
      log_Error(MMI_LOG_HEAD_DUPLICATE, HAL_HERE(), variant, node);
      return;
    }
  }
  if (g_rec.headCount != 0 && kindCode != 3 && kindCode != 5) {
    bool refused = multiHeadFlag == 0;
    for (uint32_t i = 0; i < g_rec.headCount; ++i) {
      if (g_rec.heads[i] != nullptr && g_rec.heads[i]->multiHeadFlag == 0) refused = true;
    }
    if (refused) {
      RestartWith(2);
      return;
    }
  }
  if (kindCode >= kKindCodes) {
    log_Error(MMI_LOG_HEAD_KIND_CODE, HAL_HERE(), kindCode, variant);
    return;
  }
  const uint32_t kind = kKindOfCode[kindCode];
  if (g_radioKind == MMI_HEAD_KIND_NONE) g_radioKind = kind;
  uint8_t slot = 0;
  if (g_rec.heads[0] != nullptr) {
    if (g_rec.heads[1] != nullptr) SYS_FATAL(variant, g_rec.headCount);
    slot = 1;
  }
  auto* h = static_cast<ControlHead*>(sys_Malloc(sizeof(ControlHead)));
  *h = ControlHead{};
  h->kind = kind;
  h->nodeId = node;
  h->variant = variant;
  h->multiHeadFlag = multiHeadFlag;
  g_rec.heads[slot] = h;
  ++g_rec.headCount;
  if (kind <= 2) h->state = mmi_HeadStateCreate();

  if (kind != g_radioKind) {
    RestartWith(MismatchArgument(kind, g_radioKind));
    return;
  }
  if (kind != 4) {
    if (!mmi_PowerStateIdle() && g_settled.load(std::memory_order_relaxed) == 0) {
      if (mmi_NoHeadActive()) SettleTimerStart();
      mmi_HeadActivate(slot);
    }
    if (kind <= 2) {
      h->buttons = static_cast<ButtonRecord*>(sys_Malloc(sizeof(ButtonRecord) * MMI_BUTTONS_PER_HEAD));
      std::memset(static_cast<void*>(h->buttons), 0, sizeof(ButtonRecord) * MMI_BUTTONS_PER_HEAD);
      mmi_ButtonsLoad(h->buttons, kindCode);
      h->state->operatingState = 1;
    }
  } else if (mmi_NoHeadActive()) {
    mmi_HeadActivate(slot);
  }
  g_rec.initialised = 1;
  // The request carries one kind: whether this head is the current one
  // has no place in it.
  mmi_PostPlatformInfoRequest(kPlatformInfo);
}

void mmi_HeadActivate(uint8_t slot) {
  if (slot >= g_rec.headCount) SYS_FATAL(slot, g_rec.headCount);
  ControlHead* h = Slot(slot);
  if (h == nullptr) SYS_FATAL(slot, g_rec.headCount);
  h->active = 1;
  g_rec.currentHead = slot;
  if (h->state != nullptr) mmi_CallAlertRefresh(slot, true);
  mmi_PostPersRequest1C8F(2, 0);
  ui_StatusIconUpdateThrottled(MMI_HEAD_STATUS_ICON_SLOT);
}

bool mmi_HeadLightsReady(uint32_t head) {
  if (head >= MMI_HEAD_SLOTS) return false;
  const ControlHead* h = Slot(static_cast<uint8_t>(head));
  return h != nullptr && h->active != 0;
}

uint32_t mmi_AllHeadsReady() {
  if (g_rec.headCount <= 1) return 1;
  for (uint8_t slot = 0; slot < MMI_HEAD_SLOTS; ++slot) {
    if (g_rec.heads[slot] != nullptr && !mmi_HeadLightsReady(slot)) return 0;
  }
  return 1;
}

uint8_t mmi_CurrentHeadIndex() { return g_rec.currentHead; }

bool mmi_IsCurrentHead(uint8_t slot) {
  (void)Slot(slot);
  return slot == g_rec.currentHead;
}

uint8_t mmi_CurrentHeadVariant() {
  const ControlHead* h = Slot(g_rec.currentHead);
  return h != nullptr ? h->variant : 0;
}

uint32_t mmi_HeadCount() { return g_rec.headCount; }

bool mmi_MultiHead() { return g_rec.headCount > 1; }

bool mmi_HeadPresent(uint8_t slot) { return Slot(slot) != nullptr && slot < g_rec.headCount; }

bool mmi_HeadIndexForNode(uint32_t node, uint8_t* slot) {
  *slot = MMI_HEAD_NONE;
  if (g_rec.initialised == 0) return false;
  for (uint8_t i = 0; i < g_rec.headCount; ++i) {
    const ControlHead* h = g_rec.heads[i];
    if (h != nullptr && h->nodeId == node) {
      *slot = i;
      return true;
    }
  }
  return false;
}

bool mmi_HeadMatches(const TaskMessage* m) {
  uint8_t node = 0;
  (void)mmi_HeadActiveNode(&node);
  return m->size > 10 && reinterpret_cast<const uint8_t*>(m)[10] == node;
}

bool mmi_HeadActiveNode(uint8_t* node) {
  const ControlHead* smallest = nullptr;
  for (uint32_t i = 0; i < g_rec.headCount; ++i) {
    const ControlHead* h = g_rec.heads[i];
    if (h == nullptr) continue;
    if (h->active != 0) {
      *node = static_cast<uint8_t>(h->nodeId);
      return true;
    }
    if (smallest == nullptr || h->variant < smallest->variant) smallest = h;
  }
  *node = static_cast<uint8_t>(smallest != nullptr ? smallest->nodeId : kNoNode);
  return false;
}

bool mmi_NoHeadActive() {
  for (uint32_t i = 0; i < g_rec.headCount; ++i) {
    if (g_rec.heads[i] != nullptr && g_rec.heads[i]->active != 0) return false;
  }
  return true;
}

uint8_t mmi_HeadNodeId(uint8_t slot) {
  if (g_rec.initialised == 0) log_Error(MMI_LOG_HEAD_UNREGISTERED, HAL_HERE(), slot, 0);
  const ControlHead* h = Slot(slot);
  if (h == nullptr) SYS_FATAL(slot, g_rec.headCount);
  return static_cast<uint8_t>(h->nodeId & 0xFF);
}

void mmi_HeadLabelCopy(char* out, uint8_t slot, uint32_t size) {
  if (g_rec.initialised == 0) log_Error(MMI_LOG_HEAD_UNREGISTERED, HAL_HERE(), slot, 0);
  const ControlHead* h = Slot(slot);
  if (size == 0) return;
  out[0] = '\0';
  if (h == nullptr || slot >= g_rec.headCount) return;
  const uint32_t n = static_cast<uint32_t>(strnlen(h->label, MMI_HEAD_LABEL_SIZE));
  const uint32_t copy = n < size - 1 ? n : size - 1;
  std::memcpy(out, h->label, copy);
  out[copy] = '\0';
}

uint32_t mmi_HeadKind(uint8_t slot) {
  const ControlHead* h = Slot(slot);
  return h != nullptr ? h->kind : MMI_HEAD_KIND_NONE;
}

uint32_t mmi_HeadKindClass(uint8_t slot) {
  const uint32_t kind = mmi_HeadKind(slot);
  for (const KindRow& r : kClasses) {
    if (r.kind == kind) return r.headClass;
  }
  log_Error(MMI_LOG_HEAD_KIND, HAL_HERE(), kind, 0);
  return 0;
}

bool mmi_HeadHasButtons(uint8_t slot) {
  const ControlHead* h = Slot(slot);
  return h != nullptr && h->buttons != nullptr;
}

void mmi_HeadInfoPopup() {
  char text[kInfoTextRoom + 1] = {};
  ui_TextGet(MMI_HEAD_INFO_TEXT, text, sizeof(text));
  char label[MMI_HEAD_LABEL_SIZE + 1] = {};
  mmi_HeadLabelCopy(label, g_rec.currentHead, sizeof(label));
  if (label[0] != '\0') {
    {
    const char* const args[UI_POPUP_ARGS] = {label, text, nullptr};
    ui_ShowPopupWithArgs(MMI_HEAD_INFO_ITEM, 0, MMI_HEAD_INFO_TEXT, args);
  }
  } else {
    ui_ShowPopupText(MMI_HEAD_INFO_NO_LABEL_TEXT);
  }
}

uint32_t mmi_RadioHeadKind() { return g_radioKind; }

bool mmi_HeadSettled() { return g_settled.load(std::memory_order_relaxed) != 0; }

ControlHead* mmi_HeadRecord(uint8_t slot) { return Slot(slot); }
