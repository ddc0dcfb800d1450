#include "platform/board/accessory_key_model.h"

#include <deque>

#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

struct Keys {
  uint32_t present = 0;
  std::deque<uint32_t> events;
  uint32_t irq_enable = 0;
  uint32_t light = 0;
  uint32_t switch_out = 0;
  uint32_t switch_state = 0;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
};

Keys g_keys;

void RaiseIfWaiting() {
  if ((g_keys.irq_enable & 1) != 0 && !g_keys.events.empty()) kern_IrqRaise(ACCKEY_VECTOR);
}

class AccessoryKeyRegs : public HalRegModel {
 public:
  uint32_t Read(uint32_t addr, unsigned) override {
    switch (addr) {
      case ACCKEY_PRESENT:
        return g_keys.present;
      case ACCKEY_EVENT: {
        if (g_keys.events.empty()) return 0;
        const uint32_t e = g_keys.events.front();
        g_keys.events.pop_front();
        return e;
      }
      case ACCKEY_IRQ_ENABLE:
        return g_keys.irq_enable;
      case ACCKEY_LIGHT:
        return g_keys.light;
      case ACCKEY_SWITCH_OUT:
        return g_keys.switch_out;
      default:
        return g_keys.switch_state;
    }
  }
  void Write(uint32_t addr, uint32_t value, unsigned) override {
    g_keys.writes.emplace_back(addr, value);
    switch (addr) {
      case ACCKEY_IRQ_ENABLE:
        g_keys.irq_enable = value & 1;
        RaiseIfWaiting();
        return;
      case ACCKEY_LIGHT:
        g_keys.light = value & 7;
        return;
      case ACCKEY_SWITCH_OUT:
        g_keys.switch_out = value & 0xFF;
        return;
      default:
        return;  // read only
    }
  }
};

AccessoryKeyRegs g_model;

}  // namespace

void board_AccessoryKeysPowerUp() {
  g_keys = Keys{};
  hal_RegMap(ACCKEY_BASE, ACCKEY_SIZE, &g_model);
}

void board_AccessoryKeysAttach(uint32_t mask) {
  g_keys.present = mask;
  if (mask == 0) g_keys.events.clear();
}

bool board_AccessoryKeyEvent(uint32_t key, uint32_t state) {
  if (key >= 32 || (g_keys.present & (1u << key)) == 0 || g_keys.events.size() >= ACCKEY_EVENTS) return false;
  g_keys.events.push_back(ACCKEY_EVENT_VALID | (state != 0 ? ACCKEY_EVENT_RELEASED : 0) | key);
  RaiseIfWaiting();
  return true;
}

uint32_t board_AccessoryKeyEventsWaiting() { return static_cast<uint32_t>(g_keys.events.size()); }
void board_AccessorySwitchStateSet(uint8_t state) { g_keys.switch_state = state; }
uint32_t board_AccessoryLight() { return g_keys.light; }
uint8_t board_AccessorySwitchOutput() { return static_cast<uint8_t>(g_keys.switch_out); }
const std::vector<std::pair<uint32_t, uint32_t>>& board_AccessoryKeyWrites() { return g_keys.writes; }
void board_AccessoryKeyClearWrites() { g_keys.writes.clear(); }
