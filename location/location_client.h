// Location clients of the GPS module: a client registers a fix call-back and
// gets the fix at the interval it sets; and whether the codeplug enables the
// GPS receiver port. Not built yet: stand-ins with their final names that
// record their calls; tests deliver fixes through the kept call-back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/upcalls.h"  // GpsFix

// A fix record: the first word, then the fix (valid during the call). The
// call may come from any task.
using LocationFixFn = void (*)(uint32_t first, const GpsFix* fix);

// -> the client id.
uint32_t location_client_register(LocationFixFn fn, uint32_t kind, uint32_t mode);
void location_client_set_interval(uint32_t client, uint32_t interval_ms, uint32_t flag);
// True when the GPS receiver port is enabled in the codeplug (false here).
bool pers_GpsPortEnabled();

// Test support.
struct LocationClientFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool gps_port_enabled;          // pers_GpsPortEnabled
  LocationFixFn fn;               // the last registered call-back
};
LocationClientFake* location_ClientFake();
void location_ClientFakeReset();
