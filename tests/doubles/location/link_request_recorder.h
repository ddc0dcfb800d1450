// A recorder in place of the conventional data link manager's request entry,
// for the tests of the services that send through it (key management, the
// data bridge, the location transports, the conventional bearer): the last
// request's arguments and a count; the request goes no further, so the test
// confirms its datagram itself.
#pragma once

#include <cstdint>

struct ByteStream;

struct LocLinkRequestRecord {
  uint32_t calls;
  uint32_t sap;
  uint32_t mfid;
  ByteStream* datagram;
  uint32_t mode;
  uint32_t dest_llid;
  uint32_t key_ref;
  uint8_t preamble;  // the needs-link byte
};
LocLinkRequestRecord* loc_LinkRequestRecorder();
// on: a fresh record, and the recorder takes the requests; off: the link
// manager's own entry again.
void loc_LinkRequestRecorderSet(bool on);
