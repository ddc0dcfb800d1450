#include "pers/core/pending_b82a.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
PendingB82aFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

PendingB82aFake* pers_PendingB82aFake() { return &g; }
void pers_PendingB82aTestReset() { g = {}; }

void pers_IoLineCountersClear() { PLACEHOLDER("pers_IoLineCountersClear"); }
void pers_IoLinesClear() { PLACEHOLDER("pers_IoLinesClear"); }
void pers_IoOutputsConfigure() { PLACEHOLDER("pers_IoOutputsConfigure"); }

bool pers_IoLineFind(uint32_t operation, uint32_t* line, uint16_t* argument1) {
  PLACEHOLDER("pers_IoLineFind");
  for (const PendingB82aLine& l : g.lines) {
    if (l.op != operation) continue;
    if (line != nullptr) *line = l.line;
    if (argument1 != nullptr) *argument1 = l.a1;
    return true;
  }
  return false;
}

uint32_t pers_IoFunctionLine(uint32_t fn) {
  PLACEHOLDER("pers_IoFunctionLine");
  return fn < 66 ? g.function_line[fn] : 0;
}

void pers_IoFunctionDrive(uint32_t fn, uint32_t value) {
  PLACEHOLDER("pers_IoFunctionDrive");
  Record("pers_IoFunctionDrive " + std::to_string(fn) + " " + std::to_string(value));
}

void pers_AlertsCancelLineChecked(uint8_t asserted) {
  PLACEHOLDER("pers_AlertsCancelLineChecked");
  Record("pers_AlertsCancelLineChecked " + std::to_string(asserted));
}

bool pers_AutoOffEnabled() {
  PLACEHOLDER("pers_AutoOffEnabled");
  return g.auto_off;
}

void net_PostServiceA() {
  PLACEHOLDER("net_PostServiceA");
  Record("net_PostServiceA");
}

void net_PostServiceB(const uint16_t* value) {
  PLACEHOLDER("net_PostServiceB");
  Record("net_PostServiceB " + std::to_string(*value));
}
