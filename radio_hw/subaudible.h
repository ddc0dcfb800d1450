// CTCSS and DCS signalling: the start functions of DSP service slots 0..3.
#pragma once

void sig_CtcssDecoderSlotStart();
void sig_CtcssEncoderSlotStart();
void sig_DcsDecoderSlotStart();
void sig_DcsEncoderSlotStart();
