// A tap on the RF control's receive/transmit requests, for the tests that
// play the RF control themselves: a set tap takes iotxrx_ConfigureRxTx's
// requests in place of IO_HI. It goes in through the request entry; null puts
// the RF control's own back.
#pragma once

#include "radio_hw/iotxrx_rxtx.h"

using IotxrxRxTxTap = void (*)(const IotxrxRxTxRecord& record);
inline void iotxrx_RxTxTap(IotxrxRxTxTap tap) { (void)iotxrx_RxTxEntryTestSet(tap); }
