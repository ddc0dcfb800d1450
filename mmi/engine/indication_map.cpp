#include "mmi/engine/indication_map.h"

#include <array>

#include "core/fault_log.h"
#include "mmi/low/event_records.h"
#include "mmi/low/function_lights.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"

namespace {

constexpr uint32_t kHeads = 2;
constexpr uint32_t kIndicator30 = 30;
constexpr uint32_t kIndication178 = 178;
constexpr uint32_t kIndication182 = 182;
constexpr uint32_t kIndication183 = 183;
constexpr uint32_t kIndicationAnswered = 80;  // the call notice: the called party accepted
constexpr uint32_t kIndicationRefused = 81;   // the call notice: the called party refused
constexpr uint32_t kPopup182 = 268;

// The second variant, by id: drives an indicator, record, tone, chain.
constexpr IndicationEntry kSecond[] = {
    {1, 48, {}, 20, 0}, {0, 13, {}, 0, 0}, {1, 49, {}, 19, 0}, {0, 5, {}, 0, 0}, {0, 14, {}, 15, 0}, {0, 127, {}, 36, 0},  // 0..
    {0, 127, {}, 14, 0}, {0, 11, {}, 37, 0}, {0, 127, {}, 38, 0}, {0, 127, {}, 36, 0}, {0, 127, {}, 14, 0}, {1, 11, {}, 17, 1},  // 6..
    {1, 12, {}, 0, 1}, {1, 13, {}, 0, 0}, {0, 127, {}, 16, 0}, {0, 12, {}, 18, 0}, {0, 44, {}, 18, 0}, {0, 6, {}, 33, 0},  // 12..
    {0, 127, {}, 8, 0}, {0, 7, {}, 0, 0}, {1, 127, {}, 0, 3}, {0, 127, {}, 10, 0}, {1, 127, {}, 0, 3}, {0, 127, {}, 10, 0},  // 18..
    {1, 127, {}, 36, 0}, {1, 127, {}, 36, 0}, {1, 20, {}, 9, 3}, {0, 127, {}, 10, 0}, {1, 21, {}, 9, 3}, {0, 127, {}, 10, 0},  // 24..
    {1, 22, {}, 9, 3}, {0, 127, {}, 10, 0}, {1, 23, {}, 9, 3}, {0, 127, {}, 10, 0}, {1, 127, {}, 9, 3}, {0, 127, {}, 10, 0},  // 30..
    {1, 127, {}, 9, 0}, {1, 127, {}, 9, 3}, {0, 127, {}, 10, 0}, {1, 127, {}, 9, 3}, {1, 37, {}, 0, 0}, {1, 127, {}, 36, 0},  // 36..
    {1, 127, {}, 36, 0}, {1, 39, {}, 9, 3}, {0, 127, {}, 10, 0}, {1, 24, {}, 9, 0}, {1, 25, {}, 9, 0}, {1, 26, {}, 9, 0},  // 42..
    {1, 27, {}, 9, 0}, {1, 127, {}, 9, 3}, {0, 127, {}, 10, 0}, {1, 127, {}, 9, 3}, {0, 127, {}, 10, 0}, {0, 127, {}, 14, 0},  // 48..
    {1, 7, {}, 11, 0}, {1, 8, {}, 12, 0}, {0, 127, {}, 34, 0}, {0, 127, {}, 35, 0}, {1, 19, {}, 13, 0}, {1, 18, {}, 0, 0},  // 54..
    {1, 17, {}, 0, 0}, {0, 127, {}, 12, 0}, {1, 6, {}, 0, 0}, {0, 127, {}, 24, 0}, {0, 127, {}, 26, 0}, {0, 127, {}, 22, 0},  // 60..
    {0, 127, {}, 23, 0}, {0, 127, {}, 25, 0}, {0, 127, {}, 32, 0}, {0, 127, {}, 42, 0}, {0, 127, {}, 44, 0}, {0, 127, {}, 40, 0},  // 66..
    {0, 127, {}, 41, 0}, {0, 127, {}, 43, 0}, {0, 127, {}, 45, 0}, {0, 127, {}, 35, 0}, {0, 127, {}, 1, 0}, {0, 127, {}, 3, 0},  // 72..
    {0, 127, {}, 21, 0}, {0, 127, {}, 21, 0}, {0, 127, {}, 1, 0}, {0, 127, {}, 3, 0}, {1, 6, {}, 0, 0}, {1, 10, {}, 9, 1},  // 78..
    {1, 127, {}, 0, 3}, {0, 127, {}, 10, 0}, {1, 43, {}, 9, 1}, {1, 10, {}, 0, 3}, {0, 127, {}, 10, 0}, {1, 16, {}, 0, 0},  // 84..
    {0, 15, {}, 0, 0}, {1, 14, {}, 0, 0}, {1, 44, {}, 36, 0}, {0, 127, {}, 14, 0}, {0, 127, {}, 14, 0}, {0, 127, {}, 14, 0},  // 90..
    {0, 127, {}, 14, 0}, {0, 127, {}, 9, 1}, {1, 15, {}, 0, 0}, {0, 127, {}, 10, 0}, {0, 16, {}, 0, 0}, {0, 127, {}, 9, 0},  // 96..
    {0, 127, {}, 3, 0}, {0, 127, {}, 9, 0}, {1, 52, {}, 0, 0}, {1, 53, {}, 0, 0}, {1, 54, {}, 0, 0}, {1, 55, {}, 0, 0},  // 102..
    {1, 46, {}, 9, 0}, {0, 127, {}, 5, 3}, {0, 127, {}, 6, 0}, {0, 127, {}, 14, 0}, {0, 127, {}, 7, 0}, {1, 56, {}, 0, 0},  // 108..
    {1, 57, {}, 0, 0}, {1, 58, {}, 0, 0}, {1, 59, {}, 0, 0}, {0, 127, {}, 39, 0}, {0, 127, {}, 10, 0}, {1, 61, {}, 9, 3},  // 114..
    {0, 127, {}, 10, 0}, {0, 127, {}, 29, 0}, {1, 127, {}, 9, 3}, {0, 127, {}, 10, 0}, {1, 127, {}, 9, 3}, {0, 127, {}, 10, 0},  // 120..
    {1, 64, {}, 0, 0}, {1, 65, {}, 0, 0}, {1, 66, {}, 0, 0}, {1, 67, {}, 0, 0}, {0, 127, {}, 74, 0}, {0, 127, {}, 75, 0},  // 126..
    {0, 127, {}, 10, 0}, {0, 127, {}, 9, 0}, {1, 75, {}, 77, 0}, {0, 127, {}, 78, 0}, {0, 127, {}, 79, 0}, {0, 127, {}, 80, 0},  // 132..
    {0, 127, {}, 81, 0}, {0, 127, {}, 82, 0}, {0, 127, {}, 83, 1}, {0, 127, {}, 84, 0}, {0, 127, {}, 85, 0}, {1, 72, {}, 71, 3},  // 138..
    {1, 72, {}, 73, 3}, {1, 70, {}, 72, 0}, {1, 70, {}, 72, 0}, {1, 71, {}, 46, 0}, {1, 71, {}, 47, 0}, {1, 68, {}, 56, 0},  // 144..
    {1, 68, {}, 54, 0}, {1, 74, {}, 66, 0}, {0, 127, {}, 53, 0}, {0, 127, {}, 55, 0}, {0, 127, {}, 57, 0}, {0, 127, {}, 58, 0},  // 150..
    {0, 127, {}, 59, 0}, {0, 127, {}, 60, 0}, {0, 127, {}, 61, 0}, {0, 127, {}, 62, 0}, {0, 127, {}, 63, 0}, {0, 127, {}, 64, 0},  // 156..
    {0, 127, {}, 67, 0}, {0, 127, {}, 68, 0}, {0, 127, {}, 70, 0}, {0, 127, {}, 90, 0}, {1, 73, {}, 0, 0}, {1, 74, {}, 65, 0},  // 162..
    {1, 69, {}, 48, 0}, {1, 69, {}, 49, 0}, {0, 127, {}, 50, 0}, {0, 127, {}, 51, 0}, {0, 127, {}, 9, 3}, {0, 127, {}, 10, 0},  // 168..
    {0, 127, {}, 9, 3}, {0, 127, {}, 10, 0}, {0, 127, {}, 9, 3}, {0, 127, {}, 10, 0}, {0, 127, {}, 9, 3}, {0, 127, {}, 10, 0},  // 174..
    {1, 53, {}, 0, 0}, {1, 54, {}, 0, 0}, {0, 127, {}, 91, 0}, {0, 127, {}, 76, 0}, {0, 127, {}, 0, 0}, {0, 127, {}, 87, 0},  // 180..
    {0, 127, {}, 88, 0}, {0, 127, {}, 89, 0}, {0, 127, {}, 86, 0}, {0, 127, {}, 92, 0}, {0, 127, {}, 93, 0}, {0, 127, {}, 94, 0},  // 186..
    {0, 127, {}, 96, 0}, {1, 68, {}, 97, 0}, {0, 127, {}, 98, 0}, {0, 127, {}, 99, 0}, {1, 68, {}, 106, 0}, {1, 68, {}, 107, 0},  // 192..
    {1, 68, {}, 105, 0}, {1, 68, {}, 103, 0}, {1, 68, {}, 104, 0}, {1, 68, {}, 102, 0}, {1, 68, {}, 101, 0},  // 198..
};
static_assert(sizeof kSecond / sizeof kSecond[0] == MMI_INDICATION_IDS, "one row per indication id");

// The first variant: the second with its own rows 15 and 98.
constexpr std::array<IndicationEntry, MMI_INDICATION_IDS> kFirst = [] {
  std::array<IndicationEntry, MMI_INDICATION_IDS> rows{};
  for (uint32_t i = 0; i < MMI_INDICATION_IDS; i++) rows[i] = kSecond[i];
  rows[15] = {1, 17, {}, 18, 0};
  rows[98] = {1, 78, {}, 0, 0};
  return rows;
}();

struct State {
  const IndicationEntry* map = kSecond;
  uint32_t exclusive = MMI_INDICATION_NONE;
  uint8_t headsHeld[kHeads] = {};
  // Rows a test replaced.
  std::array<bool, MMI_INDICATION_IDS> replaced{};
  std::array<IndicationEntry, MMI_INDICATION_IDS> testRows{};
};

State g;

const IndicationEntry* Lookup(uint32_t id, uint32_t pc) {
  if (id >= MMI_INDICATION_IDS) {
    log_Error(MMI_LOG_MAP_ID, pc, id, 0);
    return nullptr;
  }
  return g.replaced[id] ? &g.testRows[id] : &g.map[id];
}

}  // namespace

uint32_t mmi_IndicationLedFlag(uint32_t id) {
  const IndicationEntry* r = Lookup(id, HAL_CALLER());
  return r != nullptr ? r->drivesIndicator : 0;
}

uint32_t mmi_IndicationLedIndex(uint32_t id) {
  const IndicationEntry* r = Lookup(id, HAL_CALLER());
  return r != nullptr ? r->indicatorRecord : 0xFFFF;
}

uint32_t mmi_IndicationValue(uint32_t id) {
  const IndicationEntry* r = Lookup(id, HAL_CALLER());
  return r != nullptr ? r->toneValue : 0;
}

uint32_t mmi_IndicationExtra(uint32_t id) {
  const IndicationEntry* r = Lookup(id, HAL_CALLER());
  return r != nullptr ? r->chain : 0;
}

void mmi_IndicationMapSelect(uint32_t flag) { g.map = flag == 0 ? kFirst.data() : kSecond; }

bool mmi_IndicationIsExclusive(uint32_t id) {
  if (id >= 149 && id <= 169) return ((0x18101Bu >> (id - 149)) & 1u) != 0;
  if (id >= 189 && id <= 200) return ((0x937u >> (id - 189)) & 1u) != 0;
  return false;
}

bool mmi_IndicationSetExclusive(uint32_t on, uint32_t id, uint32_t arg) {
  if (mmi_IndicationIsExclusive(id)) {
    if (on != 0) {
      if (mmi_IndicationIsExclusive(g.exclusive)) mmi_IndicationEvent(0, g.exclusive, 1);
      g.exclusive = id;
    } else {
      g.exclusive = MMI_INDICATION_NONE;
    }
  }
  mmi_IndicationEvent(on, id, arg);
  return on != 0;
}

uint32_t mmi_IndicationExclusiveCurrent() { return g.exclusive; }

void mmi_Indicator30On(uint32_t node) {
  mmi_IndicationEvent(1, kIndication178, 0);
  mmi_IndicatorOn(kIndicator30, node);
}

void mmi_Indicator30Off(uint32_t node) {
  mmi_IndicationEvent(0, kIndication178, 0);
  mmi_IndicatorOff(kIndicator30, node);
}

void mmi_Indicate183() { mmi_IndicationEvent(1, kIndication183, 0); }

void mmi_Indicate80Fwd() { mmi_IndicationEvent(1, kIndicationAnswered, 0); }

void mmi_Indicate81() { mmi_IndicationEvent(1, kIndicationRefused, 0); }

void mmi_Indicate182Popup() {
  mmi_IndicationEvent(1, kIndication182, 0);
  (void)ui_ShowPopupText(kPopup182);
}

uint8_t mmi_HeadIndicatorsHeld(uint32_t slot) { return slot < kHeads ? g.headsHeld[slot] : 0; }

void mmi_HeadIndicatorsHeldSet(uint32_t slot, uint8_t value) {
  if (slot < kHeads) g.headsHeld[slot] = value;
}

void mmi_IndicationMapInit() {
  g.map = kSecond;
  g.exclusive = MMI_INDICATION_NONE;
  g.headsHeld[0] = g.headsHeld[1] = 0;
}

void mmi_IndicationMapTestRow(uint32_t id, uint8_t drives, uint8_t record, uint8_t value, uint8_t chain) {
  if (id >= MMI_INDICATION_IDS) return;
  g.testRows[id] = {drives, record, {}, value, chain};
  g.replaced[id] = true;
}

void mmi_IndicationMapTestReset() {
  g = State{};
}
