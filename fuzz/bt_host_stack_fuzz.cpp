// Fuzz target of the Bluetooth host stack's two readers of outside bytes:
// byte 0 even, the rest is a bond store image as the store hook hands it
// back (flash); odd, the rest is one controller event (code, parameter
// length, parameters) as UartReceiveThread reads it. A store decodes to at
// most six distinct 48-bit addresses or is refused whole; an event is a
// Command Complete only when its parameters hold the opcode and status.
#include <set>
#include <string>
#include <vector>

#include "Bluetooth/host_stack/host_stack_test.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"

int kr_FuzzBtHostStack(const uint8_t* data, size_t size) {
  if (size == 0 || size - 1 > 0xFFFF) return 0;
  const std::vector<uint8_t> body(data + 1, data + size);  // exactly as long as the input
  const auto n = static_cast<uint32_t>(body.size());
  if ((data[0] & 1) == 0) {
    std::vector<uint64_t> bonds;
    if (!bths_TestDecodeStore(body.data(), n, &bonds)) {
      if (!bonds.empty()) fz::Finding("bt_host_stack", "store", "a refused image left bonds");
      fz::Reach("bths: store refused");
      return 0;
    }
    const std::set<uint64_t> distinct(bonds.begin(), bonds.end());
    if (bonds.size() > BTHS_MAX_BONDS || distinct.size() != bonds.size()) {
      fz::Finding("bt_host_stack", "store", std::to_string(bonds.size()) + " bonds");
    }
    for (const uint64_t a : bonds) {
      if (a >> 48 != 0) fz::Finding("bt_host_stack", "store", "address wider than 48 bits");
    }
    fz::Reach(bonds.empty() ? "bths: store empty" : "bths: store accepted");
    return 0;
  }
  uint16_t opcode = 0;
  uint8_t status = 0;
  if (!bths_TestParseEvent(body.data(), n, &opcode, &status)) {
    fz::Reach("bths: event refused");
    return 0;
  }
  if (n < 6 || body[0] != 0x0E || body[1] < 4 || n < 2u + body[1]) {
    fz::Finding("bt_host_stack", "event", "a short or foreign event taken as Command Complete");
  }
  fz::Reach("bths: command complete");
  return 0;
}
