// Boot information block reader.
//
// The block is written into flash region 0 when a unit is manufactured and
// looked for at offset 256, then 4096. Layout (big-endian unless said):
//   OFFSET SIZE FIELD
//   0      4    magic 0x2A2F6942
//   4      4    magic 0x6262456C
//   8      3    0x2F 0x2A 0x54 (byte 11 may be anything)
//   10     32   platform name, zero-terminated within these bytes; its first
//               character is the checked byte 10, so names begin with 'T'
// The item record starts at b = (block + 18 + name length) rounded down to 4:
//   b+0    2    L: the item area is n = 2 x L - 2 bytes (16-bit arithmetic)
//   b+12   4    unit number, halves swapped          (present when n >= 14)
//   b+24   8    not used here                        (n >= 30)
//   b+32   6    6-byte value                         (n >= 36)
//   b+38   8    serial-number text, up to 8 chars    (n >= 44)
// Example: name "T1" at block 256 gives b = (256 + 18 + 2) & ~3 = 276.
#include "storage/boot_info.h"

#include <cstdint>

#include "core/flash_regions.h"
#include "core/identity.h"

namespace {

constexpr uint32_t kRegion = 0;
constexpr uint32_t kPlaces[] = {256, 4096};
constexpr uint8_t kMagic[11] = {0x2A, 0x2F, 0x69, 0x42, 0x62, 0x62, 0x45, 0x6C, 0x2F, 0x2A, 0x54};
constexpr uint32_t kNameBytes = 32;

// Region bytes [offset, offset + length), split at region block ends.
bool Read(uint32_t offset, uint32_t length, uint8_t* out) {
  const uint32_t shift = sys_FlashRegionBlockShift(kRegion);
  const uint32_t size = 1u << shift;
  while (length != 0) {
    const uint32_t in_block = offset & (size - 1);
    uint32_t n = size - in_block;
    if (n > length) n = length;
    if (sys_FlashRead(kRegion, offset >> shift, in_block, n, out) == 0) return false;
    offset += n;
    out += n;
    length -= n;
  }
  return true;
}

bool HeaderAt(uint32_t offset) {
  uint8_t h[12];
  if (!Read(offset, sizeof h, h)) return false;
  for (uint32_t i = 0; i < sizeof kMagic; i++) {
    if (h[i] != kMagic[i]) return false;
  }
  return true;
}

}  // namespace

void nv_ReadBootInfo() {
  uint32_t at = 0;
  bool found = false;
  for (uint32_t place : kPlaces) {
    if (HeaderAt(place)) {
      at = place;
      found = true;
      break;
    }
  }
  if (!found) return;
  char name[kNameBytes + 1];
  if (!Read(at + 10, kNameBytes, reinterpret_cast<uint8_t*>(name))) return;
  uint32_t len = 0;
  while (len < kNameBytes && name[len] != '\0') len++;
  if (len == kNameBytes) return;
  sys_PlatformNameSet(name);

  const uint32_t b = (at + 18 + len) & ~3u;
  uint8_t l[2];
  if (!Read(b, 2, l)) return;
  const uint16_t n = static_cast<uint16_t>(2 * (l[0] << 8 | l[1]) - 2);
  if (n < 14) return;
  uint8_t w[4];
  if (!Read(b + 12, 4, w)) return;
  sys_BootInfoNumberSet(static_cast<uint32_t>(w[2]) << 24 | static_cast<uint32_t>(w[3]) << 16 |
                        static_cast<uint32_t>(w[0]) << 8 | w[1]);
  if (n < 30) return;
  if (n < 36) return;
  uint8_t value[6];
  if (!Read(b + 32, 6, value)) return;
  sys_BtAddressSet(value);
  if (n < 44) return;
  char serial[9];
  if (!Read(b + 38, 8, reinterpret_cast<uint8_t*>(serial))) return;
  serial[8] = '\0';
  sys_SerialNumberSet(serial);
}
