#include "radio_hw/seq_tone_config.h"

#include "platform/hal/hal.h"

void sig_SeqRxConfigSend() { PLACEHOLDER("sig_SeqRxConfigSend"); }
void sig_SeqTxToneTableSend() { PLACEHOLDER("sig_SeqTxToneTableSend"); }
