// Key-fill: the key-fill serial link's port owner operations. Not built
// yet: stand-ins. (Keyloading's start is kmm_transports.h's kmm_KeyfillPrepare.) (The 0x1CBE step
// is keymgmt/kmm_message12.h's kmm_Message1CBE.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/serial_port_manager.h"

extern const PortOwnerOps kmm_KeyfillPortOps;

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
