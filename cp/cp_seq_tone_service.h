// Call processing's sequential tone decoder service (DSP service slot 9).
#pragma once

#include "radio_hw/upcalls.h"  // cp_SeqToneServiceStart
