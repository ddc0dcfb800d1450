// Key-fill: the preparation of the key-fill mode, the key-fill serial link's
// port owner operations and the 0x1CBE step. Not built yet: stand-ins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/serial_port_manager.h"

extern const PortOwnerOps kmm_KeyfillPortOps;

void kmm_KeyfillPrepare();
void kmm_Message1CBE();
uint32_t kmm_KeyfillPortOpen(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
void kmm_KeyfillPortClose(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);

// Test support: the stand-ins above record their calls here ("name args",
// a message by its id in hex) and answer from it.
struct KmmPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
KmmPersFake* kmm_PersFake();
void kmm_PersFakeReset();
