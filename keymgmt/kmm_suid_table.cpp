#include "keymgmt/kmm_suid_table.h"

#include <cstring>

#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_message12.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"

namespace {

struct SuidTable {
  SuidEntry entries[KMM_SUID_ENTRIES + 1];  // the last one stays zero: "none"
  uint16_t count;
  uint8_t initialised;
  uint16_t current;
  uint16_t lastNetwork;
  TrkChannelChangeFn previousHook;
};

constexpr SuidTable kTableAtStart = {{}, 0, 0, KMM_SUID_ENTRY_NONE, KMM_SUID_NETWORK_NONE, nullptr};
SuidTable g_suids = kTableAtStart;

// The SUID of a network record from its three fields.
void AddNetwork(uint16_t network) {
  const uint32_t wacn = cfg_Read(KMM_FIELD_WACN, network, 32);
  const uint32_t system = cfg_Read(KMM_FIELD_SYSTEM_ID, network, 16);
  const uint32_t unit = cfg_Read(KMM_FIELD_UNIT_ID, network, 32);
  kmm_SuidFindOrAdd(wacn, static_cast<uint16_t>(system), unit);
}

}  // namespace

void kmm_SuidFindOrAdd(uint32_t wacn, uint16_t system, uint32_t unit) {
  if (g_suids.initialised == 0) return;
  if (wacn == 0 || system == 0 || unit == 0) {
    g_suids.current = KMM_SUID_ENTRY_NONE;
    return;
  }
  uint8_t suid[KMM_SUID_BYTES];
  kmm_SuidPack(SuidIdentity{unit, system, wacn}, suid);
  const uint16_t found = kmm_SuidFind(suid);
  if (found != KMM_SUID_ENTRY_NONE) {
    g_suids.current = found;
    return;
  }
  if (g_suids.count >= KMM_SUID_ENTRIES) {
    g_suids.current = KMM_SUID_ENTRY_NONE;
    return;
  }
  SuidEntry& e = g_suids.entries[g_suids.count];
  e.keyLoaded = 0;
  std::memcpy(e.suid, suid, KMM_SUID_BYTES);
  g_suids.current = g_suids.count++;
}

uint16_t kmm_SuidFind(const uint8_t (&suid7)[KMM_SUID_BYTES]) {
  for (uint16_t i = 0; i < g_suids.count; ++i) {
    if (std::memcmp(g_suids.entries[i].suid, suid7, KMM_SUID_BYTES) == 0) return i;
  }
  return KMM_SUID_ENTRY_NONE;
}

bool kmm_SuidSystemKnown(const uint8_t (&suid7)[KMM_SUID_BYTES]) {
  const SuidIdentity wanted = kmm_SuidUnpack(suid7);
  if (wanted.wacn == 0 || wanted.system == 0) return false;
  for (uint16_t i = 0; i < g_suids.count; ++i) {
    const SuidIdentity held = kmm_SuidUnpack(g_suids.entries[i].suid);
    if (held.wacn == wanted.wacn && held.system == wanted.system) return true;
  }
  return false;
}

uint16_t kmm_SuidCount() { return g_suids.count; }

bool kmm_SuidCurrent(uint8_t* key_loaded, uint8_t (&suid7)[KMM_SUID_BYTES]) {
  const bool exists = g_suids.current < g_suids.count;
  const SuidEntry& e = g_suids.entries[exists ? g_suids.current : KMM_SUID_ENTRY_NONE];
  if (key_loaded != nullptr) *key_loaded = e.keyLoaded;
  std::memcpy(suid7, e.suid, KMM_SUID_BYTES);
  return exists;
}

bool kmm_SuidAt(uint16_t index, bool* is_current, uint8_t* key_loaded, uint8_t (&suid7)[KMM_SUID_BYTES]) {
  if (index >= g_suids.count) return false;
  const SuidEntry& e = g_suids.entries[index];
  if (is_current != nullptr) *is_current = index == g_suids.current;
  if (key_loaded != nullptr) *key_loaded = e.keyLoaded;
  std::memcpy(suid7, e.suid, KMM_SUID_BYTES);
  return true;
}

void kmm_SuidTableInit() {
  if (g_suids.initialised != 0) return;
  // 1.
  g_suids = kTableAtStart;
  g_suids.initialised = 1;
  // 2. cfg_Read stops the radio when the codeplug is closed.
  cfg_CheckOpen(KMM_FIELD_NETWORK_TABLE);
  for (uint16_t n = 0; cfg_HasRecord(KMM_FIELD_NETWORK_TABLE, n); ++n) {
    if (cfg_GetNetworkType(n) == KMM_NETWORK_P25_TRUNKED) AddNetwork(n);
  }
  // 3. Keys whose SUID is not the radio's are deleted.
  uint16_t position = 0;
  uint8_t suid[KMM_SUID_BYTES];
  while (kmm_AuthKeyAt(&position, suid)) {
    const uint16_t index = kmm_SuidFind(suid);
    if (index != KMM_SUID_ENTRY_NONE) {
      g_suids.entries[index].keyLoaded = 1;
    } else {
      uint16_t deleted = 0;
      (void)kmm_AuthKeyDelete(suid, &deleted);
    }
    if (++position >= KMM_AUTH_KEY_SLOTS) break;
  }
  // 4.
  kmm_KeyRefSave();
  // 5.
  kmm_IdleTimerStart(KMM_IDLE_INITIAL_MS);
  // 6.
  uint16_t channel = KMM_SUID_NETWORK_NONE;
  const TrkChannelChangeFn previous = trk_SetChannelChangeCallback(kmm_OnChannelChange, &channel);
  // The displaced hook is kept only after the first pass, which does this
  // table's work alone.
  g_suids.previousHook = nullptr;
  if (channel == KMM_SUID_NETWORK_NONE) {
    g_suids.current = KMM_SUID_ENTRY_NONE;
  } else {
    kmm_OnChannelChange(channel);
  }
  g_suids.previousHook = previous;
}

void kmm_OnChannelChange(uint16_t channel) {
  cfg_CheckOpen(KMM_FIELD_CHANNEL_NETWORK);
  const uint16_t network = static_cast<uint16_t>(cfg_Read(KMM_FIELD_CHANNEL_NETWORK, channel, 16));
  if (network != g_suids.lastNetwork) {
    if (cfg_HasRecord(KMM_FIELD_NETWORK_TABLE, network) && cfg_GetNetworkType(network) == KMM_NETWORK_P25_TRUNKED) {
      AddNetwork(network);
    } else {
      g_suids.current = KMM_SUID_ENTRY_NONE;
    }
    g_suids.lastNetwork = network;
  }
  kmm_IdleTimerRestart();
  if (g_suids.previousHook != nullptr) g_suids.previousHook(channel);
}

void kmm_SuidSetKeyLoaded(uint16_t index, uint8_t loaded) {
  for (uint16_t i = 0; i < g_suids.count; ++i) {
    if (index == KMM_SUID_ENTRY_NONE || index == i) g_suids.entries[i].keyLoaded = loaded;
  }
}

void kmm_SuidTableTestReset() { g_suids = kTableAtStart; }
