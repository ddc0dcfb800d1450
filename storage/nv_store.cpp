#include "storage/nv_store.h"

#include <cstring>

#include "platform/hal/hal.h"

// Until the store exists: nothing is read from or written to flash. After
// nv_Load, sessions open and small variables written in this process are
// kept in RAM, so readers see what writers wrote (standing in for the image
// a restart would load); everything else reads its default (zeros).
namespace {

constexpr uint32_t kKept = 8;
constexpr uint16_t kKeptMax = 128;

struct Kept {
  bool used;
  uint16_t index;
  uint16_t size;
  uint8_t bytes[kKeptMax];
};

bool g_loaded;
uint32_t g_sessions;
Kept g_kept[kKept];

Kept* Find(uint16_t index) {
  for (Kept& k : g_kept) {
    if (k.used && k.index == index) return &k;
  }
  return nullptr;
}

}  // namespace

void nv_Load() {
  PLACEHOLDER("nv_Load");
  g_loaded = true;
}

bool nv_BeginUpdate() {
  PLACEHOLDER("nv_BeginUpdate");
  if (!g_loaded) return false;
  g_sessions++;
  return true;
}

void nv_EndUpdate(NvWaiter*) {
  PLACEHOLDER("nv_EndUpdate");
  if (g_sessions != 0) g_sessions--;
}

bool nv_Read(uint16_t index, void* destination, uint16_t size) {
  PLACEHOLDER("nv_Read");
  const Kept* k = Find(index);
  if (k == nullptr || k->size != size) {
    std::memset(destination, 0, size);
    return false;
  }
  std::memcpy(destination, k->bytes, size);
  return true;
}

void nv_Write(uint16_t index, const void* source, uint16_t size) {
  PLACEHOLDER("nv_Write");
  if (g_sessions == 0 || size > kKeptMax) return;
  Kept* k = Find(index);
  for (uint32_t i = 0; k == nullptr && i < kKept; i++) {
    if (!g_kept[i].used) k = &g_kept[i];
  }
  if (k == nullptr) return;
  k->used = true;
  k->index = index;
  k->size = size;
  std::memcpy(k->bytes, source, size);
}
