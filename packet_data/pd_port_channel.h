// The packet-data side of a data-port channel and of a serial device's data
// channel. Until packet data is built these only record their calls.
#pragma once

#include <cstdint>

#include "core/upcalls.h"

// A data channel on a serial device: the sent call-back receives a 12-byte
// block whose first word is the buffer sent, the status call-back a status
// byte.
struct PdDeviceChannel {
  uint32_t device;
  void (*sent)(const uint32_t* block);
  void (*status)(uint8_t status);
};
void pd_DeviceChannelOpen(const PdDeviceChannel* channel);
// Sends length bytes of data on the endpoint's channel; with flag 1 the buffer
// is handed over and comes back through the sent call-back.
struct PdDeviceSend {
  uint32_t endpoint;
  void* data;
  uint32_t length;
  uint32_t zero;
  uint8_t flag;
};
void pd_DeviceChannelSend(const PdDeviceSend* send);

struct PdPortChannelFake {
  uint32_t opens;
  uint32_t closes;
  uint32_t ops[3];
  uint32_t open_result;  // pd_PortChannelOpen's result
};
PdPortChannelFake* pd_PortChannelFake();
