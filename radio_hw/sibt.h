// Single in-band tone: the start functions of DSP service slots 4 and 5.
#pragma once

void sig_SibtDecoderSlotStart();
void sig_SibtEncoderSlotStart();
