// The IO side's handling of PERS message 0x1D08. Not built yet: a stand-in
// with its final name.
#pragma once

#include <cstdint>

#include "core/msg.h"

void io_Message1D08(TaskMessage* m);
