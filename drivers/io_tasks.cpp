#include "drivers/io_tasks.h"

#include "platform/hal/hal.h"

void io_IoEarlyInit() { PLACEHOLDER("io_IoEarlyInit"); }
void io_IoHiTaskStart() { PLACEHOLDER("io_IoHiTaskStart"); }
void io_IoHiMessage(TaskMessage*) { PLACEHOLDER("io_IoHiMessage"); }
void io_HalTaskStart() { PLACEHOLDER("io_HalTaskStart"); }
void io_HalMessage(TaskMessage*) { PLACEHOLDER("io_HalMessage"); }
