#include "radio_hw/iotxrx_tx.h"

#include "platform/hal/hal.h"

// Stand-ins of the transmitter side: power tables, requests and report
// handlers come with the transmit-control work.

void iotxrx_LoadTxPowerTables() { PLACEHOLDER("iotxrx_LoadTxPowerTables"); }

void iotxrx_TxRequestsClear() { PLACEHOLDER("iotxrx_TxRequestsClear"); }

bool iotxrx_TxConfigureNow(RfClient* client, const TxConfig& config) {
  PLACEHOLDER("iotxrx_TxConfigureNow");
  if (!iotxrx_TxClientValid(client)) return false;
  client->tx = config;
  client->dirty = 1;
  return true;
}

void iotxrx_TxOnIdle(void*) { PLACEHOLDER("iotxrx_TxOnIdle"); }

void iotxrx_TxOnRampUp(void*) { PLACEHOLDER("iotxrx_TxOnRampUp"); }

void iotxrx_TxOnStage(void*) { PLACEHOLDER("iotxrx_TxOnStage"); }

void iotxrx_TxOnAir(void*) { PLACEHOLDER("iotxrx_TxOnAir"); }
