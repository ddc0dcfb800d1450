#include "pers/call_observer.h"

namespace {
PersObserverNote g = {};
}  // namespace

void pers_ObserverCallNote(uint32_t kind, uint8_t mark, uint32_t source_unit) {
  g = {g.notes + 1, kind, mark, source_unit};
}

PersObserverNote pers_ObserverLastNote() { return g; }
void pers_ObserverTestReset() { g = {}; }
