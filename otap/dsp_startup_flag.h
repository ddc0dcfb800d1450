// The call-processing start-up step that hands the DSP the on/off setting
// of codeplug field 0x12627 (instance 1, table 0x26, field 0x27) with DSP
// command 142: one u16 item, 1 when the field is non-zero, else 0. Runs once
// on the CP task as it leaves its start-up state; it blocks until the DSP
// answers, and a failed command is fatal inside the DSP link.
#pragma once

#include <cstdint>
#include "cp/upcalls.h"

constexpr uint32_t CP_DSP_STARTUP_FLAG_FIELD = 0x12627;
