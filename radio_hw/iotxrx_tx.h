// Transmitter side of RF control: the transmitter clients' configuration,
// power fields and page images, the transmit requests and the handlers of
// the FPGA's transmitter reports. Runs in the IO_HI task.
//
// Not built yet: every call here is a stand-in with its final name (see the
// source); the frame (iotxrx_control) already calls them in order.
#pragma once

#include <cstdint>

#include "radio_hw/iotxrx_control.h"

// The three registers the interrupt read, handed to the report handlers.
struct IotxrxTxSnapshot {
  uint32_t control;  // register 1
  uint32_t status;   // register 2
  uint32_t event;    // register 3
};

// FPGA start-up: the power tables and ramp coefficient sets.
void iotxrx_LoadTxPowerTables();
// RF control start-up: no transmit request, transition or queued request.
void iotxrx_TxRequestsClear();
// Configures a client in IO_HI at once (the RF mode change's client form):
// false for an invalid handle.
bool iotxrx_TxConfigureNow(RfClient* client, const TxConfig& config);
// Transmitter reports, posted by the FPGA interrupt to IO_HI with an
// IotxrxTxSnapshot.
void iotxrx_TxOnIdle(void* snapshot);
void iotxrx_TxOnRampUp(void* snapshot);
void iotxrx_TxOnStage(void* snapshot);
void iotxrx_TxOnAir(void* snapshot);
