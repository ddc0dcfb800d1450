// The IO side's handling of PERS message 0x1D08: no step of the IO side is
// given for it; the messages are counted.
#pragma once

#include <cstdint>

#include "core/msg.h"

void io_Message1D08(TaskMessage* m);
uint32_t io_Message1D08Count();
