#include "radio_hw/iotxrx_rx.h"

#include "platform/hal/hal.h"

// Stand-ins of the receiver side: tables, state table and report handlers
// come with the receive-control work.

void iotxrx_LoadFrontEndTables() { PLACEHOLDER("iotxrx_LoadFrontEndTables"); }

void iotxrx_LoadDeviationTable() { PLACEHOLDER("iotxrx_LoadDeviationTable"); }

void iotxrx_RxSideInit() { PLACEHOLDER("iotxrx_RxSideInit"); }

void iotxrx_RxSideStop() { PLACEHOLDER("iotxrx_RxSideStop"); }

bool iotxrx_RxConfigureNow(RfClient* client, const RxConfig& config) {
  PLACEHOLDER("iotxrx_RxConfigureNow");
  if (!iotxrx_RxClientValid(client)) return false;
  client->rx = config;
  client->dirty = 1;
  return true;
}

void iotxrx_RxOnIdle(void*) { PLACEHOLDER("iotxrx_RxOnIdle"); }

void iotxrx_RxOnReady(void*) { PLACEHOLDER("iotxrx_RxOnReady"); }

void iotxrx_RxOnBusy(void*) { PLACEHOLDER("iotxrx_RxOnBusy"); }
