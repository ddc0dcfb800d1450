// Sequential tone signalling's DSP interface: the start functions of DSP service slots 6 and 7.
#pragma once

void sig_SeqRxConfigSend();
void sig_SeqTxToneTableSend();
