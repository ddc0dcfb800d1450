#include "drivers/io_pers_messages.h"

namespace {
uint32_t g_count;  // PERS task
}  // namespace

void io_Message1D08(TaskMessage*) { ++g_count; }
uint32_t io_Message1D08Count() { return g_count; }
