#include "drivers/io_pers_messages.h"

#include "platform/hal/hal.h"

void io_Message1D08(TaskMessage*) { PLACEHOLDER("io_Message1D08"); }
