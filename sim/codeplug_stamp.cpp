#include "sim/codeplug_stamp.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/flash_regions.h"
#include "platform/board/nor_flash.h"
#include "storage/block_manager.h"

namespace {

constexpr uint32_t kRegion = 7;         // the block manager's flash region
constexpr uint32_t kUnits = 127;        // units per 64 KiB sector
constexpr uint32_t kUnitSize = 516;     // 4-byte header + 512 data bytes
constexpr uint32_t kPartitions = 4;     // the codeplug instances
constexpr uint8_t kSectorKind = 4;      // high nibble of header byte 0
constexpr uint8_t kSectorInUse = 0xE0;  // header byte 1
constexpr uint8_t kSectorDestDone = 0xF0;
constexpr uint8_t kUnitStateBits = 0x1F;  // of unit header byte 1
constexpr uint8_t kUnitWritten = 0x1C;
constexpr uint8_t kUnitInCommit = 0x18;
constexpr uint8_t kUnitCommitted = 0x10;
constexpr char kStampName[] = "/codeplug.stamp";

constexpr uint64_t kBasis = 0xCBF29CE484222325ull;
constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

// One step of the digest, a bijection of h for each word: any one word that
// differs gives a different digest.
uint64_t Mix(uint64_t h, uint64_t w) {
  h = (h ^ w) * kMul;
  return h ^ (h >> 29);
}

// The digest of n bytes, 8 at a time (n is a multiple of 8).
uint64_t MixBytes(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i += 8) {
    uint64_t w;
    memcpy(&w, p + i, sizeof w);
    h = Mix(h, w);
  }
  return h;
}
static_assert(LBM_BLOCK_SIZE % 8 == 0);

// Digest of partitions 0..3 in the NOR image at `path`; false when unknown.
bool Digest(const std::string& path, uint64_t* out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(NOR_FILE_SIZE)) {
    close(fd);
    return false;
  }
  void* map = mmap(nullptr, NOR_FILE_SIZE, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return false;
  const auto* nor = static_cast<const uint8_t*>(map);
  const FlashRegion& r = g_FlashRegions[kRegion];
  const uint32_t sector_size = 1u << r.block_shift;

  // Where each block of each partition is: its data offset in the image, or 0.
  std::vector<uint32_t> at[kPartitions];
  for (uint32_t p = 0; p < kPartitions; p++) at[p].assign(fs_LbmGetBlockCount(static_cast<uint8_t>(p)), 0);
  bool known = sector_size >= 4 + kUnits * kUnitSize;
  for (uint32_t s = 0; known && s < r.blocks; s++) {
    // Header word V: byte 0 is V bits 8..15, byte 1 bits 0..7 (the state).
    const uint8_t* sec = nor + r.base + s * sector_size;
    if ((sec[0] >> 4) != kSectorKind) continue;  // invalid: the scan ignores its units
    if (sec[1] == kSectorDestDone) {
      known = false;  // the scan would finish a reclaim
      break;
    }
    if (sec[1] != kSectorInUse) continue;  // formatted (no units) or invalid
    for (uint32_t u = 0; u < kUnits; u++) {
      const uint8_t* h = sec + 4 + u * kUnitSize;
      const uint8_t state = h[1] & kUnitStateBits;
      const uint32_t p = h[0] >> 4;
      const uint32_t block = (h[2] & 0x3Fu) << 8 | h[3];
      if (state != kUnitWritten && state != kUnitInCommit && state != kUnitCommitted) continue;
      if (p >= kPartitions || block >= at[p].size()) continue;
      if (state != kUnitCommitted || at[p][block] != 0) {
        known = false;  // the scan would roll a commit on or back, or settle a duplicate
        break;
      }
      at[p][block] = static_cast<uint32_t>(h + 4 - nor);
    }
  }
  uint64_t d = kBasis;
  constexpr uint64_t kNever = 0;    // a block never written
  constexpr uint64_t kWritten = 1;  // a block, its data follows
  for (uint32_t p = 0; known && p < kPartitions; p++) {
    for (uint32_t off : at[p]) d = off != 0 ? MixBytes(Mix(d, kWritten), nor + off, LBM_BLOCK_SIZE) : Mix(d, kNever);
  }
  munmap(map, NOR_FILE_SIZE);
  *out = d;
  return known;
}

// The digest line with this program's file identity; empty when unknown.
std::string StampText(const std::string& state_dir) {
  uint64_t d = 0;
  struct stat exe {};
  if (!Digest(state_dir + "/nor-flash.img", &d) || stat("/proc/self/exe", &exe) != 0) return "";
  char text[128];
  snprintf(text, sizeof text, "%016" PRIx64 " %lld %lld.%09ld\n", d, static_cast<long long>(exe.st_size),
           static_cast<long long>(exe.st_mtim.tv_sec), exe.st_mtim.tv_nsec);
  return text;
}

}  // namespace

bool sim_CodeplugStampMatches(const std::string& state_dir) {
  FILE* f = fopen((state_dir + kStampName).c_str(), "re");
  if (f == nullptr) return false;
  char line[128] = {};
  const bool read = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  if (!read) return false;
  const std::string now = StampText(state_dir);
  return !now.empty() && now == line;
}

void sim_CodeplugStampWrite(const std::string& state_dir) {
  const std::string path = state_dir + kStampName;
  const std::string text = StampText(state_dir);
  if (text.empty()) {
    unlink(path.c_str());
    return;
  }
  const std::string tmp = path + ".new";
  FILE* f = fopen(tmp.c_str(), "we");
  if (f == nullptr) return;
  const bool ok = fputs(text.c_str(), f) >= 0;
  if (fclose(f) != 0 || !ok || rename(tmp.c_str(), path.c_str()) != 0) unlink(tmp.c_str());
}
