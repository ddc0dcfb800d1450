#include "pers/call_service_hooks.h"

#include "core/msg.h"
#include "core/task.h"
#include "pers/status/request_services.h"

namespace {

constexpr uint32_t kSources = 8;  // power-up sources 0..7
constexpr uint16_t kNoAddress = 0xFFFF;

struct Hooks {
  uint32_t reports;
  uint32_t value, code, tag;
  uint16_t address = kNoAddress;
  uint32_t source;
  uint8_t sourceFlag;
};
Hooks g;

}  // namespace

void pers_ReportCallState(uint32_t value, uint32_t code, uint32_t tag) {
  ++g.reports;
  g.value = value;
  g.code = code;
  g.tag = tag;
}

uint8_t pers_IsCallReportReady() { return pers_RequestServicesReady() ? 1 : 0; }
bool pers_IsHookArmed() { return pers_HookFlags() != 0; }
void pers_FireHook() { pers_HookFlagReset(); }

uint32_t pers_GetPowerUpSource() { return g.source; }
uint8_t pers_GetPowerUpSourceFlag() { return g.sourceFlag; }

void pers_SetPowerUpSource(uint32_t source, uint8_t flag) {
  g.source = source < kSources ? source : 0;
  g.sourceFlag = flag;
}

void pers_ReportAddress(uint16_t address) { g.address = address; }

void pers_PostPowerUpSelection() {
  const TaskMessage m = {sizeof(TaskMessage), PERS_MSG_POWERUP_SELECT, MSG_KIND_PLAIN};
  sys_SendCopy(TASK_PERS, &m);
}

PersCallHooksView pers_CallHooksTestView() {
  return {g.reports, g.value, g.code, g.tag, g.address, g.source, g.sourceFlag};
}

void pers_CallHooksTestReset() { g = {}; }
