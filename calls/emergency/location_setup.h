// The set-up of location reporting when the network's location option
// (field 0x11553 when 0x11554 is set, else 0) changes, and the short report
// the location service asks for when one is due.
//
// A new option clears the 148-byte configuration record; with enable 1 the
// location service builds a configuration for it, which is applied and gets
// the short-report call-back (configured 1); without one the service's
// configuration is cleared (configured 0). Path event 2 tells the path
// listeners either way. The short report is queued as short data (kind 2)
// only while no call is pending or running, the message service is not busy
// and no session holds the channel; otherwise it is reported skipped (3).
//
// PERS task only.
#pragma once

#include <cstdint>

constexpr uint32_t CALL_PATH_EVENT_LOCATION = 2;
constexpr uint32_t CALL_SHORT_REPORT_KIND = 2;

enum : uint32_t {
  CALL_LOG_LOCATION_APPLY = 8212,  // the configuration not applied or the call-back refused (option, step)
  CALL_LOG_LOCATION_CLEAR = 8213,  // the service's configuration not cleared (option, 0)
};

void call_LocationOptionChanged(uint16_t network, uint32_t enable);
// The short-report call-back handed to the location service.
void call_LocationShortReport();

// For tests.
struct LocationSetupView {
  uint8_t lastOption;
  uint8_t configured;
  uint8_t firstByte;  // of the configuration record
};
LocationSetupView call_LocationSetupView();
void call_LocationSetupTestReset();
