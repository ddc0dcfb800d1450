// What the location report set-up of the call services uses of the location
// service: building, applying and dropping its configuration, the short
// report call-back and the report's result. Not built yet: stand-ins with
// their final names (marked PLACEHOLDER) that record their calls in
// loc_ReportSetupFake, keep the call-back there and answer from it.
//
// Ownership: loc_ConfigBuild fills the caller's record; loc_ConfigApply
// copies it (the record stays the caller's).
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t LOC_CONFIG_BYTES = 148;

struct LocConfig {
  uint8_t bytes[LOC_CONFIG_BYTES];
};

// Called by the location service when a short report is due.
using LocShortReportFn = void (*)();

// Fills the configuration from the location option record whose key is
// option; false when there is none.
bool loc_ConfigBuild(LocConfig* out, uint8_t option, bool reportingOn, uint32_t flag);
// Copies the configuration into the service and applies it; null clears it.
bool loc_ConfigApply(const LocConfig* config);
// Installs the short-report call-back when none or the same is installed.
bool loc_SetReportCallback(LocShortReportFn fn);
// Drops the current set-up and the pending reports.
void loc_DropSetup();
// The result of a short report: 0 failed, 2 sent, 3 skipped.
void loc_ReportResult(uint32_t code);

struct LocReportSetupFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool builds;                    // loc_ConfigBuild (false)
  bool applyFails;                // loc_ConfigApply answers false
  bool callbackRefused;           // loc_SetReportCallback answers false
  LocShortReportFn callback;      // the installed call-back
};
LocReportSetupFake* loc_ReportSetupFake();
void loc_ReportSetupStandinsTestReset();
