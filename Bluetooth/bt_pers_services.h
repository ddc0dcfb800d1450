// Bluetooth services of the PERS dispatch: the 0x1D23 command handler and
// the PERS restart notice. The other services the PERS task calls
// (bt_IsHeadsetConnected, bt_ConnectRequest, bt_DisconnectRequest, the list
// provider) are the connection manager's (Bluetooth/connection_manager.h).
//
// PERS task.
#pragma once

#include "Bluetooth/connection_manager.h"
#include "core/msg.h"

// 0x1D23 (36 bytes, layout in connection_manager.h); a shorter one is logged
// and dropped.
void bt_Message1D23(TaskMessage* m);

enum : uint32_t {
  BT_PERS_LOG_SHORT = 1910408,  // a 0x1D23 shorter than 18 bytes (size, 0)
};
