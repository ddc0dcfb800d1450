// RF control's status service and requests that the CP task drives: the
// activity code, the status service switch, the status listeners, and the RF
// control requests carried by CP messages 0x183d-0x1840. Not built yet:
// stand-ins with their final names; what they were given is kept in a
// test-visible record (iotxrx_StatusFake).
#pragma once

#include <cstdint>

#include "core/msg.h"

using IotxrxStatusListener = void (*)(uint32_t report);

void iotxrx_ActivityCodeSet(uint32_t code);
void iotxrx_StatusServiceOn();
void iotxrx_AddStatusListener(IotxrxStatusListener listener, uint32_t option);
void iotxrx_HandleCpMsg183d(TaskMessage* m);
void iotxrx_HandleCpMsg183e(TaskMessage* m);
void iotxrx_HandleCpMsg183f(TaskMessage* m);
void iotxrx_HandleCpMsg1840(TaskMessage* m);

struct IotxrxStatusFake {
  uint32_t activity_codes;  // iotxrx_ActivityCodeSet calls
  uint32_t activity_code;   // the last code
  uint32_t service_on;      // iotxrx_StatusServiceOn calls
  IotxrxStatusListener listener;
  uint32_t listener_option;
};
IotxrxStatusFake* iotxrx_StatusFake();
