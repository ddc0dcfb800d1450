// Data channels on serial devices (pd_DeviceChannelOpen and
// pd_DeviceChannelSend, declared in drivers/upcalls.h for the structured
// logs' stream).
//
// Until the packet-data subsystem frames its channels here, a channel is a
// registration kept per device, and a send hands the bytes to the installed
// sink (tests capture them) and returns the buffer through the sent call-back.
#pragma once

#include <cstdint>

#include "drivers/upcalls.h"

using PdChannelSink = void (*)(IoDevice* device, const uint8_t* data, uint32_t length);
void pd_SetDeviceChannelSink(PdChannelSink sink);  // null drops what is sent
// Forgets every channel (test support: a second start in one process).
void pd_DeviceChannelTestReset();
