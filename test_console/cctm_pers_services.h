// Test console services of the PERS task: the console transport's port
// owner operations and the test mode's handlers. Not built yet: stand-ins
// with their final names.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "drivers/serial_port_manager.h"

extern const PortOwnerOps cctm_PortOps;

void cctm_StoreTestCallInfo(TaskMessage* m);
void cctm_PrintErrorDumpReply(TaskMessage* m);
void cctm_ReplyIntList(TaskMessage* m);
void cctm_Cmd519(TaskMessage* m);
void cctm_Cmd802(uint32_t a, uint32_t b);
uint32_t cctm_PortOpen(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
void cctm_PortClose(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
