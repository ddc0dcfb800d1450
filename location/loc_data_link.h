// The location service's data-service link: the one path through which
// services send datagrams that may need a conventional data link first. The
// request is posted to the link manager on the CP task
// (location/datalink/link_manager.h), which sends it at once, queues it
// until the link is granted, or confirms it refused.
//
// Ownership: the datagram stays the sender's until the registry confirms it
// to the handler registered for (sap, mfid) (status 1: the link closed with
// it queued; 2: refused, never sent); the sender frees it then.
#pragma once

#include <cstdint>

struct ByteStream;

// needs_link: the IP bearer's datagram, which follows the link grant's rules
// (the granted channel word as its extra word, SAP 4's mode from the grant).
void loc_PostLinkRequest(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t mode, uint32_t dest_llid,
                         uint32_t key_ref, uint8_t needs_link);

// The request entry as loc_PostLinkRequest reaches it: at start-up the link
// manager's own (the request posted to the CP task); a test of the senders
// may put its own here to take each request and confirm its datagram itself
// (null: the link manager's own again).
using LocLinkRequestFn = void (*)(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t mode,
                                  uint32_t dest_llid, uint32_t key_ref, uint8_t needs_link);
void loc_LinkRequestEntryTestSet(LocLinkRequestFn fn);
