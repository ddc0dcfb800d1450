// The bearer of kind 1 of the bearer registry, IP over conventional P25
// packet data, and its SAP 29 service, as the location transports will
// build them. Until then the create answers as the test sets (1 by
// default) and every operation is recorded.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/upcalls.h"

struct LocFake {
  uint32_t channel_opens;
  uint32_t closes;
  uint32_t ops[3];               // connect, disconnect, set default
  uint32_t open_result = 1;      // what the create answers
  uint16_t record;               // the codeplug record of the last create
  const BearerCallbacks* callbacks;  // the call-back record of the last create
  uint32_t sap29_registers;
  uint32_t sap29_sends;
};
LocFake* loc_Fake();
uint32_t loc_PortChannelOpen(uint32_t slot, const BearerCallbacks* callbacks, uint16_t record);
// PERS operating mode 2: the SAP 29 service's registration at start-up and
// its send request (PERS message 0x0C56).
void loc_Sap29Register();
void loc_Sap29Send(TaskMessage* m);
