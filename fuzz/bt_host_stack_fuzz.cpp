// Fuzz target of the Bluetooth host stack's two readers of outside bytes:
// byte 0 even, the rest is a bond store image as the store hook hands it
// back (flash); odd, the rest is one controller event (code, parameter
// length, parameters) as UartReceiveThread reads it. A store decodes to at
// most six distinct 48-bit addresses or is refused whole; an event is a
// Command Complete only when its parameters hold the opcode and status.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Bluetooth/host_stack/host_stack_codec.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"

int kr_FuzzBtHostStack(const uint8_t* data, size_t size) {
  if (size == 0 || size - 1 > 0xFFFF) return 0;
  const std::vector<uint8_t> body(data + 1, data + size);  // exactly as long as the input
  const auto n = static_cast<uint32_t>(body.size());
  if ((data[0] & 1) == 0) {
    BthsStoredBond bonds[BTHS_MAX_BONDS];
    uint32_t count = 99;
    if (!bths_StoreDecode(body.data(), n, bonds, &count)) {
      if (count != 0) fz::Finding("bt_host_stack", "store", "a refused image left bonds");
      fz::Reach("bths: store refused");
      return 0;
    }
    std::set<uint64_t> distinct;
    for (uint32_t i = 0; i < count && i < BTHS_MAX_BONDS; i++) {
      distinct.insert(bonds[i].address);
      if (bonds[i].address >> 48 != 0 || bonds[i].id == 0 || strnlen(bonds[i].name, sizeof bonds[i].name) > 32) {
        fz::Finding("bt_host_stack", "store", "bond " + std::to_string(i) + " out of its ranges");
      }
    }
    if (count > BTHS_MAX_BONDS || distinct.size() != count) {
      fz::Finding("bt_host_stack", "store", std::to_string(count) + " bonds");
    }
    // What decodes encodes again to the same bytes.
    uint8_t again[BTHS_STORE_IMAGE_MAX];
    if (count <= BTHS_MAX_BONDS) {
      const uint32_t m = bths_StoreEncode(bonds, count, again);
      if (m != n || memcmp(again, body.data(), n) != 0) fz::Finding("bt_host_stack", "store", "not the same again");
    }
    fz::Reach(count == 0 ? "bths: store empty" : "bths: store accepted");
    return 0;
  }
  uint16_t opcode = 0;
  uint8_t status = 0;
  if (!bths_EventCommandComplete(body.data(), n, &opcode, &status)) {
    fz::Reach("bths: event refused");
    return 0;
  }
  if (n < 6 || body[0] != 0x0E || body[1] < 4 || n < 2u + body[1]) {
    fz::Finding("bt_host_stack", "event", "a short or foreign event taken as Command Complete");
  }
  fz::Reach("bths: command complete");
  return 0;
}
