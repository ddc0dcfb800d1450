#include "pers/status/status_slots.h"

#include "core/bit_set.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "cp/audio/audio_units.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kFlushBits = 5;  // bits 0..4 are unit bits and owe notifications

struct Slots {
  StatusSlot slots[PERS_STATUS_SLOTS];
  uint8_t enabled;
};
Slots g;

struct Record {
  uint8_t key;
  uint32_t word;  // bit number or flag kind
  uint8_t set;
  uint8_t pending;
};

bool Decode(const TaskMessage* m, Record* out) {
  if (m->size < PERS_STATUS_RECORD_BYTES) {
    log_Error(PERS_LOG_STATUS_RECORD_SHORT, HAL_CALLER(), m->size, PERS_STATUS_RECORD_BYTES);
    return false;
  }
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  *out = {b[10], sys_GetBe32(b + 12), b[16], b[17]};
  return true;
}

}  // namespace

void pers_StatusSlotsInit() { g = Slots{{}, 1}; }

bool pers_StatusSlotsEnabled() { return g.enabled != 0; }

uint32_t pers_FindStatusSlot(uint8_t key) {
  for (uint32_t i = 0; i < PERS_STATUS_SLOTS; ++i) {
    if (g.slots[i].used != 0 && g.slots[i].key == key) return i;
  }
  for (uint32_t i = 0; i < PERS_STATUS_SLOTS; ++i) {
    StatusSlot& s = g.slots[i];
    if (s.used != 0) continue;
    // The pending set keeps what it had: a key given up and taken again
    // still owes its notifications.
    s.used = 1;
    s.key = key;
    s.bits = 0;
    s.flag_a = 0;
    s.flag_b = 0;
    return i;
  }
  SYS_FATAL(key, PERS_STATUS_SLOTS);
}

void pers_SetStatusBits(const TaskMessage* record) {
  if (g.enabled == 0) return;
  Record r;
  if (!Decode(record, &r)) return;
  if (r.word >= 16) {
    log_Error(PERS_LOG_STATUS_BIT_RANGE, HAL_HERE(), r.word, r.key);
    return;
  }
  StatusSlot& s = g.slots[pers_FindStatusSlot(r.key)];
  if (r.set == 1) {
    sys_BitSet(&s.bits, r.word);
    if (r.pending == 1) sys_BitSet(&s.pending, r.word);
  } else if (r.set == 0) {
    sys_BitClear(&s.bits, r.word);
    sys_BitClear(&s.pending, r.word);
  }
  // No screen reads a "units other than 2 on" flag: the summary below is
  // the slots' only output.
  pers_UpdateStatusIndicator();
}

void pers_SetStatusSlotFlagA(uint8_t value, uint8_t key) {
  if (g.enabled == 0) return;
  g.slots[pers_FindStatusSlot(key)].flag_a = value;
  pers_UpdateStatusIndicator();
}

void pers_SetStatusSlotFlagB(uint8_t value, uint8_t key) {
  if (g.enabled == 0) return;
  g.slots[pers_FindStatusSlot(key)].flag_b = value;
  pers_UpdateStatusIndicator();
}

void pers_SetStatusSlotFlag(const TaskMessage* record) {
  if (g.enabled == 0) return;
  Record r;
  if (!Decode(record, &r)) return;
  if (r.word == 0) {
    pers_SetStatusSlotFlagA(r.set, r.key);
  } else if (r.word == 1) {
    pers_SetStatusSlotFlagB(r.set, r.key);
  }
}

void pers_GetStatusSlotsSummary(StatusSlotSummary* out) {
  *out = {};
  for (const StatusSlot& s : g.slots) {
    if (s.used == 0) continue;
    out->bits = static_cast<uint16_t>(out->bits | s.bits);
    if (s.flag_a != 0) out->any_flag_a = 1;
    if (s.flag_b != 0) out->any_flag_b = 1;
  }
}

void pers_UpdateStatusIndicator() {
  if (g.enabled == 0) return;
  StatusSlotSummary summary;
  pers_GetStatusSlotsSummary(&summary);
  const uint32_t kind = cp_RecordClassify(&summary);
  cp_StateMachineEventSelect(kind);
  if (kind == 0) pers_FlushStatusSlots();
}

void pers_FlushStatusSlots() {
  if (g.enabled == 0) return;
  for (StatusSlot& s : g.slots) {
    if (s.used == 0 || s.bits == 0 || s.pending == 0) continue;
    for (uint32_t bit = 0; bit < kFlushBits; ++bit) {
      if (sys_BitTest(&s.bits, bit) != 0 && sys_BitTest(&s.pending, bit) != 0) cp_AudioUnitAckSend(s.key, bit);
    }
    s.pending = 0;
  }
}

StatusSlot pers_StatusSlotView(uint32_t index) { return g.slots[index]; }
void pers_StatusSlotsTestReset() { g = Slots{}; }
