// The error screen shown at start when a crash record is pending.
#pragma once

#include <cstdint>

// Once: records the platform variant and word (the record's pc word),
// switches the MMI engine to the error screen and refreshes the display.
void mmi_ErrorShow(uint32_t word);
