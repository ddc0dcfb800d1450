// Test support: the test console on port 0 (UART channel 0, serial block
// controller 2) of a booted machine. Attach gives the port to the console
// (owner 0), as the PERS task's test-mode port assignment does; the console
// then paces streamed replies against the port, which it does only while it
// holds one. Type feeds bytes as a terminal sends them; Take reads what the
// console wrote to the line.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/serial_port_manager.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/testkit.h"
#include "test_console/console_transport.h"

namespace console_port {

constexpr uint32_t kController = 2;  // UART channel 0

// Gives port 0 to the console (again, when it holds it already); the attach
// prompt is taken and dropped.
inline void Attach(bool instant_drain = true) {
  board_SerialSetInstant(instant_drain);
  if (io_PortGetOwner(0) == IO_PORT_OWNER_CONSOLE) io_PortPostEvent(0);
  io_PortPostAssign(0, IO_PORT_OWNER_CONSOLE, &cctm_PortOps);
  tk::RunFor(20);
  uint8_t sink[64];
  while (board_SerialTake(kController, sink, sizeof sink) != 0) {
  }
}

inline void Type(const std::string& bytes, uint64_t ms = 50) {
  board_SerialFeed(kController, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  tk::RunFor(ms);
}

inline std::string Take() {
  std::string out;
  uint8_t buf[256];
  size_t n = 0;
  while ((n = board_SerialTake(kController, buf, sizeof buf)) != 0) out.append(reinterpret_cast<char*>(buf), n);
  return out;
}

}  // namespace console_port
