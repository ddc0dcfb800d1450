#include "mmi/heads/selectors.h"

#include <array>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "core/node_id.h"
#include "mmi/engine/accessory_selectors.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/key_link.h"
#include "mmi/engine/mode_mask.h"
#include "mmi/engine/preview.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/engine/user_settings.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/event_records.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kSelectorInstance = 1;
constexpr uint32_t kNone = 0xFF;

constexpr std::array<uint8_t, 7> kKnobKind = {0, 7, 1, 4, 2, 3, 6};
static_assert(kKnobKind.size() == 7, "knob kind codes 0..6");
constexpr std::array<uint8_t, 9> kToggleKind = {0, 9, 8, 12, 3, 11, 10, 5, 2};
static_assert(kToggleKind.size() == 9, "toggle kind codes 0..8");
// Knob kinds 1..7 -> the engine's selector value.
constexpr std::array<uint8_t, 8> kKnobCode = {255, 14, 46, 45, 255, 255, 57, 1};
static_assert(kKnobCode.size() == 8, "knob kinds 0..7");

constexpr uint32_t kEventNew = 2;
constexpr uint32_t kEventReapplyA = 3;
constexpr uint32_t kEventReapplyB = 4;
constexpr uint32_t kEventDelayed = 5;

struct Module {
  uint8_t ready;
  uint16_t positionValues[3];
  uint16_t zones[3];
  uint16_t zone;
  uint8_t knobPending;
  uint8_t knobApplied;
  uint8_t knobSeen;
  uint32_t defaultAction;
  uint32_t knobLink;
};

Module g{0, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0, 3, 2};
SelectorRecord g_rec[MMI_SELECTORS];
SwTimer* g_delay[MMI_SELECTORS];
SwStartCount g_delayStarts[MMI_SELECTORS];

uint32_t ModeOf(uint32_t code) {
  switch (code) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return 0;
  }
}

SelectorRecord& Knob() { return g_rec[MMI_SELECTOR_KNOB]; }
SelectorRecord& Toggle() { return g_rec[MMI_SELECTOR_TOGGLE]; }

// A selector's gate: the accessory selectors' disabled byte for it. Only an
// explicit disable sets it (each use of a position clears it), so a selector
// nobody disabled is never held.
bool Gated(uint32_t index) { return mmi_SelectorStateGet(index).disabled != 0; }

void ReadArray(uint32_t field, uint16_t out[3]) {
  for (uint8_t i = 0; i < 3; ++i) out[i] = static_cast<uint16_t>(db_ReadField(nullptr, field, 0, i, 16, 0, 0));
}

// The engine's channel test: a call holds the channel (the display shows
// one), so a change waits for its end.
bool ChannelBusy() { return mmi_CallActive(); }

// The zone is already shown: the engine's zone selection (setting kind 11)
// holds it for this node.
bool ZoneShown(uint16_t zone) {
  uint32_t node = 0, value = 0;
  mmi_SettingKind11Last(&node, &value);
  return zone != 0 && node == sys_LocalNodeId() && value == zone;
}

// The common state query of the toggle kinds.
uint32_t CommonQuery() {
  if (mmi_PowerStateIdle()) return 2;
  if (mmi_EngineRestricted() || g.knobLink == 1) return 1;
  if (!ChannelBusy()) return 0;
  return 2;
}

uint32_t Kind8Query() { return ChannelBusy() ? 2 : 0; }

uint32_t Kind3LockQuery() { return g.knobSeen; }

void KnobApply(uint32_t position, uint32_t value) {
  g.knobPending = 1;
  sys_SendEvent(TASK_UIMMI_ENGINE, MMI_EVENT_KNOB_APPLY, 0);
  mmi_PostPersRequest1C7E(static_cast<uint16_t>(position), static_cast<uint16_t>(value), 2);
  if (g.knobLink == 0) g.knobLink = 1;
}

uint32_t ToggleValue() {
  const uint8_t p = Toggle().position;
  return p >= 1 && p <= 3 ? g.positionValues[p - 1] : 1;
}

uint32_t KnobKind7(uint32_t, uint32_t position) {
  // The position's channel is already the one asked for: the re-checks
  // that follow every channel answer would otherwise ask again, and each
  // answer would bring the next re-check, without end.
  if (Knob().applied != 0 && Knob().applied == position) return 1;
  // The channel may change: no call holds it and a selection may start.
  if (g.knobPending != 0 || ChannelBusy() || !mmi_ChannelSelectAllowed()) return 0;
  // The new channel is remembered in the current head's record.
  mmi_HeadRememberedSet(mmi_CurrentHeadIndex(), position, 1);
  KnobApply(position, g.knobApplied != 0 ? ToggleValue() : 0);
  return 1;
}

uint32_t ToggleAction(uint32_t event, uint32_t p) {
  const uint32_t index = p >= 1 && p <= 3 ? p - 1 : 0;
  switch (Toggle().kind) {
    case 3:
      mmi_HeadRememberedSet(mmi_CurrentHeadIndex(), 0, 0);  // the remembered value cleared
      g.knobApplied = 1;
      if (mmi_KnobKind7Pending()) {
        mmi_SelectorEvent(MMI_SELECTOR_KNOB, g.defaultAction, 0);
      } else {
        KnobApply(Knob().position != 0 ? Knob().position : 1, g.positionValues[index]);
      }
      g.defaultAction = 4;
      return 1;
    case 8:
      mmi_KeypadLockSet(p == 2 ? 0 : 1, 1);
      return 1;
    case 9:
      mmi_PostPersRequest1CC1(15, p == 3 ? 1 : 0);
      if (event == kEventNew) mmi_IndicationEvent(p == 3 ? 0 : 1, 37, 0);
      return 1;
    case 10:
      mmi_KeypadLockSet(p == 2 ? 0 : 1, 0);
      mmi_SettingKind43Set(p == 2 ? 2 : (p == 3 ? 1 : 0));
      return 1;
    case 11: {
      const uint16_t zone = g.zones[index];
      if (!(event == 1 && ZoneShown(zone)) && zone != g.zone) mmi_HomeRefresh(0);
      g.zone = zone;
      // The zone is selected through setting kind 11 (the local node's value).
      // The radio has no zone indicator to switch for an unavailable zone.
      if (zone != 0) mmi_SettingKind11Set(sys_LocalNodeId(), g.zone, event);
      return 1;
    }
    case 12:
      mmi_KeypadLockSet(p == 3 ? 1 : 0, 1);
      if (g.knobLink == 2) mmi_PostPersRequest1CC1(3, p != 1 ? 1 : 0);
      return 1;
    default:
      return 1;  // kinds 0, 2 and 5: nothing
  }
}

void DelayDue(void* args) {
  const auto* a = static_cast<const uint32_t*>(args);
  if (a[0] >= MMI_SELECTORS || !sys_StartCountCurrent(&g_delayStarts[a[0]], a[1])) return;
  mmi_SelectorEvent(a[0], kEventDelayed, 0);
}

void DelayExpired(uint32_t index) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_UIMMI_ENGINE, DelayDue, 2 * sizeof(uint32_t)));
  a[0] = index;
  a[1] = sys_StartCountNow(&g_delayStarts[index]);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void KnobDelayExpired() { DelayExpired(MMI_SELECTOR_KNOB); }
void ToggleDelayExpired() { DelayExpired(MMI_SELECTOR_TOGGLE); }

void RecheckDue(void* args) {
  const uint32_t event = *static_cast<const uint32_t*>(args);
  mmi_SelectorEvent(MMI_SELECTOR_KNOB, event, 0);
  mmi_SelectorEvent(MMI_SELECTOR_TOGGLE, event, 0);
}

}  // namespace

void mmi_SelectorsInit(uint32_t enable) {
  // Without instance 1 (a start before the codeplug opens) both selectors
  // stay without a function.
  const bool open = db_IsInstanceOpen(kSelectorInstance);
  if (!open) log_Error(MMI_LOG_SELECTORS_CLOSED, HAL_HERE(), kSelectorInstance, 0);
  const uint8_t initial =
      enable != 0 && !mmi_EngineRestricted() && db_IsInstanceOpen(2) &&
              db_ReadField(nullptr, MMI_FIELD_SELECTOR_INITIAL, 0, 0, 1, 0, 0) != 0
          ? 1
          : 0;
  for (uint32_t i = 0; i < MMI_SELECTORS; ++i) {
    sys_StartCountBump(&g_delayStarts[i]);
    sys_TimerStopIfActive(g_delay[i]);
    g_rec[i] = SelectorRecord{};
    g_rec[i].index = i;
    g_rec[i].initialValue = initial;
  }
  SelectorRecord& k = Knob();
  k.positions = 16;
  const uint32_t knobCode = open ? db_ReadField(nullptr, MMI_FIELD_KNOB_KIND, 0, 0, 8, 0, 0) : 0;
  k.kind = knobCode < kKnobKind.size() ? kKnobKind[knobCode] : 0;
  k.mode = open ? ModeOf(db_ReadField(nullptr, MMI_FIELD_KNOB_MODE, 0, 0, 8, 0, 0)) : 0;
  k.active = k.mode == 1 && k.kind != 0 ? 1 : 0;
  if (k.kind == 7) k.action = KnobKind7;
  // A knob with a function is the accessory link's configured selector 0 in
  // its hand-over mode (0): its positions come to the engine's selectors.
  // Without this nothing marks it configured and every move stops at the
  // link.
  if (k.kind != 0) mmi_SelectorModeSet(MMI_SELECTOR_KNOB, 0);
  SelectorRecord& t = Toggle();
  t.positions = 3;
  // The toggle is read only when the radio has one: the key link's selector
  // record 1, present when the board's configuration lists it.
  if (open && mmi_SelectorPresent(MMI_SELECTOR_TOGGLE)) {
    const uint32_t code = db_ReadField(nullptr, MMI_FIELD_TOGGLE_KIND, 0, 0, 8, 0, 0);
    t.kind = code < kToggleKind.size() ? kToggleKind[code] : 0;
    t.mode = ModeOf(db_ReadField(nullptr, MMI_FIELD_TOGGLE_MODE, 0, 0, 8, 0, 0));
    ReadArray(MMI_FIELD_TOGGLE_VALUES, g.positionValues);
    ReadArray(MMI_FIELD_TOGGLE_ZONES, g.zones);
    const uint32_t count = db_ReadField(nullptr, MMI_FIELD_TOGGLE_ZONE_COUNT, 0, 0, 16, 0, 0);
    g.zone = static_cast<uint16_t>(count != 0 ? count - 1 : 0);
  }
  t.active = t.kind != 0 ? 1 : 0;
  if (t.kind != 0) {
    t.action = ToggleAction;
    t.query = t.kind == 8 ? Kind8Query : CommonQuery;
  }
  if (t.kind == 3) t.lockQuery = Kind3LockQuery;
  for (SelectorRecord& r : g_rec) {
    if (r.active != 0) r.initialValue = 1;
  }
  // Linking: the knob of kind 7 takes the kind-3 toggle's state query.
  if (k.kind == 7 && t.kind == 3) k.query = t.query;
  if (open && t.kind == 3) {
    ReadArray(MMI_FIELD_TOGGLE_VALUES, g.positionValues);
    if (t.initialValue != 0 && mmi_KnobKind7Pending()) k.initialValue = 0;
  }
  g.knobLink = mmi_KnobKind7Pending() && k.initialValue != 0 ? 0 : 2;
  // The engine keeps no selector indicators or hooks of its own: the toggle's
  // report to the PERS task is all the start tells.
  mmi_PostPersRequest1C7E(t.position, static_cast<uint16_t>(initial), 3);
  g.ready = 1;
}

void mmi_SelectorEvent(uint32_t index, uint32_t event, uint32_t position) {
  if (g.ready == 0) return;
  if (index >= MMI_SELECTORS) {
    log_Error(MMI_LOG_SELECTOR_BAD_INDEX, HAL_HERE(), index, 0);
    return;
  }
  if (index == MMI_SELECTOR_KNOB && Gated(index) && event != kEventReapplyB) return;
  if (index == MMI_SELECTOR_TOGGLE && Gated(index)) return;
  SelectorRecord& r = g_rec[index];
  uint32_t p = position > r.positions ? 1 : position;
  if (p == 0) p = r.position;
  if (p == 0) {
    if (event == kEventReapplyA || event == kEventReapplyB) {
      r.changed = 1;
      return;
    }
    p = 1;
  }
  r.position = static_cast<uint8_t>(p);
  r.event = event;
  if (event == kEventNew) {
    r.pending = 0;
    r.toApply = 1;
  }
  if ((r.active != 0 && r.applied != p) || event == kEventReapplyA || event == kEventReapplyB ||
      event == kEventDelayed || (index == MMI_SELECTOR_TOGGLE && r.kind == 11)) {
    r.toApply = 1;
  }
  if (r.changed != 0) {
    r.changed = 0;
    r.toApply = 1;
  }
  if (r.handled == 0) {
    if (r.lockQuery != nullptr && r.lockQuery() == 0) return;
    r.handled = 1;
    if (r.initialValue != 0) {
      r.toApply = 1;
    } else if (event != kEventNew) {
      // Without an initial value the position found at start is the one in
      // force: the channel the power-up selection chose (saved, handed over
      // or the codeplug's default) stays, and only a move of the knob
      // selects. Re-apply requests that follow find it applied.
      r.applied = static_cast<uint8_t>(p);
    }
  }
  if (r.query != nullptr && r.query() != 0) return;
  if (r.toApply == 0 || r.action == nullptr) return;
  const bool refresh = (index == MMI_SELECTOR_KNOB && r.kind == 7) || (index == MMI_SELECTOR_TOGGLE && r.kind == 3);
  if (refresh && r.applied != p) mmi_HomeRefresh(0);
  if (r.action(event, p) != 0) {
    r.toApply = 0;
    r.pending = 0;
    r.applied = static_cast<uint8_t>(p);
  } else {
    r.pending = 1;
  }
}

bool mmi_SelectorsReady() { return g.ready != 0; }

void mmi_KnobAnswered() { g.knobPending = 0; }

SelectorRecord* mmi_SelectorRecord(uint32_t index) { return index < MMI_SELECTORS ? &g_rec[index] : nullptr; }

uint32_t mmi_SelectorPosition(uint32_t index) {
  if (index >= MMI_SELECTORS) {
    log_Error(MMI_LOG_SELECTOR_BAD_INDEX, HAL_HERE(), index, 0);
    return 1;
  }
  return g_rec[index].position;
}

uint32_t mmi_ToggleZone() { return g.zone; }

bool mmi_ToggleZoneAvailable(uint32_t zone) {
  if (Toggle().kind != 11 || !db_IsInstanceOpen(kSelectorInstance)) return false;
  // The zone comes from the codeplug's toggle values: one beyond the zone
  // table is not available (reading it would stop the radio).
  if (zone >= db_GetRecordCount(nullptr, MMI_FIELD_ZONE_CHANNEL_A | 0xFF)) return false;
  const auto record = static_cast<uint16_t>(zone);
  return db_ReadField(nullptr, MMI_FIELD_ZONE_CHANNEL_A, record, 0, 16, 0, 0) == 0 &&
         db_ReadField(nullptr, MMI_FIELD_ZONE_CHANNEL_B, record, 0, 16, 0, 0) != 0;
}

void mmi_ToggleZoneSet(uint32_t zone) {
  g.zone = static_cast<uint16_t>(zone);
  // The engine allows the change while no call holds the channel.
  if (mmi_ToggleZoneAvailable(zone) && !ChannelBusy()) mmi_SelectorDelayStart(MMI_SELECTOR_TOGGLE);
}

bool mmi_ToggleKindIs8Or10Or12() {
  const uint32_t k = Toggle().kind;
  return k == 8 || k == 10 || k == 12;
}
bool mmi_ToggleKindIs10() { return Toggle().kind == 10; }
bool mmi_ToggleNone() { return Toggle().kind == 0; }
bool mmi_ToggleKindIs11() { return Toggle().kind == 11; }

void mmi_ToggleKindIs12Action() {
  if (Toggle().kind != 12) return;
  for (const uint32_t p : {1u, 4u, 0u}) (void)ToggleAction(kEventNew, p == 0 ? Toggle().position : p);
}

bool mmi_KnobKind7Pending() { return Knob().kind == 7 && Knob().mode != 3; }
bool mmi_KnobBlocked() { return g.knobLink == 2; }

uint32_t mmi_KnobKindCode() { return Knob().kind < kKnobCode.size() ? kKnobCode[Knob().kind] : kNone; }

void mmi_ToggleStartDelay(uint32_t event) {
  if (Toggle().kind == 11 && (event == 13 || event == kEventNew)) mmi_SelectorDelayStart(MMI_SELECTOR_TOGGLE);
}

void mmi_SelectorRecheck(uint32_t event) {
  auto* e = static_cast<uint32_t*>(sys_PostCall(TASK_UIMMI_ENGINE, RecheckDue, sizeof(uint32_t)));
  *e = event;
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void mmi_SelectorsNotify(uint32_t on) {
  if (on != 0) {
    g.knobPending = 0;
    g.knobApplied = 0;
    g.knobSeen = 1;
    if (g.knobLink == 1) {
      g.knobLink = 2;
      mmi_SelectorDelayStart(MMI_SELECTOR_TOGGLE);
    }
    mmi_SelectorRecheck(kEventReapplyA);
    return;
  }
  if (g.knobPending == 0) return;
  g.knobPending = 0;
  mmi_SelectorDelayStart(mmi_KnobKind7Pending() ? MMI_SELECTOR_KNOB : MMI_SELECTOR_TOGGLE);
}

void mmi_SelectorDelayStart(uint32_t index) {
  if (index >= MMI_SELECTORS) return;
  sys_StartCountBump(&g_delayStarts[index]);
  SwTimer* t = sys_TimerEnsureFn(&g_delay[index], index == MMI_SELECTOR_KNOB ? KnobDelayExpired : ToggleDelayExpired);
  sys_TimerStart(t, MMI_SELECTOR_DELAY_MS);
}

uint32_t mmi_KnobLink() { return g.knobLink; }

void mmi_HoldReleased() { mmi_SelectorRecheck(kEventReapplyA); }

void mmi_SelectorsReset() {
  g = Module{0, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0, 3, 2};
  for (uint32_t i = 0; i < MMI_SELECTORS; ++i) {
    g_rec[i] = SelectorRecord{};
    // An earlier run's timers (an in-process restart) are forgotten with their heap.
    g_delay[i] = nullptr;
    sys_StartCountBump(&g_delayStarts[i]);
  }
}
