// The records of the IP socket layer's client interface: a 12-entry client
// table, socket requests posted to the CP task, reports through each client's
// call-back table (called on the CP task, with records that live only for the
// call: a client copies what it keeps and posts it on). The socket devices
// come before the packet-data subsystem that defines the calls, so the calls
// are declared with the drivers' other upcalls (drivers/upcalls.h).
//
// Statuses (NetStatus): 0 done, 1 no socket could be created, 2 out of
// memory, 3 buffer error, 4 aborted or no connection, 5 reset, 6 closed,
// 7 not connected (or the local address is on no interface that is up),
// 8 illegal value, 9 illegal argument, 10 routing problem, 11 address in use,
// 12 interface error (or a datagram the air bearer did not deliver),
// 13 already connected, 15 time-out or anything else.
#pragma once

#include <cstdint>

constexpr uint8_t NET_CLIENTS = 12;
constexpr uint8_t NET_CLIENT_NONE = 12;
constexpr uint8_t NET_SOCKETS = 12;
constexpr uint8_t NET_SOCKET_NONE = 12;

// Socket types of a create request.
enum NetSocketType : uint32_t {
  NET_SOCKET_TCP = 0,
  NET_SOCKET_UDP_LITE = 1,   // acts as 3: the stack has no UDP-Lite
  NET_SOCKET_UDP_NO_CHECKSUM = 2,
  NET_SOCKET_UDP = 3,
  NET_SOCKET_FREE = 4,
};

// A packet buffer chain is the IP stack's pbuf; the drivers see it only
// through the packet buffer calls, never its fields.
struct pbuf;
using NetPbuf = struct pbuf;

struct NetCreatedEvent { uint8_t socket; uint8_t tag; uint32_t status; };  // socket 12: none created
struct NetBoundEvent { uint8_t socket; uint16_t port; uint32_t status; };  // port: what the socket holds
struct NetStatusEvent { uint8_t socket; uint32_t status; };
// pbuf null: the TCP peer closed. The client owns the pbuf and frees it.
struct NetDatagramEvent { uint8_t socket; NetPbuf* pbuf; uint32_t address; uint16_t port; };
struct NetConfirmEvent { uint8_t unset; uint8_t socket; uint32_t status; };

// The client's call-backs, by slot. Required: 0, 1, 2, 3, 4, 6, 7, 8, 9,
// 10, 11 when the layer has to report through them (an empty one then stops
// the radio); 5 is optional.
struct NetClientCallbacks {
  void (*onCreated)(const NetCreatedEvent*);                        // 0
  void (*onBound)(const NetBoundEvent*);                            // 1
  void (*onConnectResult)(const NetStatusEvent*);                   // 2
  void (*onSent)(const NetStatusEvent*);                            // 3
  void (*onSentTo)(const NetStatusEvent*);                          // 4
  void (*onDatagramConfirm)(const NetConfirmEvent*);                // 5
  void (*onWritten)(uint8_t socket, uint16_t length, uint32_t status);  // 6
  void (*onConnected)(uint8_t socket);                              // 7
  void (*onAccepted)(uint8_t listening, uint8_t socket);            // 8
  void (*onAcknowledged)(uint8_t socket, uint16_t length);          // 9
  void (*onReceived)(const NetDatagramEvent*);                      // 10
  void (*onError)(const NetStatusEvent*);                           // 11
};
// The completion of a close with notice: socket, status 0.
using NetCloseDoneFn = void (*)(const NetStatusEvent*);

struct NetCreateRequest { uint8_t client; uint8_t tag; uint32_t type; };  // NetSocketType 0..3
// Bind and connect: address 0 any, port 0 the stack chooses.
struct NetAddrRequest { uint8_t socket; uint32_t address; uint16_t port; };
// The pbuf passes to the socket layer, which frees it after sending.
struct NetSendRequest { uint8_t socket; NetPbuf* pbuf; };
struct NetSendToRequest { uint8_t socket; NetPbuf* pbuf; uint32_t address; uint16_t port; };
struct NetWriteRequest { uint8_t socket; const uint8_t* data; uint16_t length; };
struct NetRecvedRequest { uint8_t socket; uint16_t length; };
struct NetConfirmRequest { uint16_t port; uint32_t status; };  // status 0 delivered, 12 not
