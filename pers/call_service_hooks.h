// The PERS-side state the call services read and the reports they hand to
// PERS: the call report of the call pending state (the last one kept), the
// readiness that gates the selection's 0x2C1x reports (the request
// services' ready flag), the hook armed test and its fire step (the request
// services' hook flags: any set arms it, firing clears them), the power-up
// source (0..7) with its flag, and the address report (the last one kept).
// Also the post of the power-up selection.
//
// The power-up source record is 0 at start; the start-up hand-over sets it
// (pers_SetPowerUpSource), as the simulator's P25 site start does with 1.
//
// PERS task.
#pragma once

#include <cstdint>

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
// The start-up's hand-over of the power-up source; a source above 7 is
// taken as 0.
void pers_SetPowerUpSource(uint32_t source, uint8_t flag);
// The selected address (a zone-channel entry) told to PERS.
void pers_ReportAddress(uint16_t address);

// Posts PERS message 0x2814 (head only): the call services' power-up
// selection, run by the request dispatch with the PERS power-up flag.
constexpr uint16_t PERS_MSG_POWERUP_SELECT = 0x2814;
void pers_PostPowerUpSelection();

// Test support: what was last reported (reports counts the call reports,
// address 0xFFFF before the first address report); the reset forgets the
// reports and the power-up source.
struct PersCallHooksView {
  uint32_t reports;
  uint32_t value, code, tag;
  uint16_t address;
  uint32_t source;
  uint8_t sourceFlag;
};
PersCallHooksView pers_CallHooksTestView();
void pers_CallHooksTestReset();
