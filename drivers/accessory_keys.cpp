#include "drivers/accessory_keys.h"

#include "core/standin_calls.h"
#include "drivers/test_hooks.h"
#include "platform/hal/hal.h"

namespace {

AccessoryKeysFake g;

}  // namespace

AccessoryKeysFake* io_AccessoryKeysFake() { return &g; }
void io_AccessoryKeysTestReset() { g = {}; }

uint32_t io_KeyList(uint32_t max, uint8_t* list) {
  PLACEHOLDER("io_KeyList");
  sys_StandinRecord(g, "io_KeyList " + std::to_string(max));
  uint32_t n = 0;
  for (const uint8_t key : g.keys) {
    if (n == max) break;
    list[n++] = key;
  }
  return n;
}

KeyFn io_KeyCallbackSet(KeyFn fn) {
  PLACEHOLDER("io_KeyCallbackSet");
  sys_StandinRecord(g, std::string("io_KeyCallbackSet ") + (fn != nullptr ? "fn" : "none"));
  const KeyFn previous = g.callback;
  g.callback = fn;
  return previous;
}

void io_AccessoryLightLevel(uint32_t level) {
  PLACEHOLDER("io_AccessoryLightLevel");
  sys_StandinRecord(g, "io_AccessoryLightLevel " + std::to_string(level));
}

void io_AccessoryLightOn(uint32_t on) {
  PLACEHOLDER("io_AccessoryLightOn");
  sys_StandinRecord(g, "io_AccessoryLightOn " + std::to_string(on));
}

void io_AccessorySwitchSet(uint32_t value) {
  PLACEHOLDER("io_AccessorySwitchSet");
  sys_StandinRecord(g, "io_AccessorySwitchSet " + std::to_string(value));
}

uint8_t io_AccessoryStateRead() {
  PLACEHOLDER("io_AccessoryStateRead");
  sys_StandinRecord(g, "io_AccessoryStateRead");
  return g.switch_state;
}
