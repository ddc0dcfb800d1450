// Transmit-end notice to the RF control: the P25 link tells it that the
// transmitter stopped on its own while a sequence was ending. No step of the
// RF control acts on it: the notices are counted.
#pragma once

#include <cstdint>

void iotxrx_TxEndNotice();
uint32_t iotxrx_TxEndNoticeCount();
void iotxrx_TxEndNoticeReset();
