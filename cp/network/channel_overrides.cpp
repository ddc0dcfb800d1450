#include "cp/network/channel_overrides.h"

#include "core/bitfield.h"
#include "storage/nv_store.h"

namespace {

constexpr uint32_t kEntryBytes = CP_OVERRIDE_BYTES / CP_OVERRIDE_ENTRIES;
static_assert(kEntryBytes == 10);

constexpr ChannelOverride kFree = {CP_OVERRIDE_FREE, 0, 0, 0, 0};
// Free until the start-up load.
ChannelOverride g_entries[CP_OVERRIDE_ENTRIES] = {kFree, kFree, kFree, kFree, kFree, kFree, kFree, kFree, kFree, kFree};

void Clear() {
  for (ChannelOverride& e : g_entries) e = kFree;
}

void Save() {
  uint8_t buf[CP_OVERRIDE_BYTES];
  for (uint32_t i = 0; i < CP_OVERRIDE_ENTRIES; ++i) {
    uint8_t* p = buf + kEntryBytes * i;
    const ChannelOverride& e = g_entries[i];
    sys_PutBe16(p, e.channel);
    sys_PutBe16(p + 2, e.tx_type);
    sys_PutBe16(p + 4, e.tx_index);
    sys_PutBe16(p + 6, e.rx_type);
    sys_PutBe16(p + 8, e.rx_index);
  }
  if (!nv_BeginUpdate()) return;
  nv_Write(CP_OVERRIDE_VARIABLE, buf, sizeof buf);
  nv_EndUpdate(nullptr);
}

ChannelOverride* EntryOf(uint16_t channel) {
  for (ChannelOverride& e : g_entries)
    if (e.channel == channel) return &e;
  return nullptr;
}

}  // namespace

void cp_ChannelOverrideLoad() {
  uint8_t buf[CP_OVERRIDE_BYTES];
  Clear();
  if (!nv_Read(CP_OVERRIDE_VARIABLE, buf, sizeof buf)) return;
  for (uint32_t i = 0; i < CP_OVERRIDE_ENTRIES; ++i) {
    const uint8_t* p = buf + kEntryBytes * i;
    g_entries[i] = {sys_GetBe16(p), sys_GetBe16(p + 2), sys_GetBe16(p + 4), sys_GetBe16(p + 6), sys_GetBe16(p + 8)};
  }
}

void cp_ChannelOverrideErase() {
  Clear();
  if (!nv_BeginUpdate()) return;
  nv_Invalidate(CP_OVERRIDE_VARIABLE);
  nv_EndUpdate(nullptr);
}

bool cp_ChannelOverrideFind(uint16_t channel, ChannelOverride* out) {
  if (channel == CP_OVERRIDE_FREE) return false;
  const ChannelOverride* e = EntryOf(channel);
  if (e == nullptr) return false;
  if (out != nullptr) *out = *e;
  return true;
}

bool cp_ChannelOverrideStore(uint16_t channel, const ChannelOverride* values) {
  if (channel == CP_OVERRIDE_FREE) return false;
  ChannelOverride* e = EntryOf(channel);
  if (e == nullptr) e = EntryOf(CP_OVERRIDE_FREE);
  if (e == nullptr) return false;
  *e = *values;
  e->channel = channel;
  Save();
  return true;
}

bool cp_ChannelOverrideRemove(uint16_t channel) {
  if (channel == CP_OVERRIDE_FREE) return false;
  ChannelOverride* e = EntryOf(channel);
  if (e == nullptr) return false;
  e->channel = CP_OVERRIDE_FREE;
  Save();
  return true;
}

void cp_ChannelOverrideTestReset() { Clear(); }
