// The status slots: for up to three keys a set of status bits, a pending set
// (bits whose notification is still owed) and two override flags. The CP
// task (unit reports 0x1061) and the MMI engine write them; every change
// recomputes the radio's status indication through the CP classifier and, in
// its quiet mode (kind 0), flushes the pending bits 0..4 as unit
// acknowledgements.
//
// Status bit record (the 0x1061 unit report, 20 bytes from the message start):
// key u8 at 10, bit number or flag kind u32 (big-endian) at 12, set u8 at 16,
// also-pending u8 at 17.
//
// No lock: the writers are the CP task and the MMI engine task, and both run
// the initialisation at their start. While not initialised every operation
// does nothing.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/audio/output_stage.h"  // StatusSlotSummary, its classifier and indication step
#include "cp/upcalls.h"
#include "radio_hw/upcalls.h"  // pers_UpdateStatusIndicator

constexpr uint32_t PERS_STATUS_SLOTS = 3;
constexpr uint32_t PERS_STATUS_RECORD_BYTES = 18;  // the record's fields end at 18

enum PersStatusSlotsLog : uint32_t {
  PERS_LOG_STATUS_RECORD_SHORT = 9120,  // a record shorter than its fields (size, 18)
  PERS_LOG_STATUS_BIT_RANGE = 9121,     // a bit number above 15 (bit, key)
};

struct StatusSlot {
  uint8_t used;
  uint8_t key;
  uint16_t bits;
  uint8_t flag_a;
  uint8_t flag_b;
  uint16_t pending;
};

uint32_t pers_FindStatusSlot(uint8_t key);  // claims a free entry; a fourth key is fatal
void pers_SetStatusSlotFlag(const TaskMessage* record);  // kind 0: flag A, 1: flag B
void pers_GetStatusSlotsSummary(StatusSlotSummary* out);
bool pers_StatusSlotsEnabled();

// ---- Test view -----------------------------------------------------------------
StatusSlot pers_StatusSlotView(uint32_t index);
void pers_StatusSlotsTestReset();
