// Test support only, for the OTAP receive dispatcher. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only receive_dispatch.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

// What the receive dispatcher did with the PDUs it was given (FS_CLIENT).
struct OtapDispatchCounts {
  uint32_t dropped_host;       // not from the server's address A or B
  uint32_t broadcast;          // to both transfer engines
  uint32_t broadcast_ignored;  // while not registered
  uint32_t invalid;            // unparseable or invalid datagrams
  uint32_t unregistered;       // a datagram other than REGISTER_RESPONSE while not registered
  uint32_t other_destination;  // T neither the entity nor one of its groups
  uint32_t unchecked;          // a command that needs a checksum without one
  uint32_t by_type[15];        // dispatched datagrams by type
};
const OtapDispatchCounts& otap_DispatchCounts();

// An observer of every transfer event (after its log line and report).
struct TransferEvent;
void otap_TransferEventSetObserver(void (*fn)(const TransferEvent* event));
