#include "platform/testkit/boot_block.h"

#include "platform/board/nor_flash.h"

namespace tk {

namespace {

void Be32(std::vector<uint8_t>* out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}

void Named(std::vector<uint8_t>* out, uint8_t type, const std::string& name) {
  out->push_back(type);
  out->insert(out->end(), name.begin(), name.end());
  out->push_back(0);
  while (out->size() % 4 != 0) out->push_back(0);
}

}  // namespace

std::vector<uint8_t> BootBlockBytes(const BootBlock& b) {
  std::vector<uint8_t> out;
  for (uint32_t m : b.magic) Be32(&out, m);
  Named(&out, b.first_type, b.first_name);
  Be32(&out, b.region_word);
  Named(&out, b.variant, b.variant_name);
  for (size_t g = 0; g < b.groups.size(); ++g) {
    const int count = g < b.counts.size() && b.counts[g] >= 0 ? b.counts[g] : static_cast<int>(b.groups[g].size());
    out.insert(out.end(), {static_cast<uint8_t>(count), 0, 0, 0});
    for (const BootItem& it : b.groups[g]) {
      out.insert(out.end(), {it.type, 0, 0, 0});
      out.insert(out.end(), it.item.begin(), it.item.end());
      Be32(&out, it.id);
      out.insert(out.end(), {it.flag, 0, 0, 0});
    }
  }
  if (b.end_record) out.insert(out.end(), {1, 0, 0, 0, 0, 0, 0, 0});
  return out;
}

void BootBlockWrite(const std::vector<uint8_t>& bytes) {
  const std::vector<uint8_t> erased(kBootBlockRegionSize, 0xFF);
  board_NorPoke(kBootBlockAddress, erased.data(), kBootBlockRegionSize);
  board_NorPoke(kBootBlockAddress, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace tk
