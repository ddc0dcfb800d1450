#include "pers/call_service_hooks.h"

#include "core/msg.h"
#include "core/standin_calls.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

PersCallHooksFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }

}  // namespace

PersCallHooksFake* pers_CallHooksFake() { return &g; }
void pers_CallHooksTestReset() { g = {}; }

void pers_ReportCallState(uint32_t value, uint32_t code, uint32_t tag) {
  PLACEHOLDER("pers_ReportCallState");
  Record("pers_ReportCallState " + Num(value) + " " + Num(code) + " " + Num(tag));
}

uint8_t pers_IsCallReportReady() {
  PLACEHOLDER("pers_IsCallReportReady");
  return g.ready;
}

bool pers_IsHookArmed() {
  PLACEHOLDER("pers_IsHookArmed");
  return g.hook_armed;
}

void pers_FireHook() {
  PLACEHOLDER("pers_FireHook");
  Record("pers_FireHook");
}

uint32_t pers_GetPowerUpSource() {
  PLACEHOLDER("pers_GetPowerUpSource");
  return g.source;
}

uint8_t pers_GetPowerUpSourceFlag() {
  PLACEHOLDER("pers_GetPowerUpSourceFlag");
  return g.source_flag;
}

void pers_ReportAddress(uint16_t address) {
  PLACEHOLDER("pers_ReportAddress");
  Record("pers_ReportAddress " + Num(address));
}

void pers_PostPowerUpSelection() {
  const TaskMessage m = {sizeof(TaskMessage), PERS_MSG_POWERUP_SELECT, MSG_KIND_PLAIN};
  sys_SendCopy(TASK_PERS, &m);
}
