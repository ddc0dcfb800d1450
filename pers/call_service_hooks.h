// The PERS-side state the call services read and the reports they hand to
// PERS: the call report of the call pending state, the readiness flag that
// gates the selection's 0x2C1x reports, the hook armed test and its fire
// step, the power-up source (0..7) with its flag, and the address report.
// Not built yet: stand-ins with their final names (marked PLACEHOLDER) that
// record their calls in pers_CallHooksFake and answer from it: source 0,
// flag 0, ready 1, hook not armed. Also the post of the power-up selection.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The call report: (value, code, tag); code 3/4 set-up reports, 1 set-up
// started, 0 call idle.
void pers_ReportCallState(uint32_t value, uint32_t code, uint32_t tag);
// 1 when PERS takes the selection's reports now (else they wait or drop).
uint8_t pers_IsCallReportReady();
bool pers_IsHookArmed();
void pers_FireHook();
// Where the power-up selection takes its channel from (0..7) and its flag.
uint32_t pers_GetPowerUpSource();
uint8_t pers_GetPowerUpSourceFlag();
// The selected address (a zone-channel entry) told to PERS.
void pers_ReportAddress(uint16_t address);

// Posts PERS message 0x2814 (head only): the call services' power-up
// selection, run by the request dispatch with the PERS power-up flag.
constexpr uint16_t PERS_MSG_POWERUP_SELECT = 0x2814;
void pers_PostPowerUpSelection();

struct PersCallHooksFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  uint32_t source;
  uint8_t source_flag;
  uint8_t ready = 1;
  bool hook_armed;
};
PersCallHooksFake* pers_CallHooksFake();
void pers_CallHooksTestReset();
