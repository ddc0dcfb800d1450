#include "mmi/low/function_lights.h"

#include <array>

#include "core/fault_log.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/control_heads.h"
#include "mmi/low/event_records.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kAllHeads = 57;
constexpr uint32_t kBacklight = 4;
constexpr uint32_t kHeadValue = 16;
constexpr uint32_t kFunction21 = 21;
constexpr uint32_t kFourthRole = 2;

// Index = indicator number 0..52.
constexpr uint8_t kByNumber[] = {
    0,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,  // 0..14
    26, 27, 28, 0,                                               // 15..18
    29, 30, 31, 32, 33, 34,                                      // 19..24
    36, 37, 39, 40, 35,                                          // 25..29
    9,  50, 51, 52, 87, 57, 24, 25, 43,                          // 30..38
    0,  0,  0,  0,  0,  0,  0,  0,                               // 39..46
    69, 0,  0,  0,  0,  97,                                      // 47..52
};
static_assert(sizeof kByNumber == 53, "numbers 0..52");

// Index = position 0..48.
constexpr uint8_t kByPosition[] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  0,   // 0..9
    38, 0,  0,  41, 42, 0,  48, 49, 45, 44,  // 10..19
    46, 47, 53, 54, 55, 0,  0,  56, 70, 0,   // 20..29
    0,  0,  0,  58, 59, 0,  0,  61, 0,  60,  // 30..39
    0,  0,  0,  0,  0,  0,  0,  0,  68,      // 40..48
};
static_assert(sizeof kByPosition == 49, "positions 0..48");

constexpr uint8_t kLit[] = {1,  2,  4,  10, 11, 12, 14, 15, 16, 20, 23, 24, 26, 29, 33, 36, 37, 38, 41, 43,
                            44, 46, 47, 48, 49, 52, 55, 56, 60, 61, 62, 63, 64, 65, 69, 70, 87, 96, 97};
static_assert(sizeof kLit == 39, "functions with a light");

struct Queued {
  uint32_t function;
  uint8_t on;
  uint8_t head;
};

struct State {
  std::array<Queued, MMI_LIGHT_QUEUE_MAX> queue;
  uint16_t count;
};

State g;


void Switch(uint32_t number, uint32_t on, uint32_t source) {
  const uint32_t function = mmi_FunctionOfNumber(number);
  if (function != kAllHeads) {
    uint8_t head = 2;
    if (!mmi_HeadIndexForNode(static_cast<uint8_t>(source), &head)) return;
    if (!mmi_HeadLightsReady(head)) {
      mmi_IndicatorQueueAdd(function, on, head);
      return;
    }
  }
  (void)mmi_FunctionLightsSet(function, on);
}

void SwitchAt(uint32_t position, uint32_t on) {
  const uint32_t function = mmi_FunctionOfPosition(position);
  const uint8_t head = mmi_CurrentHeadIndex();
  if (function == kAllHeads || mmi_HeadLightsReady(head)) {
    (void)mmi_FunctionLightsSet(function, on);
  } else {
    mmi_IndicatorQueueAdd(function, on, head);
  }
}

}  // namespace

uint32_t mmi_FunctionOfNumber(uint32_t number) { return number < sizeof kByNumber ? kByNumber[number] : 0; }

uint32_t mmi_FunctionOfPosition(uint32_t position) {
  return position < sizeof kByPosition ? kByPosition[position] : 0;
}

bool mmi_FunctionHasLight(uint32_t function) {
  if (function == kFunction21) return true;  // function 21 has a light in this build
  for (const uint8_t f : kLit) {
    if (f == function) return true;
  }
  return false;
}

void mmi_IndicatorOn(uint32_t number, uint32_t source) { Switch(number, 1, source); }
void mmi_IndicatorOff(uint32_t number, uint32_t source) { Switch(number, 0, source); }
void mmi_IndicatorOnAt(uint32_t position) { SwitchAt(position, 1); }
void mmi_IndicatorOffAt(uint32_t position) { SwitchAt(position, 0); }

bool mmi_FunctionLightsSet(uint32_t function, uint32_t on) {
  const uint8_t head = mmi_CurrentHeadIndex();
  if (!mmi_HeadHasButtons(head)) return function == kBacklight;
  if (!mmi_FunctionHasLight(function)) return function == kBacklight;
  for (uint32_t slot = 0; slot < MMI_BUTTON_SLOTS; slot++) {
    uint32_t roles = 0;
    if (!mmi_ButtonFindFunction(slot, function, &roles)) continue;
    uint32_t assigned = 0;  // j
    uint32_t lit = 0;       // k
    for (uint32_t role = 0; role < 4; role++) {
      const uint32_t f = mmi_ButtonFunctionOf(head, slot, role);
      if (f == 0 || (role == 3 && f == 56)) continue;
      assigned++;
      if (mmi_FunctionHasLight(f)) lit++;
    }
    if (assigned >= 2 && lit >= 2 && (roles & kFourthRole) == 0) continue;
    uint32_t state = on != 0 ? 1 : 0;
    if (state != 0 && (function == kBacklight || function == kHeadValue)) {
      state = mmi_ButtonValueMatch(slot, roles) ? 1 : 0;
    }
    if (slot < MMI_LIT_SLOTS) mmi_IndicationEvent(state, MMI_SLOT_INDICATION + slot, 0);
  }
  return function == kBacklight;
}

void mmi_IndicatorQueueAdd(uint32_t function, uint32_t on, uint32_t head) {
  // An update of a queued pair is taken even with the queue full: entries are
  // never removed, so refusing it would freeze that light for good.
  for (uint32_t i = 0; i < g.count; i++) {
    if (g.queue[i].function == function && g.queue[i].head == head) {
      g.queue[i].on = static_cast<uint8_t>(on != 0 ? 1 : 0);
      return;
    }
  }
  if (g.count >= MMI_LIGHT_QUEUE_MAX) {
    log_Error(MMI_LOG_LIGHT_QUEUE_FULL, HAL_CALLER(), function, head);
    return;
  }
  g.queue[g.count++] = {function, static_cast<uint8_t>(on != 0 ? 1 : 0), static_cast<uint8_t>(head)};
}

void mmi_IndicatorQueueReplay(uint32_t head) {
  if (head != mmi_CurrentHeadIndex()) return;
  for (uint32_t i = 0; i < g.count; i++) {
    if (g.queue[i].head == head) (void)mmi_FunctionLightsSet(g.queue[i].function, g.queue[i].on);
  }
}

void mmi_ButtonLightOn(uint32_t slot, uint32_t quiet) {
  if (slot < MMI_LIT_SLOTS) mmi_IndicationEvent(1, MMI_SLOT_INDICATION + slot, 0);
  if (quiet == 0) mmi_IndicationEvent(1, MMI_BUTTON_ON_INDICATION, 0);
}

void mmi_ButtonLightOff(uint32_t slot, uint32_t quiet) {
  if (slot < MMI_LIT_SLOTS) mmi_IndicationEvent(0, MMI_SLOT_INDICATION + slot, 0);
  if (quiet == 0) mmi_IndicationEvent(1, MMI_BUTTON_OFF_INDICATION, 0);
}

void mmi_ButtonHighlight(uint32_t slot) {
  if (slot < MMI_LIT_SLOTS) mmi_IndicationEvent(1, MMI_HIGHLIGHT_INDICATION + slot, 0);
}

uint32_t mmi_IndicatorQueueCount() { return g.count; }
void mmi_FunctionLightsTestReset() { g = State{}; }
