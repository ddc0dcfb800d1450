// Transmit-end notice to the RF control: the P25 link tells it that the
// transmitter stopped on its own while a sequence was ending. Least build:
// it records the notices (the RF control's handling comes later).
#pragma once

#include <cstdint>

void iotxrx_TxEndNotice();
uint32_t iotxrx_TxEndNoticeCount();
void iotxrx_TxEndNoticeReset();
