// The shared status indicator of the PERS task.
#pragma once

#include "radio_hw/upcalls.h"  // pers_UpdateStatusIndicator
