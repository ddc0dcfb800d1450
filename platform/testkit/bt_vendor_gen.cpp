// Synthetic controller images; formats in bt_vendor_gen.h.
#include "platform/testkit/bt_vendor_gen.h"

namespace {

struct Lcg {
  uint32_t x;
  uint8_t Next() {
    x = x * 1103515245u + 12345u;
    return static_cast<uint8_t>(x >> 16);
  }
};

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One record: [type] opcode, length, u32 address, data.
void Record(std::vector<uint8_t>* out, bool typed, uint16_t opcode, uint8_t length, uint32_t* address, Lcg* lcg) {
  if (typed) out->push_back(0x01);
  out->push_back(static_cast<uint8_t>(opcode));
  out->push_back(static_cast<uint8_t>(opcode >> 8));
  out->push_back(length);
  Put32(out, *address);
  for (uint32_t i = 4; i < length; i++) out->push_back(lcg->Next());
  *address += length - 4u;
}

}  // namespace

namespace tk {

std::vector<uint8_t> BtSynthPatchImage() {
  std::vector<uint8_t> out;
  Lcg lcg{0x5A17};
  uint32_t address = 0x00080000;
  for (int i = 0; i < 99; i++) Record(&out, false, 0xFC4C, i < 98 ? 174 : 158, &address, &lcg);
  uint32_t launch = 0x00080000;
  Record(&out, false, 0xFC4E, 4, &launch, &lcg);
  return out;
}

std::vector<uint8_t> BtSynthScriptImage() {
  std::vector<uint8_t> out;
  Lcg lcg{0xC0DE};
  uint32_t address = 0x00100000;
  for (int i = 0; i < 48; i++) Record(&out, true, 0xFF80, i < 47 ? 182 : 185, &address, &lcg);
  return out;
}

}  // namespace tk
