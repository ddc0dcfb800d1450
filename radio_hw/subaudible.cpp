#include "radio_hw/subaudible.h"

#include "platform/hal/hal.h"

void sig_CtcssDecoderSlotStart() { PLACEHOLDER("sig_CtcssDecoderSlotStart"); }
void sig_CtcssEncoderSlotStart() { PLACEHOLDER("sig_CtcssEncoderSlotStart"); }
void sig_DcsDecoderSlotStart() { PLACEHOLDER("sig_DcsDecoderSlotStart"); }
void sig_DcsEncoderSlotStart() { PLACEHOLDER("sig_DcsEncoderSlotStart"); }
