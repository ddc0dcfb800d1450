// Receiver and transmitter together, for the channel owner of the call
// services: one request configuring both clients with the mode class, the
// transmitter level set and read by handle, and a refresh of the current
// clients. Requests post to IO_HI; the configurations are copied.
#pragma once

#include <cstdint>

#include "radio_hw/iotxrx_control.h"

// The completion gets {0, result} (the RF mode change's result) and the
// transmitter client.
struct IotxrxRxTxRecord {
  RfClient* rx_client;
  RxConfig rx;
  RfClient* tx_client;
  TxConfig tx;
  uint32_t level;  // the level the transmitter configuration carries
  uint32_t kind;   // RF mode class 0..2
  IotxrxModeCallback done;
};

void iotxrx_ConfigureRxTx(const IotxrxRxTxRecord& record);
// Posts the transmitter client's power row (no call-back).
void iotxrx_PostTxEvent(RfClient* handle, uint32_t zero, uint32_t level);
uint32_t iotxrx_GetTxClientLevel(const RfClient* handle);
// IO_HI re-configures the current receiver and transmitter clients with the
// configurations they hold; nothing is started.
void iotxrx_Refresh();

// The entry iotxrx_ConfigureRxTx hands its requests to. At start-up it is the
// RF control's own (iotxrx_RxTxEntryOwn); a test that plays the RF control
// puts its own here (null: the own again); the entry in place before is
// returned.
using IotxrxRxTxEntryFn = void (*)(const IotxrxRxTxRecord& record);
IotxrxRxTxEntryFn iotxrx_RxTxEntryOwn();
IotxrxRxTxEntryFn iotxrx_RxTxEntryTestSet(IotxrxRxTxEntryFn entry);
