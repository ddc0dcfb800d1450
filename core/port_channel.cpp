#include "core/port_channel.h"

#include <cstring>

#include "core/fatal.h"
#include "core/port_channel_test_hooks.h"

namespace {

struct Slot {
  uint8_t in_use;
  uint32_t kind;
  const PortChannelOps* ops;
};

struct State {
  PlatformEntry entries[SYS_PLATFORM_ENTRIES];
  SysCallback callbacks[2];
  uint32_t callback_count;
  Slot slots[SYS_PORT_CHANNELS];
};
State g;
const PortChannelOps* g_test_location_ops = nullptr;

const PlatformEntry* Find(uint32_t variant) {
  for (const PlatformEntry& e : g.entries) {
    if (e.variant == variant) return &e;
  }
  return nullptr;
}

Slot& Used(uint32_t slot) {
  if (slot >= SYS_PORT_CHANNELS || g.slots[slot].in_use == 0) SYS_FATAL(0, 0);
  return g.slots[slot];
}

}  // namespace

PlatformEntry* sys_PlatformEntries() { return g.entries; }

void sys_PlatformEntryNameSet(uint32_t index, uint32_t instance, const char* text, uint32_t n) {
  if (index >= SYS_PLATFORM_ENTRIES) return;
  char* dst = instance != 0 ? g.entries[index].instance_name : g.entries[index].platform_name;
  uint32_t i = 0;
  for (; text != nullptr && i < n && i + 1 < SYS_PLATFORM_NAME_BYTES && text[i] != '\0'; ++i) dst[i] = text[i];
  std::memset(dst + i, 0, SYS_PLATFORM_NAME_BYTES - i);
}

void sys_PlatformEntrySet(uint32_t index, uint8_t variant, const char* platform, const char* instance) {
  if (index >= SYS_PLATFORM_ENTRIES) return;
  g.entries[index].variant = variant;
  sys_PlatformEntryNameSet(index, 0, platform, SYS_PLATFORM_NAME_BYTES);
  sys_PlatformEntryNameSet(index, 1, instance, SYS_PLATFORM_NAME_BYTES);
}

const char* sys_PlatformEntryName(uint32_t variant) {
  const PlatformEntry* e = Find(variant);
  return e != nullptr ? e->platform_name : nullptr;
}

const char* sys_PlatformEntryInstance(uint32_t variant) {
  const PlatformEntry* e = Find(variant);
  return e != nullptr ? e->instance_name : nullptr;
}

void sys_ClearByte(uint8_t* out) { *out = 0; }

void sys_CallbackPairRegister(SysCallback fn) {
  if (g.callback_count < 2) g.callbacks[g.callback_count++] = fn;
}

void sys_PortChannelsReset() {
  for (Slot& s : g.slots) s = Slot{};
}

uint32_t sys_PortChannelOpen(uint32_t kind, const BearerCallbacks* callbacks, uint16_t record) {
  const PortChannelOps* ops = nullptr;
  if (kind == SYS_PORT_KIND_PACKET_DATA) ops = pd_SnBearerOps();
  if (kind == SYS_PORT_KIND_LOCATION) ops = g_test_location_ops != nullptr ? g_test_location_ops : loc_PortChannelOps();
  uint32_t slot = 0;
  while (slot < SYS_PORT_CHANNELS && g.slots[slot].in_use != 0) slot++;
  if (slot == SYS_PORT_CHANNELS || ops == nullptr) SYS_FATAL(0, 0);
  Slot& s = g.slots[slot];
  s.in_use = 1;
  s.kind = kind;
  s.ops = ops;
  // A kind that cannot create its bearer (the SNDCP kind when the three
  // user slots are taken, which a serial peer's console command can do)
  // leaves the slot free and answers none: the caller retries later instead
  // of the radio stopping.
  if (ops->create(slot, callbacks, record) == 0) {
    s = Slot{};
    return SYS_PORT_CHANNEL_NONE;
  }
  return slot;
}

void sys_PortChannelClose(uint32_t slot) {
  Slot& s = Used(slot);
  s.ops->destroy(slot);
  s = Slot{};
}

void sys_PortChannelOp1(uint32_t slot) { Used(slot).ops->connect(slot); }
void sys_PortChannelOp2(uint32_t slot) { Used(slot).ops->disconnect(slot); }

void sys_PortChannelOp3(uint32_t slot) {
  if (slot == SYS_PORT_CHANNEL_NONE) return;
  Used(slot).ops->setDefault(slot);
}

void sys_PortChannelTestLocationOps(const PortChannelOps* ops) { g_test_location_ops = ops; }

void sys_PortChannelTestReset() {
  g = State{};
  g_test_location_ops = nullptr;
  for (PlatformEntry& e : g.entries) e.variant = SYS_PLATFORM_ENTRY_FREE;
}
