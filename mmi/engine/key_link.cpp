#include "mmi/engine/key_link.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/engine_helpers.h"
#include "drivers/accessory_keys.h"
#include "drivers/logical_inputs.h"
#include "drivers/position_selector.h"
#include "mmi/engine/accessory_selectors.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/key_codes.h"
#include "mmi/engine/output_route.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/low/backlight.h"
#include "mmi/low/key_input.h"
#include "platform/hal/hal.h"

namespace {

struct SelectorRecord {
  uint8_t flags;       // MMI_KEY_HERE, MMI_KEY_LINKED
  uint8_t positions;   // value 1: 0 absent
  uint8_t capability;  // value 2: bit 0 the selector can report steps
};

struct KeyLink {
  uint32_t keyFlags[MMI_KEY_IDS];
  uint8_t keysPresent;
  uint8_t reportsEnabled;
  uint8_t portClaimed;
  uint8_t keypadSeen;
  uint8_t key23Pending;
  uint8_t key23TimerRunning;
  SelectorRecord selectors[MMI_LINK_SELECTORS];
  uint8_t selectorReported[MMI_LINK_SELECTORS];
  uint8_t selectorsPresent;
  uint8_t selector0Relative;
};

KeyLink g;
SwTimer* g_key23Timer;  // created by the first key link start after a reset
SwStartCount g_key23Run;

constexpr uint32_t kLimitedGroup = 0;
constexpr uint32_t kLimitedBit = 0x010;

bool Long(const TaskMessage* m, uint32_t size) {
  if (m->size >= size) return true;
  log_Error(MMI_LOG_LINK_SHORT, HAL_CALLER(), m->id, m->size);
  return false;
}

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

// A selector index from a peer's message: 0 or 1, else logged.
bool SelectorInTable(uint32_t selector, uint16_t id) {
  if (selector < MMI_LINK_SELECTORS) return true;
  log_Error(MMI_LOG_SELECTOR_INDEX, HAL_CALLER(), selector, id);
  return false;
}

void SendToPers(uint16_t id, uint8_t* p) { mmi_RequestSend(id, p); }

// A reply to a query: sender node and port are the query's receiver's.
uint8_t* BuildReply(uint32_t size, const TaskMessage* query) {
  const uint8_t* q = Bytes(query);
  uint8_t* p = mmi_RequestBuild(size, q[10]);
  p[9] = q[11];
  return p;
}

void SendKeyEvent(uint32_t task, uint32_t pressed, uint32_t group, uint32_t bit, uint32_t value) {
  uint8_t* p = mmi_RequestBuild(MMI_KEY_EVENT_SIZE);
  p[12] = static_cast<uint8_t>(pressed);
  sys_PutBe32(p + 16, group);
  sys_PutBe16(p + 20, static_cast<uint16_t>(bit));
  p[22] = static_cast<uint8_t>(value);
  sys_SendMessage(task, MSG_ID_REMOTE_KEY, reinterpret_cast<TaskMessage*>(p));
}

void SendKeyReport(uint8_t* p, uint16_t group2, uint16_t group1, uint16_t group0, uint8_t level) {
  sys_PutBe16(p + 12, group2);
  sys_PutBe16(p + 14, group1);
  sys_PutBe16(p + 16, group0);
  p[18] = level;
  SendToPers(MSG_ID_KEY_REPORT, p);
}

// Timer context: the expiry runs on the engine with the count it was posted with.
void PostKey23Expiry() {
  auto* run = static_cast<uint32_t*>(sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* args) {
        if (sys_StartCountCurrent(&g_key23Run, *static_cast<uint32_t*>(args))) mmi_KeyLinkTimerExpired();
      },
      sizeof(uint32_t)));
  *run = sys_StartCountNow(&g_key23Run);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void SelectorCallback(uint8_t selector, uint8_t position, uint8_t direction, uint8_t steps) {
  mmi_OnSelectorEvent(selector, position, direction, steps);
}

void KeyCallback(uint32_t key, uint32_t state) { mmi_OnLocalKey(key, state); }

}  // namespace

// ---- Keys

void mmi_KeyLinkInit() {
  g.key23Pending = 0;
  g.key23TimerRunning = 0;
  g.keypadSeen = 0;
  g.keysPresent = 0;
  std::memset(g.keyFlags, 0, sizeof g.keyFlags);
  uint8_t list[MMI_KEY_IDS];
  const uint32_t n = io_KeyList(MMI_KEY_IDS, list);
  for (uint32_t i = 0; i < n && i < MMI_KEY_IDS; i++) {
    if (list[i] >= MMI_KEY_IDS) {
      log_Error(MMI_LOG_KEY_ID, HAL_CALLER(), list[i], 0);
      continue;
    }
    g.keyFlags[list[i]] |= MMI_KEY_HERE;
    g.keysPresent = 1;
  }
  if (g_key23Timer == nullptr) g_key23Timer = sys_TimerCreateFn(PostKey23Expiry);
  if (g.keysPresent != 0) (void)io_KeyCallbackSet(KeyCallback);
}

void mmi_OnLocalKey(uint32_t key, uint32_t state) {
  if (key >= MMI_KEY_IDS) {
    log_Error(MMI_LOG_KEY_ID, HAL_CALLER(), key, 0);
    return;
  }
  key = mmi_KeySwap(key, state);
  if (key >= MMI_KEY_IDS || (g.keyFlags[key] & MMI_KEY_HERE) == 0) return;
  const uint32_t pressed = state == 0 ? 1 : 0;
  if (key == MMI_KEY_LIMITED) {
    if (pressed != 0) {
      if (g.key23TimerRunning != 0) {
        g.key23Pending = 1;
        return;
      }
      g.key23TimerRunning = 1;
      sys_StartCountBump(&g_key23Run);
      sys_TimerStart(g_key23Timer, MMI_KEY23_INTERVAL_MS);
    } else if (g.key23Pending != 0) {
      // The press it ends was never sent; neither is the release.
      g.key23Pending = 0;
      return;
    }
  }
  mmi_PostKeyEvent(key, pressed, 0);
}

void mmi_PostKeyEvent(uint32_t key, uint32_t pressed, uint32_t value) {
  uint32_t group = 0;
  uint32_t bit = 0;
  if (mmi_KeyToCode(key, &group, &bit) == 0) return;
  const uint32_t task = mmi_EngineMode() == 11 ? TASK_UIMMI_ENGINE : TASK_PERS;
  SendKeyEvent(task, pressed, group, bit, value);
}

void mmi_KeyLinkTimerExpired() {
  g.key23TimerRunning = 0;
  if (g.key23Pending == 0) return;
  g.key23Pending = 0;
  // The deferred press goes to the PERS task in every engine mode.
  SendKeyEvent(TASK_PERS, 1, kLimitedGroup, kLimitedBit, 0);
}

void mmi_PostPersRequest1CA3() { SendToPers(MSG_ID_KEY_QUERY, mmi_RequestBuild(12)); }

void mmi_AccessoryReport(const TaskMessage* query) {
  uint16_t masks[KEY_GROUPS] = {};
  for (uint32_t key = 1; key < MMI_KEY_IDS; key++) {
    uint32_t group = 0;
    uint32_t bit = 0;
    if ((g.keyFlags[key] & MMI_KEY_HERE) == 0 || mmi_KeyToCode(key, &group, &bit) == 0) continue;
    masks[group] = static_cast<uint16_t>(masks[group] | bit);
  }
  SendKeyReport(BuildReply(MMI_KEY_REPORT_SIZE, query), masks[2], masks[1], masks[0], g.keysPresent != 0 ? 3 : 0);
}

void mmi_AccessoryReportReset() {
  g.reportsEnabled = 1;
  SendKeyReport(mmi_RequestBuild(MMI_KEY_REPORT_SIZE), 0, 0x0FFF, 0, 3);
}

void mmi_OnKeyReport(const TaskMessage* m) {
  if (!Long(m, MMI_KEY_REPORT_SIZE)) return;
  const uint8_t* p = Bytes(m);
  const uint16_t masks[KEY_GROUPS] = {sys_GetBe16(p + 16), sys_GetBe16(p + 14), sys_GetBe16(p + 12)};
  for (uint32_t group = 0; group < KEY_GROUPS; group++) {
    for (uint32_t bit = 1; bit <= 0x8000; bit <<= 1) {
      if ((masks[group] & bit) == 0) continue;
      const uint32_t key = mmi_KeyFromCode(bit, group);
      if (key != 0 && key < MMI_KEY_IDS) g.keyFlags[key] |= MMI_KEY_LINKED;
    }
  }
  uint32_t display = 0;
  uint32_t copy = 0;
  uint32_t keypad = 0;
  mmi_BacklightOutputs(&display, &copy, &keypad);
  mmi_AccessoryLightSet(display);
}

bool mmi_KeypadPresent() { return g.keypadSeen != 0 || g.keyFlags[10] != 0; }
void mmi_KeypadSeen() { g.keypadSeen = 1; }
bool mmi_Key20Present() { return g.keyFlags[20] != 0; }
bool mmi_KeyInputAsserted(uint32_t input) {
  return io_IsInputAsserted(static_cast<uint8_t>(input)) == IO_INPUT_ASSERTED;
}

// ---- Accessory light and switch

void mmi_AccessoryLightSet(uint32_t level) {
  if (g.keysPresent != 0) {
    io_AccessoryLightLevel(level);
    io_AccessoryLightOn(level != 0 ? 1 : 0);
  }
  if (g.reportsEnabled == 0) return;
  // 0x2403 has no address bytes: the level takes their place.
  uint8_t* p = mmi_RequestBuild(IO_ACC_DESIRED_BYTES);
  sys_PutBe32(p + IO_ACC_DESIRED_AT_LEVEL, level);
  SendToPers(MSG_ID_LIGHT_REPORT, p);
}

void mmi_OnAccessoryLight(const TaskMessage* m) {
  if (!Long(m, MMI_ACCESSORY_LIGHT_SIZE)) return;
  const uint8_t a = Bytes(m)[12];
  const uint8_t b = Bytes(m)[13];
  if (a == 0 && b == 0) {
    if (g.portClaimed != 0) return;
    mmi_SerialPortClaim();
    g.portClaimed = 1;
  } else if (a == 1) {
    mmi_AccessoryLightSet(b);
  }
}

void mmi_OnAccessorySwitch(const TaskMessage* m) {
  if (!Long(m, MMI_SWITCH_SIZE)) return;
  const uint8_t* p = Bytes(m);
  const uint32_t operation = sys_GetBe32(p + 12);
  if (operation == 0) {
    mmi_PostPersRequest1CF3(p[8], p[9], 0, io_AccessoryStateRead());
  } else if (operation == 1) {
    io_AccessorySwitchSet(p[16]);
    mmi_RouteSelectA(0);
  }
}

void mmi_PostPersRequest1CF3(uint8_t node, uint8_t port, uint32_t value, uint8_t state) {
  uint8_t* p = mmi_RequestBuild(MMI_SWITCH_SIZE, node);
  p[9] = port;
  sys_PutBe32(p + 12, value & 0xFF);
  p[16] = state;
  SendToPers(MSG_ID_ACCESSORY_SWITCH_REPLY, p);
}

// ---- Selectors

void mmi_SelectorInit() {
  mmi_SelectorStateReset();
  g.selector0Relative = 0;
  std::memset(g.selectors, 0, sizeof g.selectors);
  std::memset(g.selectorReported, 0, sizeof g.selectorReported);
  g.selectorsPresent = 0;
  for (uint8_t s = 0; s < MMI_LINK_SELECTORS; s++) {
    uint8_t info[2] = {};
    io_SelectorConfig(s, info);
    if (info[0] == 0) continue;
    g.selectors[s] = {MMI_KEY_HERE, info[0], info[1]};
    g.selectorsPresent = 1;
  }
  // The driver reports both positions at once (selector 1 first).
  if (g.selectorsPresent != 0) (void)io_SelectorSetCallback(SelectorCallback);
}

bool mmi_SelectorPresent(uint32_t selector) {
  return selector < MMI_LINK_SELECTORS && (g.selectors[selector].flags & MMI_KEY_HERE) != 0;
}

bool mmi_SelectorKnown(uint32_t selector) {
  return selector < MMI_LINK_SELECTORS && g.selectors[selector].flags != 0;
}

void mmi_PostPersRequest1CB6() { SendToPers(MSG_ID_SELECTOR_QUERY, mmi_RequestBuild(12)); }

void mmi_OnAccessoryPoll(const TaskMessage* query) {
  for (uint32_t s = 0; s < MMI_LINK_SELECTORS; s++) {
    if (!mmi_SelectorPresent(s)) continue;
    uint8_t* p = BuildReply(MMI_SELECTOR_REPORT_SIZE, query);
    sys_PutBe32(p + 12, s);
    p[16] = g.selectors[s].positions;
    p[17] = g.selectors[s].capability;
    SendToPers(MSG_ID_SELECTOR_REPORT, p);
  }
}

void mmi_OnSelectorReport(const TaskMessage* m) {
  if (!Long(m, MMI_SELECTOR_REPORT_SIZE)) return;
  const uint8_t* p = Bytes(m);
  const uint32_t s = sys_GetBe32(p + 12);
  if (!SelectorInTable(s, m->id)) return;
  g.selectors[s].flags |= MMI_KEY_LINKED;
  g.selectors[s].positions = p[16];
  g.selectors[s].capability = p[17];
}

void mmi_OnSelectorEvent(uint8_t selector, uint8_t position, uint8_t direction, uint8_t steps) {
  if (!mmi_SelectorPresent(selector)) return;
  if (selector == 0 && g.selector0Relative != 0) {
    const int16_t step = direction == IO_SELECTOR_DOWN ? static_cast<int16_t>(-steps) : static_cast<int16_t>(steps);
    mmi_PostPersRequest1CB9(0, 2, 1, position, step);
    return;
  }
  const uint32_t event = g.selectorReported[selector] == 0 ? 1 : 2;
  g.selectorReported[selector] = 1;
  mmi_PostPersRequest1CB9(selector, event, 0, position, 0);
}

void mmi_PostPersRequest1CB8(uint32_t selector, uint32_t zero, uint8_t operation, uint32_t event) {
  uint8_t* p = mmi_RequestBuild(MMI_SELECTOR_MESSAGE_SIZE);
  sys_PutBe32(p + 12, selector);
  sys_PutBe32(p + 16, zero);
  p[20] = operation;
  sys_PutBe32(p + 24, event);
  SendToPers(MSG_ID_SELECTOR_REQUEST, p);
}

void mmi_PostPersRequest1CB9(uint32_t selector, uint32_t event, uint32_t count, uint8_t position, int16_t step) {
  uint8_t* p = mmi_RequestBuild(MMI_SELECTOR_MESSAGE_SIZE);
  sys_PutBe32(p + 12, selector);
  sys_PutBe32(p + 16, event);
  sys_PutBe32(p + 20, count);
  p[24] = position;
  sys_PutBe16(p + 26, static_cast<uint16_t>(step));
  sys_SendMessage(TASK_UIMMI_ENGINE, MSG_ID_SELECTOR_EVENT, reinterpret_cast<TaskMessage*>(p));
}

void mmi_OnSelectorRequest(const TaskMessage* m) {
  if (!Long(m, MMI_SELECTOR_MESSAGE_SIZE)) return;
  const uint8_t* p = Bytes(m);
  if (sys_GetBe32(p + 16) != 0) return;
  const uint32_t s = sys_GetBe32(p + 12);
  if (!SelectorInTable(s, m->id)) return;
  const uint8_t operation = p[20];
  if (operation == 0) {
    mmi_PostPersRequest1CB9(s, sys_GetBe32(p + 24), 0, io_SelectorPosition(static_cast<uint8_t>(s)), 0);
  } else if (operation == 1) {
    io_SelectorForce(static_cast<uint8_t>(s));
  }
}

void mmi_SelectorReset(uint32_t selector, uint32_t event) {
  if (selector >= MMI_LINK_SELECTORS) return;
  const bool stepping = selector == 0 && g.selector0Relative != 0;
  if (mmi_SelectorPresent(selector) && !stepping) {
    mmi_PostPersRequest1CB9(selector, event, 0, io_SelectorPosition(static_cast<uint8_t>(selector)), 0);
  } else if ((g.selectors[selector].flags & MMI_KEY_LINKED) != 0) {
    // Ask the linked unit for the position.
    mmi_PostPersRequest1CB8(selector, 0, 0, event);
  }
}

void mmi_SelectorLinkFlag(uint32_t on) {
  g.selector0Relative = on != 0 && (g.selectors[0].capability & 0x01) != 0 ? 1 : 0;
}

uint32_t mmi_KeyFlags(uint32_t key) { return key < MMI_KEY_IDS ? g.keyFlags[key] : 0; }

void mmi_SelectorRecordGet(uint32_t selector, uint8_t out[3]) {
  const SelectorRecord r = selector < MMI_LINK_SELECTORS ? g.selectors[selector] : SelectorRecord{};
  out[0] = r.flags;
  out[1] = r.positions;
  out[2] = r.capability;
}

bool mmi_Selector0Relative() { return g.selector0Relative != 0; }

void mmi_KeyLinkReset() {
  g = {};
  g_key23Timer = nullptr;
  g_key23Run = {};
}
