#include "pers/pers_observer_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

PersObserverFake g;

}  // namespace

PersObserverFake* pers_ObserverFake() { return &g; }
void pers_ObserverStandinsTestReset() { g = {}; }

void pers_ObserverCallNote(uint32_t kind, uint8_t mark, uint32_t source_unit) {
  PLACEHOLDER("pers_ObserverCallNote");
  const std::string call =
      "pers_ObserverCallNote " + std::to_string(kind) + " " + std::to_string(mark) + " " + std::to_string(source_unit);
  sys_StandinRecord(g, call);
}
