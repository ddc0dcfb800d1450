#include "drivers/key_slot.h"

#include <cstring>

#include "core/fatal.h"
#include "platform/hal/hal.h"

namespace {

struct KeySlot {
  uint8_t data[IO_KEY_SLOT_DATA_MAX];
  uint8_t used;
  uint8_t kind;
  uint8_t length;  // 0..72
  uint32_t id;
};

KeySlot g_slots[IO_KEY_SLOT_COUNT];
bool g_damaged;

KeySlot* FindUsed(uint32_t id) {
  for (KeySlot& s : g_slots) {
    if (s.used != 0 && s.id == id) return &s;
  }
  return nullptr;
}

}  // namespace

void io_KeySlotClear() {
  std::memset(g_slots, 0, sizeof g_slots);
  g_damaged = false;
}

void io_KeySlotMarkDamaged() { g_damaged = true; }
bool io_KeySlotDamaged() { return g_damaged; }

bool io_KeySlotStore(uint8_t kind, uint32_t id, const uint8_t* data, uint8_t length) {
  if (length > IO_KEY_SLOT_DATA_MAX) sys_Fatal(length, 0, HAL_CALLER());
  KeySlot* slot = FindUsed(id);
  for (uint32_t i = 0; slot == nullptr && i < IO_KEY_SLOT_COUNT; ++i) {
    if (g_slots[i].used == 0) slot = &g_slots[i];
  }
  if (slot == nullptr) return false;
  // Clear first so a shorter key replacing a longer one leaves no old bytes.
  std::memset(slot->data, 0, sizeof slot->data);
  if (length != 0) std::memcpy(slot->data, data, length);
  slot->kind = kind;
  slot->id = id;
  slot->length = length;
  slot->used = 1;
  return true;
}

bool io_KeySlotLoginNeeded() {
  if (g_damaged) return true;
  for (const KeySlot& s : g_slots) {
    if (s.used != 0 && (s.kind == IO_KEY_KIND_LOGIN || s.kind == IO_KEY_KIND_LOGIN_ALT)) return true;
  }
  return false;
}

bool io_KeySlotFindKey(uint32_t* id) {
  for (const KeySlot& s : g_slots) {
    if (s.used != 0 && s.kind == IO_KEY_KIND_LOGIN && s.length == IO_KEY_CHALLENGE_LENGTH) {
      *id = s.id;
      return true;
    }
  }
  *id = 0;
  return false;
}

uint8_t io_KeySlotGet(uint32_t id, uint8_t* out) {
  const KeySlot* slot = FindUsed(id);
  if (slot == nullptr) sys_Fatal(id, 0, HAL_CALLER());
  std::memcpy(out, slot->data, slot->length);
  return slot->length;
}
