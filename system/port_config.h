// The serial port manager's network port records, read from the codeplug.
#pragma once

#include <cstdint>

#include "drivers/serial_port_manager.h"

// Reads the record of table 0x5E whose field 0 is port. False (the port is
// unconfigured) when instance 1 is not open, a field is absent, no record
// names the port, or its protocol is neither UDP nor TCP. Only fields of
// records that exist are read: the reads themselves stop the system on
// anything else. The scan does not assume the records are sorted.
// Registered with io_PortNetConfigProviderSet at start.
bool sys_NetPortConfigRead(uint8_t port, IoNetPortConfig* out);
