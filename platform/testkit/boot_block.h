// Test kit: builds a boot information block and writes it into flash
// region 1 through the NOR model (tests only: the factory image holds none).
//
// Layout, big-endian: the 12-byte header (three magic words), the first
// named record, the u32 region word, the variant record, then groups (a count
// byte padded to 4 and that many 28-byte item records: type, 3 bytes, 16-byte
// item, u32 id, flag byte, 3 bytes), by default a last group ending the walk
// (one record of type 0). A named record is its type byte, the
// name, NUL, padded to a multiple of 4.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tk {

constexpr uint32_t kBootBlockAddress = 0x2000;  // region 1 of the flash region table
constexpr uint32_t kBootBlockRegionSize = 0x2000;

struct BootItem {
  std::array<uint8_t, 16> item{};
  uint32_t id = 0;
  uint8_t type = 16;
  uint8_t flag = 1;
};

struct BootBlock {
  std::array<uint32_t, 3> magic{0x2A2F6942, 0x6262456C, 0x2F2A5343};
  uint8_t first_type = 'T';
  std::string first_name = "boot";
  uint32_t region_word = 1;
  uint8_t variant = 1;
  std::string variant_name = "board";
  std::vector<std::vector<BootItem>> groups;
  // A count written in place of a group's real size (-1: the size).
  std::vector<int> counts;
  // A last group holding one record of type 0, which ends the walk (the
  // block is followed by erased flash).
  bool end_record = true;
};

std::vector<uint8_t> BootBlockBytes(const BootBlock& b);
// Erases region 1 in the model (all 0xFF) and places bytes at its start.
void BootBlockWrite(const std::vector<uint8_t>& bytes);

}  // namespace tk
