#include "radio_hw/io_dsp_events.h"

#include "radio_hw/upcalls.h"

void io_HandleDspEvent12(uint16_t) { cp_ConvOperationEvent(5, 0); }
