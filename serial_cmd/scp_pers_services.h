// Serial command protocol services of the PERS dispatch: the session's
// port owner operations and the CP events it takes. Not built yet:
// stand-ins with their final names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"
#include "drivers/serial_port_manager.h"

extern const PortOwnerOps scp_PortOps;

void scp_OnEvent0C06();
void scp_OnEvent0C24();
void scp_OnEvent0C35();
uint32_t scp_PortOpen(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
void scp_PortClose(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
// The protocol's hook on the PERS hub: every hub message but 0x2400..0x2408.
void scp_OnPersMessage(TaskMessage* m);

// Test support: the stand-ins above record their calls here ("name args",
// a message by its id in hex) and answer from it.
struct ScpPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
ScpPersFake* scp_PersFake();
void scp_PersFakeReset();
