// The PERS task's transmit DSP service (slot 8).
#pragma once

#include "radio_hw/upcalls.h"  // pers_DspService8Start
