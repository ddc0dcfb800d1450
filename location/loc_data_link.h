// The location service's data-service link on the CP task: the one path
// through which services send datagrams that may need a data link first.
// Until the link manager is built, a request is recorded and handed straight
// to the data service registry (pd_ServiceSend); the preamble flag is not
// used.
//
// Ownership: the datagram stays the sender's until the registry confirms it
// to the handler registered for (sap, mfid); the sender frees it then.
#pragma once

#include <cstdint>

struct ByteStream;

void loc_PostLinkRequest(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t mode, uint32_t dest_llid,
                         uint32_t key_ref, uint8_t preamble);

// Tests: the requests seen (the last one's arguments); with keep set a request
// is only recorded, so the test confirms its datagram itself.
struct LocLinkRequestFake {
  uint32_t calls;
  uint32_t sap;
  uint32_t mfid;
  ByteStream* datagram;
  uint32_t mode;
  uint32_t dest_llid;
  uint32_t key_ref;
  uint8_t preamble;
  uint8_t keep;
};
LocLinkRequestFake* loc_LinkRequestFake();
