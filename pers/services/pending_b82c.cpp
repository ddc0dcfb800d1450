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
  std::string call = "pers_IoFunctionDrive ";
  call += std::to_string(function);
  call += ' ';
  call += std::to_string(value);
  Record(call);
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
  std::string call = "pers_IoFunctionSet ";
  call += std::to_string(on);
  call += value ? " 1" : " 0";
  Record(call);
}
void pers_IoFunctionReport() {
  PLACEHOLDER("pers_IoFunctionReport");
  Record("pers_IoFunctionReport");
}
