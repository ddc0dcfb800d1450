// Packet buffers: lwIP pbufs, the unit in which packets cross between the
// socket layer, the interfaces, the bearers and the services, and their
// conversions to byte streams and plain buffers.
//
// Ownership: a pbuf made here belongs to the caller, who frees it with
// net_PbufFree or hands it on (a send request, net_InterfaceInput) and then
// no longer touches it. net_PbufCat passes the tail's reference to the head.
// The stream and buffer conversions make copies; only the ...Free / ...Take
// forms release their source.
//
// Checks: every function given a pbuf first checks its chain (net_PbufCheck):
// each pbuf's total length must be its own length plus the next pbuf's total
// length, and the head must have a payload; a chain that fails stops the
// radio with the two lengths. A null pbuf is "none" (freeing or measuring it
// does nothing). All pbufs made here are single PBUF_RAM buffers of the raw
// layer (no header room).
//
// Counting: net_PbufLiveCount is the number of pbufs the radio's own code
// holds (made here or handed out by the stack to a client, not yet freed or
// handed back): tests and fuzz targets check it returns to its start.
#pragma once

#include <cstdint>

#include "drivers/net_client.h"
// net_PbufAlloc, net_PbufFree, net_PbufTotalLength, net_PbufCopyIn, net_PbufCat
// and net_PbufChainRead: the socket devices use them, so they are declared
// with the drivers' upcalls.
#include "drivers/upcalls.h"

struct ByteStream;

enum NetPbufLogCode : uint32_t {
  NET_PBUF_LOG_SHORT_FROM_STREAM = 61,  // a stream copied short into a pbuf (copied, wanted)
  NET_PBUF_LOG_SHORT_TO_STREAM = 62,    // a chain copied short into a stream (copied, wanted)
};

// Fatal first words.
enum NetPbufFatal : uint32_t {
  NET_PBUF_FATAL_NO_PAYLOAD = 0x6E700001,  // (this, 0)
  NET_PBUF_FATAL_SHORT_BUFFER = 0x6E700002,  // net_PbufToBuffer copied short (copied, wanted)
  NET_PBUF_FATAL_CHAIN_READ = 0x6E700003,    // net_PbufChainRead past the chain (offset + count, total)
  NET_PBUF_FATAL_CHAIN_FREE = 0x6E700004,    // a read pbuf was not freed by exactly one release (freed, 0)
};

// Stops the radio when the chain's lengths do not add up (info words: the
// pbuf's total length, its own length plus the next one's total length) or
// the head has no payload.
void net_PbufCheck(const NetPbuf* p);

uint16_t net_PbufCopyOut(const NetPbuf* p, void* dst, uint16_t length);
NetPbuf* net_PbufCopy(const NetPbuf* p);  // a single pbuf with the chain's bytes; null when out of memory
// A new pbuf with the stream's unread bytes; the stream is unchanged.
NetPbuf* net_PbufFromStream(ByteStream* stream);
// As above, then the stream is freed; null for no stream.
NetPbuf* net_PbufFromStreamTake(ByteStream* stream);
// A new reader stream over a heap copy of the chain (the stream owns it).
ByteStream* net_PbufToStream(const NetPbuf* p);
ByteStream* net_PbufToStreamFree(NetPbuf* p);
// A sys_Malloc block with the chain's bytes; *length gets the total.
uint8_t* net_PbufToBuffer(const NetPbuf* p, uint16_t* length);

// The stack handed a chain to the radio's code (a receive call-back), or the
// radio's code handed one to the stack (input): the live count follows.
void net_PbufAdopt(const NetPbuf* p);
void net_PbufHandOver(const NetPbuf* p);
uint32_t net_PbufLiveCount();
