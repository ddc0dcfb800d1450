// The set-up of location reporting when the network's location option
// (field 0x11553 when 0x11554 is set, else 0) changes, and the short report
// the location service asks for when one is due.
//
// A new option clears the report configuration; with enable 1 the report
// engine loads the option's profile (its emergency report switched off: the
// emergency procedure asks for its own), which configures the engine and
// installs the short-report sink (configured 1); without one the engine's
// configuration is cleared (configured 0). Path event 2 tells the path
// listeners either way. The short report is queued as short data (kind 2)
// only while no call is pending or running, the message service is not busy
// and no session holds the channel; otherwise it is reported busy (3), and
// the engine tries again. A queued report's completion is reported as
// delivered (0) when the packet went and failed (2) otherwise.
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
  uint8_t emergencyEnabled;  // of the configuration
};
LocationSetupView call_LocationSetupView();
void call_LocationSetupTestReset();
