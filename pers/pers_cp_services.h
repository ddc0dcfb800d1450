// The PERS task's services that the CP task calls: status slots, the status
// module (its words, profile and counters, pers/status/status_module.h), the
// status module start and the event fan-out query.
//
// The status module start is the location services' (location/): a
// stand-in with its final name until they are built.
//
// The event fan-out has two enable flags, both clear from power-up; nothing
// sets them yet, so the query answers 0 and the P25 link may transmit.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/upcalls.h"
#include "pers/status/status_module.h"
#include "pers/status/status_slots.h"  // the status-slot table the CP task starts and feeds

// Test support: the two enable flags.
void pers_EventFanoutTestSet(bool first, bool second);
