#include "pers/services/pending_b82c.h"

#include "core/standin_calls.h"
#include "pers/services/alert_outputs.h"
#include "platform/hal/hal.h"

namespace {
PersPendingIoFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

PersPendingIoFake* pers_PendingIoFake() { return &g; }
void pers_PendingIoFakeReset() { g = {}; }

void pers_IoFunctionDrive(uint32_t function, uint32_t value) {
  PLACEHOLDER("pers_IoFunctionDrive");
  Record("pers_IoFunctionDrive " + std::to_string(function) + " " + std::to_string(value));
}
void pers_IoFunctionsRefresh() {
  PLACEHOLDER("pers_IoFunctionsRefresh");
  Record("pers_IoFunctionsRefresh");
  // The refresh ends with the alert outputs' re-enable.
  pers_AlertsRestore();
}
void pers_IoFunctionsStart() {
  PLACEHOLDER("pers_IoFunctionsStart");
  Record("pers_IoFunctionsStart");
}
void pers_IoFunctionSet(uint32_t on, bool value) {
  PLACEHOLDER("pers_IoFunctionSet");
  Record("pers_IoFunctionSet " + std::to_string(on) + " " + std::to_string(value ? 1 : 0));
}
void pers_IoFunctionReport() {
  PLACEHOLDER("pers_IoFunctionReport");
  Record("pers_IoFunctionReport");
}
