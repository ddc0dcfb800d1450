// What the network tracking uses of the three-slot alert service beyond the
// part of it that is built (calls/slots/alert_service.h): the reload of the
// slots' network inhibit bits and byte 0 of its flags word (kind-4-on). Not
// built yet: stand-ins with their final names (marked PLACEHOLDER) that
// record their calls in alert_InhibitFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reloads the inhibit enable bits the network's field 0x11501 gives the slots.
void alert_ReloadNetworkInhibit(uint16_t network);
// Byte 0 of the service's flags word: kind-4-on (0 until the service keeps it).
uint8_t alert_Kind4On();

struct AlertInhibitFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  uint8_t kind4On;                // alert_Kind4On
};
AlertInhibitFake* alert_InhibitFake();
void alert_InhibitStandinsTestReset();
