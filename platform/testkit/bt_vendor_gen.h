// Generator of the synthetic controller images the firmware keeps in
// Bluetooth/port/bt_vendor_images.* (not vendor data: stand-ins with the
// record formats of the real ones).
//
// Patch image (17,514 bytes, 100 records of u16 opcode little-endian, u8
// parameter length, parameters): records 0..97 are 0xFC4C with 174 bytes
// (u32 address little-endian, 170 data bytes), record 98 is 0xFC4C with 158
// bytes, record 99 is 0xFC4E with the 4-byte launch address.
// Script image (8,931 bytes, 48 records of u8 type 1, u16 opcode, u8 length,
// parameters): 47 records 0xFF80 with 182 bytes and a last one with 185,
// each a u32 address and data.
// Addresses count up from 0x00080000 (patch) and 0x00100000 (script) by the
// data placed; the data bytes come from a linear congruential sequence
// (x = x * 1103515245 + 12345, byte = x >> 16), seeded 0x5A17 (patch) and
// 0xC0DE (script).
#pragma once

#include <cstdint>
#include <vector>

namespace tk {

std::vector<uint8_t> BtSynthPatchImage();
std::vector<uint8_t> BtSynthScriptImage();

}  // namespace tk
