#include "pers/services/pending_b82b.h"

#include <string>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

PersIoPendingFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

void RecordOperation(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2) {
  Record("op " + std::to_string(op) + " " + std::to_string(asserted) + " " + std::to_string(a1) + " " +
         std::to_string(a2));
}

}  // namespace

PersIoPendingFake* pers_IoPendingFake() { return &g; }
void pers_IoPendingTestReset() { g = {}; }

IndexedOpFn pers_IndexedOpHandler(uint32_t op) {
  PLACEHOLDER("pers_IndexedOpHandler");
  if (op >= INDEXED_OP_COUNT || (g.missing_ops >> op & 1u) != 0) return nullptr;
  return RecordOperation;
}

bool pers_EmergencyInputActive() {
  PLACEHOLDER("pers_EmergencyInputActive");
  return g.emergency_active;
}

bool pers_EmergencyInputAltAction() {
  PLACEHOLDER("pers_EmergencyInputAltAction");
  return g.emergency_alt_action;
}

void pers_SelectorHoldSet(uint8_t hold) {
  PLACEHOLDER("pers_SelectorHoldSet");
  Record("pers_SelectorHoldSet " + std::to_string(hold));
}

void net_PostServiceA() {
  PLACEHOLDER("net_PostServiceA");
  Record("net_PostServiceA");
}

void net_PostServiceB(const uint16_t* value) {
  PLACEHOLDER("net_PostServiceB");
  Record("net_PostServiceB " + std::to_string(*value));
}

bool cfg_AlertEnableSaved() {
  PLACEHOLDER("cfg_AlertEnableSaved");
  return g.alert_enable_saved;
}
