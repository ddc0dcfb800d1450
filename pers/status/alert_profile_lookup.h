// The alert profile value of a slot record: field 0x1190B of record n
// names a record of the alert profile table 0x13B, whose field 0x13B01 (16
// bits) is the value the alert service and the programmable actions act on
// (0 none, 1 and 2 held by alert mode, 5 the Bluetooth headset profile).
//
// Caller's task; keeps no state. A closed codeplug instance 1 stops the radio.
#pragma once

#include <cstdint>

uint32_t pers_LookupField13B01(uint16_t record);
