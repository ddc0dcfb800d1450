// RF control's activity code and the RF control requests that CP messages
// 0x183d-0x1840 carry (the second switch's steps). No step of the RF control
// reads either: the code is kept and the requests are counted.
#pragma once

#include <cstdint>

#include "core/msg.h"

void iotxrx_ActivityCodeSet(uint32_t code);
uint32_t iotxrx_ActivityCode();       // the last code set
uint32_t iotxrx_ActivityCodeCount();  // codes set since the start
void iotxrx_HandleCpMsg183d(TaskMessage* m);
void iotxrx_HandleCpMsg183e(TaskMessage* m);
void iotxrx_HandleCpMsg183f(TaskMessage* m);
void iotxrx_HandleCpMsg1840(TaskMessage* m);
// Requests of CP messages 0x183d + index (0..3) handled since the start.
uint32_t iotxrx_CpRequestCount(uint32_t index);
void iotxrx_StatusTestReset();
