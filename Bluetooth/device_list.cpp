#include "Bluetooth/device_list.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/heap.h"
#include "storage/nv_store.h"

namespace {

BtDevRecord* g_devs;  // BT_DEV_MAX records once initialised
uint32_t g_devCount;
uint8_t g_cursor;
uint8_t g_cycleConnected;

constexpr int32_t kNone = -1;
constexpr int32_t kScoreStart = 10000;

BtDevRecord& At(uint32_t i) {
  if (g_devs == nullptr || i >= g_devCount) SYS_FATAL(BT_DEV_FATAL_INDEX, i << 16 | g_devCount);
  return g_devs[i];
}

int32_t IndexOf(uint64_t address) {
  for (uint32_t i = 0; i < g_devCount; i++) {
    if (g_devs[i].address == address) return static_cast<int32_t>(i);
  }
  return kNone;
}

BtDevRecord& Must(uint64_t address) {
  const int32_t i = IndexOf(address);
  if (i < 0) SYS_FATAL(BT_DEV_FATAL_MISSING, static_cast<uint32_t>(address));
  return g_devs[i];
}

bool Eligible(const BtDevRecord& r) { return r.seen != 0 || (r.address & BT_DEV_DATA_FLAG) != 0; }
bool IsHeadset(const BtDevRecord& r) {
  return (r.address & BT_DEV_DATA_FLAG) == 0 && (r.profiles & (BT_DEV_PROFILE_AUDIO | BT_DEV_PROFILE_OTHER)) != 0;
}

void CopyName(char* dst, const char* src, size_t max) {
  size_t n = 0;
  if (src != nullptr) {
    while (n < max && src[n] != '\0') n++;
    memcpy(dst, src, n);
  }
  memset(dst + n, 0, BT_DEV_NAME - n);
}

// Score of a drop candidate: the other flag is bonded (stored choice) or
// stored (bonded choice).
int32_t Score(const BtDevRecord& r, uint8_t other) {
  return (Eligible(r) ? 1 : -3) + (other != 0 ? 2 : -2) + (r.connected != 0 ? 3 : 0) + r.autoConnect;
}

template <typename Candidate, typename Other>
int32_t ChooseToDrop(Candidate candidate, Other other) {
  if (g_devCount == 0) SYS_FATAL(BT_DEV_FATAL_EMPTY, 0);
  int32_t best = kScoreStart;
  int32_t chosen = kNone;
  for (uint32_t i = 0; i < g_devCount; i++) {
    const BtDevRecord& r = g_devs[i];
    if (!candidate(r)) continue;
    const int32_t s = Score(r, other(r));
    if (s < best) {
      best = s;
      chosen = static_cast<int32_t>(i);
    }
  }
  return chosen;
}

bool OtherConnectedHeadset(uint32_t self) {
  for (uint32_t i = 0; i < g_devCount; i++) {
    if (i != self && g_devs[i].connected != 0 && IsHeadset(g_devs[i])) return true;
  }
  return false;
}

}  // namespace

void bt_DevListInit() {
  if (g_devs != nullptr) SYS_FATAL(BT_DEV_FATAL_INIT, 0);
  g_devs = static_cast<BtDevRecord*>(sys_Calloc(BT_DEV_MAX, sizeof(BtDevRecord)));
  g_devCount = 0;
  g_cursor = 0;
  g_cycleConnected = 0;
}

bool bt_DevListExists() { return g_devs != nullptr; }

void bt_DevAdd(uint64_t address, uint8_t autoConnect, uint8_t connected, uint8_t bonded, uint8_t stored, uint8_t seen,
               uint32_t profiles, const char* name) {
  if (g_devs == nullptr || g_devCount >= BT_DEV_MAX) SYS_FATAL(BT_DEV_FATAL_FULL, g_devCount << 16 | BT_DEV_MAX);
  BtDevRecord& r = g_devs[g_devCount++];
  r = BtDevRecord{};
  r.stored = stored;
  r.autoConnect = autoConnect;
  r.connected = connected;
  r.bonded = bonded;
  r.seen = seen;
  r.address = address;
  r.profiles = profiles;
  CopyName(r.name, name, BT_DEV_NAME - 1);
}

BtDevRecord* bt_DevAt(uint32_t i) { return &At(i); }
uint32_t bt_DevCount() { return g_devCount; }
bool bt_DevListIsEmpty() { return g_devCount == 0; }
bool bt_DevListIsFull() { return g_devCount > BT_DEV_MAX - 1; }

uint64_t bt_DevAddressAt(uint32_t i) { return At(i).address; }
uint8_t bt_DevConnectedAt(uint32_t i) { return At(i).connected; }
uint8_t bt_DevTakeConnectedAt(uint32_t i) {
  const uint8_t v = At(i).connected;
  At(i).connected = 0;
  return v;
}
void bt_DevSetAutoConnectAt(uint32_t i, uint8_t value) { At(i).autoConnect = value; }
void bt_DevSetSeenAt(uint32_t i, uint8_t value) { At(i).seen = value; }

bool bt_DevFind(uint64_t address, BtDevRecord* out) {
  const int32_t i = IndexOf(address);
  if (i < 0) return false;
  if (out != nullptr) *out = g_devs[i];
  return true;
}
bool bt_DevSetConnected(uint64_t address, uint8_t value) {
  const int32_t i = IndexOf(address);
  if (i < 0) return false;
  g_devs[i].connected = value;
  return true;
}
bool bt_DevSetBonded(uint64_t address, uint8_t value) {
  const int32_t i = IndexOf(address);
  if (i < 0) return false;
  g_devs[i].bonded = value;
  return true;
}
void bt_DevSetStored(uint64_t address, uint8_t value) { Must(address).stored = value; }
uint32_t bt_DevProfiles(uint64_t address) { return Must(address).profiles; }
void bt_DevSetProfiles(uint64_t address, uint32_t profiles) { Must(address).profiles = profiles; }
void bt_DevClearSerial(uint64_t address) { Must(address).profiles &= ~BT_DEV_PROFILE_SERIAL; }
uint8_t bt_DevConnected(uint64_t address) { return Must(address).connected; }
void bt_DevAllAutoConnect() {
  for (uint32_t i = 0; i < g_devCount; i++) g_devs[i].autoConnect = 1;
}
void bt_DevAllUnseen() {
  for (uint32_t i = 0; i < g_devCount; i++) g_devs[i].seen = 0;
}
void bt_DevRemove(uint64_t address) {
  const int32_t i = IndexOf(address);
  if (i < 0) return;
  memmove(&g_devs[i], &g_devs[i + 1], (g_devCount - static_cast<uint32_t>(i) - 1) * sizeof(BtDevRecord));
  g_devCount--;
  if (g_cursor > i) g_cursor--;
}

uint32_t bt_DevStoredCount() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < g_devCount; i++) n += g_devs[i].stored;
  return n;
}

int32_t bt_DevStoredIndex(uint32_t n) {
  for (uint32_t i = 0; i < g_devCount; i++) {
    if (g_devs[i].stored == 0) continue;
    if (n == 0) return static_cast<int32_t>(i);
    n--;
  }
  return kNone;
}

bool bt_DevStoredAt(uint32_t n, BtDevRecord* out) {
  const int32_t i = bt_DevStoredIndex(n);
  if (i < 0) return false;
  if (out != nullptr) *out = g_devs[i];
  return true;
}

bool bt_DevStoredSwap(uint32_t n) {
  if (n == 0) SYS_FATAL(BT_DEV_FATAL_EMPTY, 1);
  const int32_t a = bt_DevStoredIndex(n);
  const int32_t b = bt_DevStoredIndex(n - 1);
  if (a < 0 || b < 0) return false;
  const BtDevRecord t = g_devs[a];
  g_devs[a] = g_devs[b];
  g_devs[b] = t;
  return true;
}

uint32_t bt_DevSelectableCount() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < g_devCount; i++) {
    const BtDevRecord& r = g_devs[i];
    if (Eligible(r) && r.bonded == 0 && r.connected == 0) n++;
  }
  return n;
}

const BtDevRecord* bt_DevSelectableAt(uint32_t n) {
  uint32_t k = n;
  for (uint32_t i = 0; i < g_devCount; i++) {
    const BtDevRecord& r = g_devs[i];
    if (!Eligible(r) || r.bonded != 0 || r.connected != 0) continue;
    if (k == 0) return &r;
    k--;
  }
  SYS_FATAL(BT_DEV_FATAL_NTH, n << 16 | g_devCount);
}

uint8_t bt_DevProfileKind(uint64_t address) {
  const uint32_t p = bt_DevProfiles(address);
  if ((p & BT_DEV_PROFILE_OTHER) != 0) return 3;
  if ((p & BT_DEV_PROFILE_AUDIO) != 0) return 1;
  if ((p & BT_DEV_PROFILE_SERIAL) != 0) return 2;
  return 0;
}

bool bt_DevIsConnectedHeadset(uint32_t i) { return IsHeadset(At(i)); }

bool bt_DevListHasConnectedHeadset() {
  for (uint32_t i = 0; i < g_devCount; i++) {
    if (g_devs[i].connected != 0 && IsHeadset(g_devs[i])) return true;
  }
  return false;
}

uint8_t bt_DevFirstConnected(uint64_t* address) {
  for (uint32_t i = 0; i < g_devCount; i++) {
    if (g_devs[i].connected != 0) {
      *address = g_devs[i].address;
      return g_devs[i].connected;
    }
  }
  *address = 0;
  return 0;
}

uint8_t bt_DevFirstConnectedLike(uint64_t address, uint64_t* out) {
  for (uint32_t i = 0; i < g_devCount; i++) {
    const BtDevRecord& r = g_devs[i];
    if (r.connected != 0 && ((r.address ^ address) & BT_DEV_DATA_FLAG) == 0) {
      *out = r.address;
      return r.connected;
    }
  }
  *out = 0;
  return 0;
}

void bt_DevCopy(uint64_t address, BtDevRecord* out, const BtDevRecord* extra) {
  *out = BtDevRecord{};
  if (address == 0) return;
  const int32_t i = IndexOf(address);
  if (i >= 0) {
    *out = g_devs[i];
  } else if (extra != nullptr && extra->address == address) {
    *out = *extra;
  } else {
    out->address = address;
  }
}

uint32_t bt_DevBondedCount() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < g_devCount; i++) n += g_devs[i].bonded;
  return n;
}
bool bt_DevTooManyBonded() { return bt_DevBondedCount() > 3; }

int32_t bt_DevChooseStoredToDrop() {
  return ChooseToDrop([](const BtDevRecord& r) { return r.stored != 0; },
                      [](const BtDevRecord& r) { return r.bonded; });
}
int32_t bt_DevChooseBondedToDrop() {
  return ChooseToDrop([](const BtDevRecord& r) { return r.bonded != 0; },
                      [](const BtDevRecord& r) { return r.stored; });
}

void bt_DevCycleStart(uint8_t alwaysConfirm, uint8_t multiDevice) {
  g_cursor = 0;
  g_cycleConnected = 0;
  for (uint32_t i = 0; i < g_devCount; i++) {
    BtDevRecord& r = g_devs[i];
    r.cycleState = multiDevice != 0 && (alwaysConfirm != 0 || r.autoConnect == 0) ? BT_CYCLE_ASK : BT_CYCLE_CONNECT;
  }
}

// Offers kept devices only: the cycle runs over the user's kept list.
bool bt_DevCycleNext(uint32_t* state, BtDevRecord* out) {
  while (g_cursor < g_devCount) {
    const uint32_t i = g_cursor++;
    const BtDevRecord& r = g_devs[i];
    if (r.cycleState == BT_CYCLE_SKIP || r.stored == 0 || !Eligible(r)) continue;
    if (IsHeadset(r) && OtherConnectedHeadset(i)) continue;
    *out = r;
    *state = r.cycleState;
    return false;
  }
  return true;
}

void bt_DevCycleResult(bool ok) {
  if (g_cursor == 0 || g_cursor > g_devCount) return;
  g_devs[g_cursor - 1].cycleState = ok ? BT_CYCLE_CONNECT : BT_CYCLE_SKIP;
}

void bt_DevCycleCountConnected() { g_cycleConnected++; }
uint8_t bt_DevCycleConnectedCount() { return g_cycleConnected; }

void bt_DevNamesMakeUnique() {
  uint32_t renamed = 0;
  for (uint32_t i = g_devCount; i-- > 1;) {
    BtDevRecord& r = g_devs[i];
    for (uint32_t j = 0; j < g_devCount; j++) {
      if (j == i || strncmp(r.name, g_devs[j].name, BT_DEV_UNIQUE_CHARS) != 0) continue;
      char fresh[BT_DEV_NAME] = {};
      size_t n = strnlen(r.name, BT_DEV_UNIQUE_CHARS);
      memcpy(fresh, r.name, n);
      memset(fresh + n, ' ', BT_DEV_UNIQUE_CHARS - n);
      snprintf(fresh + BT_DEV_UNIQUE_CHARS, sizeof fresh - BT_DEV_UNIQUE_CHARS, "%02u",
               static_cast<unsigned>(renamed++ % 100));
      memcpy(r.name, fresh, sizeof fresh);
      break;
    }
  }
}

/// Variable 17 ///

void bt_DevNvEncode(const BtDevRecord* const* stored, uint32_t count, uint8_t out[BT_DEV_NV_SIZE]) {
  memset(out, 0, BT_DEV_NV_SIZE);
  if (count > BT_DEV_STORED_MAX) count = BT_DEV_STORED_MAX;
  out[0] = static_cast<uint8_t>(count);
  for (uint32_t i = 0; i < count; i++) {
    const BtDevRecord& r = *stored[i];
    uint8_t* e = out + 8 + BT_DEV_NV_ENTRY * i;
    e[0] = r.autoConnect;
    e[1] = r.connected;
    sys_PutBe64(e + 8, r.address);
    sys_PutBe16(e + 16, static_cast<uint16_t>(r.profiles));
    memcpy(e + 18, r.name, strnlen(r.name, BT_DEV_NV_NAME));
  }
}

uint32_t bt_DevNvDecode(const uint8_t in[BT_DEV_NV_SIZE], uint32_t max, BtDevRecord out[BT_DEV_STORED_MAX]) {
  uint32_t count = in[0];
  if (count > max) count = max;
  if (count > BT_DEV_STORED_MAX) count = BT_DEV_STORED_MAX;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* e = in + 8 + BT_DEV_NV_ENTRY * i;
    BtDevRecord& r = out[i];
    r = BtDevRecord{};
    r.autoConnect = e[0];
    r.connected = e[1];
    r.address = sys_GetBe64(e + 8);
    r.profiles = sys_GetBe16(e + 16);
    CopyName(r.name, reinterpret_cast<const char*>(e + 18), BT_DEV_NV_NAME);
  }
  return count;
}

void bt_DevListLoad(uint8_t multiDevice) {
  bt_DevListInit();
  uint8_t image[BT_DEV_NV_SIZE];
  if (!nv_Read(BT_DEV_NV_INDEX, image, sizeof image)) return;
  BtDevRecord entries[BT_DEV_STORED_MAX];
  const uint32_t n = bt_DevNvDecode(image, multiDevice != 0 ? BT_DEV_STORED_MAX : 1, entries);
  for (uint32_t i = 0; i < n; i++) {
    const BtDevRecord& e = entries[i];
    bt_DevAdd(e.address, e.autoConnect, e.connected, 0, 1, 0, e.profiles, e.name);
  }
}

void bt_DevListSave() {
  const BtDevRecord* stored[BT_DEV_STORED_MAX];
  uint32_t n = 0;
  for (uint32_t i = 0; i < g_devCount && n < BT_DEV_STORED_MAX; i++) {
    if (g_devs[i].stored != 0) stored[n++] = &g_devs[i];
  }
  uint8_t image[BT_DEV_NV_SIZE];
  bt_DevNvEncode(stored, n, image);
  if (!nv_BeginUpdate()) return;
  nv_Write(BT_DEV_NV_INDEX, image, sizeof image);
  nv_EndUpdate(nullptr);
}

// The array lived in the heap of the earlier machine start: forgotten, not freed.
void bt_DevListTestReset() {
  g_devs = nullptr;
  g_devCount = 0;
  g_cursor = 0;
  g_cycleConnected = 0;
}
