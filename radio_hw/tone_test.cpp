#include "radio_hw/tone_test.h"

#include "platform/hal/hal.h"

void sig_ToneTestDecoderApply() { PLACEHOLDER("sig_ToneTestDecoderApply"); }
void sig_ToneTestEncoderApply() { PLACEHOLDER("sig_ToneTestEncoderApply"); }
