// In-band tone test service: the start functions of DSP service slots 10 and 11.
#pragma once

void sig_ToneTestDecoderApply();
void sig_ToneTestEncoderApply();
