#include "mmi/engine/list_mode.h"

#include "mmi/engine/list_mode_test_hooks.h"

namespace {

MmiListMode g;
uint32_t g_value;  // the engine's value for a start in mode 2

}  // namespace

bool mmi_ListModeEnabled() { return g.enabled; }

bool mmi_ListModeStart(uint32_t mode, uint32_t value) {
  if (!g.enabled) return false;
  g.mode = mode;
  g.value = value;
  g.running = true;
  return true;
}

bool mmi_ListModeRestart() {
  if (!g.enabled || g.mode == 0) return false;
  g.running = true;
  return true;
}

uint32_t mmi_ListModeValue() { return g_value; }

MmiListMode mmi_ListModeState() { return g; }

void mmi_ListModeInit() {
  g = MmiListMode{};
  g_value = 0;
}

void mmi_ListModeTestSet(bool enabled, uint32_t value) {
  g.enabled = enabled;
  g_value = value;
}
