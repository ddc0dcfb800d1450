// Socket devices: logical serial ports 5..9 as IoDevices over IP sockets, a
// TCP server taking one connection at a time or a UDP endpoint answering the
// sender of the last datagram. Socket requests go to the socket layer
// (drivers/net_client.h); its reports are re-posted to the PERS task,
// where a registry finds the object and every state change happens.
//
// Device behaviour: reads only while a peer's data can be there (TCP states
// 3..5, UDP state 4), each TCP read opening the connection's receive window
// by what it took. A TCP write outside state 4 is dropped and reported as
// taken whole; in state 4 it is taken whole into the 1072-byte transmit ring
// (1071 usable) or not at all (0). A UDP write goes to the sender of the last
// datagram in a packet buffer handed to the socket layer, and gives 0 when
// there is no peer yet or no buffer. A notification threshold of 0 is logged
// and calls back at once; "all sent" (0xFFFF) holds when the transmit space
// is back at 1071.
//
// Error reports of the socket layer (a creation or bind status, a send-to
// status on TCP, a written (slot 6) or error status the kind does not
// expect, a UDP acknowledged count of 0, a data report with sender address
// 0) are logged, close
// the object's sockets and leave the port out of service in state 6 (no
// reads, received data dropped) until its owner closes it.
//
// Ownership: the device belongs to its opener until io_DevClose; the object
// is released in the PERS task once it is closed and the socket layer has
// reported every socket of it closed. The last object released takes the
// registry and the network client with it; the next open makes them again.
// A data report's packet buffer becomes the object's (or is released).
#pragma once

#include <cstdint>

#include "drivers/dev_object.h"

constexpr uint8_t IO_SOCKET_KIND_TCP = 0;
constexpr uint8_t IO_SOCKET_KIND_UDP = 3;
constexpr uint16_t IO_SOCKET_TX_RING = 1072;  // one byte kept free: 1071 usable
constexpr uint16_t IO_SOCKET_TX_USABLE = IO_SOCKET_TX_RING - 1;

// Object states.
enum : uint32_t {
  IO_SOCKET_NEW = 0,
  IO_SOCKET_CREATING = 1,
  IO_SOCKET_BINDING = 2,
  IO_SOCKET_LISTENING = 3,    // TCP
  IO_SOCKET_OPEN = 4,         // TCP: connected
  IO_SOCKET_CLOSING_CONN = 5, // TCP: the connection is being closed
  IO_SOCKET_CLOSING = 6,      // closed by the owner, or out of service after an error report
};

// Fatal stops (sys_Fatal info1, info2): reports that the object's own
// requests rule out, and caller errors.
enum : uint32_t {
  IO_SOCKET_FATAL_REGISTRY = 0x5C01,   // the registry made a second time (0)
  IO_SOCKET_FATAL_SECOND = 0x5C02,     // a second object for a port (port)
  IO_SOCKET_FATAL_NO_OBJECT = 0x5C03,  // "created" for a port without an object (port)
  IO_SOCKET_FATAL_LISTENING = 0x5C04,  // an accept naming a listening id not the object's own (id)
  IO_SOCKET_FATAL_BOUND = 0x5C05,      // "bound" to a UDP object outside states 2 and 6 (state)
  IO_SOCKET_FATAL_ACCEPTED = 0x5C06,   // "accepted" to a UDP object or a TCP object in states 0..2 (state)
  IO_SOCKET_FATAL_CLOSED = 0x5C07,     // "closed" in a state or for an id that rules it out (state, id << 8)
  IO_SOCKET_FATAL_OFFSET = 0x5C08,     // rx offset beyond the received chain (offset)
  IO_SOCKET_FATAL_ZERO_READ = 0x5C09,  // a read asking for 0 bytes (0)
};

// Log line codes.
enum : uint32_t {
  IO_SOCKET_LOG_ZERO_MIN = 1901,      // notification with a zero count or space (slot, 0): fires at once
  IO_SOCKET_LOG_UNKNOWN_DATA = 1902,  // data for a socket no object has, buffer released (socket, length)
  IO_SOCKET_LOG_ERROR_REPORT = 1903,  // an error report: sockets closed, port out of service (what, code)
};

// What IO_SOCKET_LOG_ERROR_REPORT names (aux1); aux2 is the error or code.
enum : uint32_t {
  IO_SOCKET_ERR_CREATED = 0,
  IO_SOCKET_ERR_BOUND = 1,
  IO_SOCKET_ERR_SEND_DONE = 4,
  IO_SOCKET_ERR_EVENT = 6,
  IO_SOCKET_ERR_ACCEPTED = 8,
  IO_SOCKET_ERR_SENT = 9,     // a UDP sent count of 0
  IO_SOCKET_ERR_DATA = 10,    // a sender address of 0
  IO_SOCKET_ERR_ERROR = 11,
};

// Called once from the PERS task's start: makes the registry and registers
// the network client.
void io_SocketRegistryStart();

// Makes the object for a port (5..9) and returns 0 with its device. Kinds 0
// (TCP) and 1, 3 (UDP); any other kind makes nothing and returns 1. index is
// port - 5 and not used.
uint32_t io_OpenSocketDevice(uint8_t index, IoDevice** out, uint8_t port, uint8_t kind, uint32_t address,
                             uint16_t port_number);
