#include "drivers/io_expander.h"

#include "platform/hal/hal.h"

void io_ExpanderWrite(uint32_t, uint8_t, uint8_t) { PLACEHOLDER("io_ExpanderWrite"); }
void io_ExpanderScanDsr() { PLACEHOLDER("io_ExpanderScanDsr"); }
