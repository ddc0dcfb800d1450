// The records of the IP socket layer's client interface, as the socket
// devices use it: a 12-entry client table, socket requests posted to the CP
// task, reports through each client's call-back table (called in the CP
// task), and packet buffer chains. The socket devices come before the
// packet-data subsystem that defines the calls, so the calls are declared
// with the drivers' other upcalls (drivers/upcalls.h).
#pragma once

#include <cstdint>

constexpr uint8_t NET_CLIENTS = 12;
constexpr uint8_t NET_CLIENT_NONE = 12;
constexpr uint8_t NET_SOCKET_NONE = 12;

// A packet buffer chain: one buffer's bytes plus the rest of the chain. The
// holder of a chain frees it with net_PbufFree.
struct NetPbuf {
  NetPbuf* next;
  uint16_t len;      // bytes in this buffer
  uint16_t tot_len;  // bytes in this buffer and the rest of the chain
  uint8_t* payload;
};

struct NetCreatedReport { uint8_t socket; uint8_t tag; int32_t error; };
struct NetBoundReport { uint8_t socket; int32_t error; };
struct NetSendDoneReport { uint8_t socket; int32_t error; };
struct NetEventReport { uint8_t socket; uint16_t code; };
struct NetAcceptedReport { uint8_t listening; uint8_t socket; int32_t error; };
struct NetSentReport { uint8_t socket; uint16_t count; };
// buffer null: the TCP peer closed. The receiver owns the buffer.
struct NetDataReport { uint8_t socket; NetPbuf* buffer; uint32_t address; uint16_t port; };
struct NetErrorReport { uint8_t socket; uint16_t code; };
struct NetClosedReport { uint8_t socket; };

// Slots 0 created, 1 bound, 4 send done, 6 event, 8 accepted, 9 sent
// (bytes acknowledged), 10 data, 11 error; the others unused.
struct NetClientCallbacks {
  void (*created)(const NetCreatedReport*);     // 0
  void (*bound)(const NetBoundReport*);         // 1
  void (*unused2)(const void*);
  void (*unused3)(const void*);
  void (*send_done)(const NetSendDoneReport*);  // 4
  void (*unused5)(const void*);
  void (*event)(const NetEventReport*);         // 6
  void (*unused7)(const void*);
  void (*accepted)(const NetAcceptedReport*);   // 8
  void (*sent)(const NetSentReport*);           // 9
  void (*data)(const NetDataReport*);           // 10
  void (*error)(const NetErrorReport*);         // 11
};
using NetClosedFn = void (*)(const NetClosedReport*);

struct NetCreateRequest { uint8_t client; uint8_t tag; uint32_t type; };  // type 0 TCP, 1..3 UDP
struct NetBindRequest { uint8_t socket; uint32_t address; uint16_t port; };
struct NetRecvedRequest { uint8_t socket; uint16_t count; };
// The buffer passes to the socket layer, which frees it after sending.
struct NetSendToRequest { uint8_t socket; NetPbuf* buffer; uint32_t address; uint16_t port; };
