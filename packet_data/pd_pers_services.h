// Packet data and networking services the PERS task starts and calls: the
// packet data service steps and the data port messages. Not built yet:
// stand-ins with their final names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"
#include "drivers/serial_port_manager.h"

// Sends the serial command event report 39 with the packet data service's
// status flag as its first value: 1 while the SNDCP engine holds a context
// (standby, ready or ready roaming), else 0 (PERS task).
void pd_StatusReport();
// Posts the packet data service's start (with a mode) or its stop to the CP
// task.
void pd_DataServiceStartPost(uint32_t mode);
void pd_DataServiceStopPost();

// Test support: the stand-ins above record their calls here ("name args",
// a message by its id in hex) and answer from it.
struct PdPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
PdPersFake* pd_PersFake();
void pd_PersFakeReset();
