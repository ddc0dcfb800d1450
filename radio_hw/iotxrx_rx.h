// Receiver side of RF control: the receiver clients' configuration and page
// images, the receive request state table, the front-end tables and the
// handlers of the FPGA's receiver reports. Runs in the IO_HI task.
//
// Not built yet: every call here is a stand-in with its final name (see the
// source); the frame (iotxrx_control) already calls them in order.
#pragma once

#include <cstdint>

#include "radio_hw/iotxrx_control.h"

// FPGA start-up: the front-end compensation tables.
void iotxrx_LoadFrontEndTables();
// RF control start-up: the channel-bandwidth deviation table.
void iotxrx_LoadDeviationTable();
// RF control start-up and shutdown of the receiver side.
void iotxrx_RxSideInit();
void iotxrx_RxSideStop();
// Configures a client in IO_HI at once (the RF mode change's client form):
// false for an invalid handle.
bool iotxrx_RxConfigureNow(RfClient* client, const RxConfig& config);
// Receiver reports, posted by the FPGA interrupt to IO_HI.
void iotxrx_RxOnIdle(void* args);
void iotxrx_RxOnReady(void* args);
void iotxrx_RxOnBusy(void* args);
