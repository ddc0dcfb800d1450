#include "storage/nv_store.h"

#include <cstring>

#include "platform/hal/hal.h"

void nv_Load() { PLACEHOLDER("nv_Load"); }

bool nv_BeginUpdate() {
  PLACEHOLDER("nv_BeginUpdate");
  return false;
}

void nv_EndUpdate(NvWaiter*) { PLACEHOLDER("nv_EndUpdate"); }

// Until the store exists nothing is stored: the default (zeros) is copied.
bool nv_Read(uint16_t, void* destination, uint16_t size) {
  PLACEHOLDER("nv_Read");
  std::memset(destination, 0, size);
  return false;
}
