// IO_HI and HAL tasks: IO services and the periodic hardware services.
#pragma once

#include "core/msg.h"

// Before the scheduler: creates the serial accessory link's two mutexes.
void io_IoEarlyInit();
void io_IoHiTaskStart();
void io_IoHiMessage(TaskMessage* m);
void io_HalTaskStart();
void io_HalMessage(TaskMessage* m);
