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

// Test hook: a set tap takes iotxrx_ConfigureRxTx's requests in place of
// IO_HI (null: the RF control).
using IotxrxRxTxTap = void (*)(const IotxrxRxTxRecord& record);
void iotxrx_RxTxTap(IotxrxRxTxTap tap);
