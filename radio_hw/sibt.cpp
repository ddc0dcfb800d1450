#include "radio_hw/sibt.h"

#include "platform/hal/hal.h"

void sig_SibtDecoderSlotStart() { PLACEHOLDER("sig_SibtDecoderSlotStart"); }
void sig_SibtEncoderSlotStart() { PLACEHOLDER("sig_SibtEncoderSlotStart"); }
