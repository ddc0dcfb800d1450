// The socket layer: the radio's own thin layer over lwIP's raw API through
// which every service uses IP. lwIP is not thread safe, so the stack and this
// layer run on the CP task alone: a client registers a call-back table once,
// posts requests (copied into one deferred call to the CP task each), and
// hears every outcome and every stack event through its call-backs, on the
// CP task, with records that live for the call only.
//
// Tables: 12 clients (under a kernel mutex for registration) and 12 socket
// slots. A slot of type 0..3 without a pcb is a socket whose connection the
// stack ended; it stays allocated until closed.
//
// Statuses map lwIP's results by error name (drivers/net_client.h lists
// them); a result without a name in the table, ERR_TIMEOUT included, gives
// 15. Programming errors (layer not started, socket, client or type out of
// range, an empty required call-back, a pcb that is not the slot's own, a
// bind or connect result outside those named) stop the radio with the
// caller's address. Resource shortages are statuses.
//
// The client records and the posting calls used by the socket devices are
// declared in drivers/net_client.h and drivers/upcalls.h.
#pragma once

#include <cstdint>

#include "drivers/net_client.h"
#include "drivers/upcalls.h"

// One socket slot; the socket number is its position.
struct NetSocketSlot {
  void* pcb;       // the udp_pcb or tcp_pcb; none when the socket has no connection
  uint8_t client;  // owning client; 12 when free
  uint32_t type;   // NetSocketType; 4 free
};

// Fatal first words (the second: the value found).
enum NetSocketFatal : uint32_t {
  NET_FATAL_NOT_READY = 0x6E730001,
  NET_FATAL_SOCKET = 0x6E730002,         // socket number out of range
  NET_FATAL_CLIENT = 0x6E730003,         // client index out of range or not registered
  NET_FATAL_TYPE = 0x6E730004,           // slot type above 3 (or a request for another type)
  NET_FATAL_CALLBACK = 0x6E730005,       // an empty required call-back (slot number)
  NET_FATAL_PCB = 0x6E730006,            // a stack call-back with a pcb that is not the slot's
  NET_FATAL_RESULT = 0x6E730007,         // a bind or connect result outside those named
  NET_FATAL_TCP_RECV_ERROR = 0x6E730008,  // a TCP receive call-back with an error
  NET_FATAL_LISTEN_CLOSE = 0x6E730009,   // tcp_close of a listening pcb failed
  NET_FATAL_CLIENTS_FULL = 0x6E73000A,   // a 13th client
  NET_FATAL_MUTEX = 0x6E73000B,          // the registry mutex could not be taken
};

// Log line codes. A later start (net_Init again, as the loopback test does)
// drops every client and socket; their owners keep the numbers, so until the
// next boot a request naming one is logged and answered with status 4
// through the dropped owner's call-back (none for a receive window update).
// Such entries are handed out again only when no other is free.
enum NetSocketLogCode : uint32_t {
  NET_LOG_DROPPED_SOCKET = 131,  // (socket, its former client)
  NET_LOG_DROPPED_CLIENT = 132,  // a create for a dropped client (client, tag)
};

// lwIP's result as a client status.
uint32_t net_StatusOf(int result);

// Starts the layer: the registry and tables cleared, the forwarding switch
// set, the stack started (lwIP's own initialisation once per boot; a later
// call closes or aborts every pcb the layer holds, on the CP task, before the
// tables are cleared), the ready flag set. With timers: the 250 ms TCP timer
// and the 5000 ms ARP ageing timer (re)made; their expiries only post to the
// CP task.
void net_Init(bool timers, bool forwarding);
void net_TimersStop();
// The stack's own start, once per boot (for the packet buffer calls that
// may come before net_Init).
void net_StackEnsureStarted();

void net_SocketConnectPost(const NetAddrRequest* req);
// A send on a connected UDP socket; the pbuf passes to the layer.
void net_SocketSendPost(uint8_t socket, NetPbuf* p);
void net_DatagramConfirmPost(const NetConfirmRequest* req);

// "%u.%u.%u.%u", first octet from the most significant byte; the bounded
// formatter's result.
int net_Ip4ToText(uint32_t address, char* text, uint32_t size);

// The option flag of the IP stack the codeplug holds (0x1EC08). It switches
// nothing in the stack (ping answering and forwarding stay as their own
// calls set them); it is kept for a reader.
void net_SetStackOption(bool on);
bool net_StackOption();

// A view of the tables, for tests and diagnostics.
const NetSocketSlot* net_SocketSlot(uint8_t socket);
const NetClientCallbacks* net_Client(uint8_t client);
bool net_ForwardingOn();

// Test support: a fresh boot within one test process. Empties lwIP's pcb and
// interface lists, runs its initialisation again and forgets the layer's
// state (timers and mutex of the earlier heap included).
void net_StackTestReset();

// Test support: a request sink that takes every posted request in place of
// the layer (the socket device, route listener and RIP tests drive their
// clients through it). Declared for tests in packet_data/net/net_socket_double.h.
struct NetSocketDouble;
void net_SetSocketDouble(NetSocketDouble* d);  // null removes it
// With a sink installed: whether it lets a pbuf of that length be made.
bool net_SocketDoublePbufAvailable(uint16_t length);
