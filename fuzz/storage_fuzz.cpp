// Fuzz targets of what the radio finds in its own flash: a codeplug instance,
// the file system volume, the persistent store image and the block
// manager's sectors. Damaged flash is rejected the way a bad checksum is (the
// next instance, defaults, a format, the block manager's settled choice), so
// a stop at the next boot is a finding, except where the firmware documents
// the stop for corrupt local state: a codeplug read of a table or field the
// instance lacks.
//
// The partition targets write their input over the partition of a radio
// with its factory codeplug (a checksum, where the format has one, is made
// valid so the input reaches the parser), then restart the radio and let it
// boot and work with what it finds.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/flash_regions.h"
#include "cp/core/cp_task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_startup.h"
#include "platform/board/boot_loader.h"
#include "platform/board/nor_flash.h"
#include "storage/block_manager.h"
#include "storage/block_manager_test_hooks.h"
#include "storage/codeplug_db.h"
#include "storage/flash_fs.h"
#include "storage/nv_store.h"

namespace {

constexpr uint64_t kSettleMs = 3'000;  // after the boot: the mount clean-up, the first commits

// The codeplug header checksum: (u + 1) over every 16-bit unit but the first, modulo 65536.
void SealInstance(fz::Bytes* image) {
  uint16_t sum = 0;
  for (size_t i = 2; i + 1 < image->size(); i += 2) {
    sum = static_cast<uint16_t>(sum + ((*image)[i] << 8 | (*image)[i + 1]) + 1);
  }
  (*image)[0] = static_cast<uint8_t>(sum >> 8);
  (*image)[1] = static_cast<uint8_t>(sum);
}

// The persistent store checksum: 43 + the bytes from offset 4 through the end
// marker, walking the records as the loader does (a header never crosses a
// block; the bytes skipped at a block's end are not summed).
void SealNvImage(fz::Bytes* image) {
  const fz::Bytes& b = *image;
  uint32_t sum = 43;
  size_t at = 4;
  for (; at < NV_IMAGE_FIRST && at < b.size(); at++) sum += b[at];
  while (at + NV_RECORD_HEADER <= b.size()) {
    if (LBM_BLOCK_SIZE - at % LBM_BLOCK_SIZE < NV_RECORD_HEADER) {
      at += LBM_BLOCK_SIZE - at % LBM_BLOCK_SIZE;
      continue;
    }
    const uint32_t size = static_cast<uint32_t>(b[at + 4]) << 8 | b[at + 5];
    for (size_t i = 0; i < NV_RECORD_HEADER; i++) sum += b[at + i];
    if (b[at] == 0xFF && b[at + 1] == 0xFF && b[at + 2] == 0xFF && b[at + 3] == 0xFF && size == 0) break;
    at += NV_RECORD_HEADER;
    for (uint32_t i = 0; i < size && at < b.size(); i++, at++) sum += b[at];
  }
  (*image)[0] = static_cast<uint8_t>(sum >> 8);
  (*image)[1] = static_cast<uint8_t>(sum);
}

// Documented fail-stop reads of the codeplug reader (info1 of the stop).
bool DocumentedReaderStop(const tk::FatalStop& s) {
  return s.reason == HAL_RESET_FATAL && (s.info1 == DB_ERR_TABLE_RANGE || s.info1 == DB_ERR_TABLE_ABSENT ||
                                         s.info1 == DB_ERR_FIELD_RANGE || s.info1 == DB_ERR_FIELD_ABSENT);
}

using Allowed = bool (*)(const tk::FatalStop&);
bool NothingAllowed(const tk::FatalStop&) { return false; }

// Boots the radio on the flash as it is (cp_start: see fz::Boot) and lets it
// work; a stop that is not allowed is a finding. False when the run ended.
bool BootAndSettle(const char* target, const char* phase, Allowed allowed, uint16_t cp_start) {
  try {
    if (!fz::Boot(BOOTLDR_POWER_UP, true, cp_start)) {
      fz::Finding(target, phase, "the tasks were not released within 10 s");
      return false;
    }
    tk::RunFor(kSettleMs);
  } catch (const tk::FatalStop& stop) {
    if (!allowed(stop)) fz::StopFinding(target, phase, stop);
    return false;
  }
  fz::ReachStarted(cp_start);
  return true;
}

// A radio with its factory codeplug, booted and settled: where the partition
// targets' inputs start.
const fz::Start kSettled{"booted with the factory codeplug, settled", [] {
                           fz::PowerUpWithCodeplug();
                           (void)BootAndSettle("storage", "first boot", NothingAllowed, 0);
                         }};

// On the settled radio, edits the partition's contents (edit gets them as
// they are), writes the result, restarts the radio and boots it again as the
// simulator does; what that boot does with the image is the test. False when
// the run ended.
bool ReplacePartitionAndRestart(const char* target, uint8_t partition, const std::function<void(fz::Bytes*)>& edit,
                                Allowed allowed) {
  try {
    fz::Bytes image = fz::ReadPartition(partition);
    edit(&image);
    if (!fz::WritePartition(partition, image)) return false;
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding(target, "writing the image", stop);
    return false;
  }
  fz::Reset();
  return BootAndSettle(target, "boot on the image", allowed, CP_MSG_START_ALTERNATE);
}

// Lists the volume and reads every file (up to 8 KiB each) in a thread.
void ReadEveryFile(void*) {
  FsDirCursor cursor;
  if (fs_DirOpen(&cursor, "") != FS_OK) return;
  FsDirEntry entry;
  static uint8_t buf[512];
  for (uint32_t n = 0; n < 200 && fs_DirNext(&cursor, &entry); n++) {
    FsFile* file = nullptr;
    if (fs_Open(&file, entry.name) != FS_OK) continue;
    const uint32_t size = fs_GetSize(file);
    for (uint32_t at = 0; at < size && at < 8192; at += sizeof buf) {
      uint32_t got = 0;
      if (!fs_ReadChecked(file, at, sizeof buf, buf, &got)) break;
    }
    fs_Close(&file);
  }
  fs_DirClose(&cursor);
}

// Input: byte 0 picks the instance (0..3); the rest is written over the
// instance's partition from its first byte.
void RunCodeplugImage(const uint8_t* data, size_t size) {
  auto edit = [data, size](fz::Bytes* image) {
    for (size_t i = 1; i < size && i - 1 < image->size(); i++) (*image)[i - 1] = data[i];
    SealInstance(image);
  };
  (void)ReplacePartitionAndRestart("codeplug_image", data[0] % DB_INSTANCES, edit, DocumentedReaderStop);
}

// Input: the volume's leading bytes, written over partition 6 from block 0
// (the blocks after them stay as the radio left them); then every file is read.
void RunFsVolume(const uint8_t* data, size_t size) {
  auto edit = [data, size](fz::Bytes* image) {
    for (size_t i = 0; i < size && i < image->size(); i++) (*image)[i] = data[i];
  };
  if (!ReplacePartitionAndRestart("fs_volume", FS_PARTITION, edit, NothingAllowed)) return;
  try {
    if (!fz::InThread(ReadEveryFile, nullptr, 10'000)) fz::Finding("fs_volume", "reading files", "no end in 10 s");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("fs_volume", "reading files", stop);
  }
}

// Input: the store's image from its first byte, the rest of the partition
// erased (the checksum is made valid).
void RunNvImage(const uint8_t* data, size_t size) {
  auto edit = [data, size](fz::Bytes* image) {
    for (size_t i = 0; i < image->size(); i++) (*image)[i] = i < size ? data[i] : 0xFF;
    SealNvImage(image);
  };
  (void)ReplacePartitionAndRestart("nv_image", NV_PARTITION, edit, NothingAllowed);
}

// Marks which kinds of damage the block manager's start-up scan settled, from
// its choice log lines (kept place, obsoleted place).
void ReachScanChoices() {
  std::vector<uint32_t> kept;
  for (const HalLogRecord& r : tk::Logs()) {
    if (r.line != LBM_LOG_SCAN_CHOICE) continue;
    if (r.aux2 == LBM_SCAN_NO_PLACE) {
      fz::Reach("lbm: broken destination without source taken");
    } else if ((r.aux2 & LBM_SCAN_IN_DEST) != 0) {
      fz::Reach("lbm: destination copy obsoleted");
    } else {
      for (uint32_t k : kept) fz::Reach(k == r.aux1 ? "lbm: third copy obsoleted" : "lbm: second duplicated block");
      kept.push_back(r.aux1);
    }
  }
}

// Partitions the running radio leaves alone: the durability check's own.
constexpr uint8_t kSparePartitions[] = {5, 7};

// The block contents a durability commit writes: a pattern of the partition,
// block and round, never the erased or zeroed block.
void FillBlock(fz::Bytes* image, uint32_t block, uint8_t partition, uint8_t round) {
  for (uint32_t i = 0; i < LBM_BLOCK_SIZE; i++) {
    (*image)[block * LBM_BLOCK_SIZE + i] = static_cast<uint8_t>(partition * 29 + block * 7 + round * 13 + i + 1);
  }
}

// The durability rule on the flash the input left, once the radio has
// started on it: commits of the spare partitions (two of partition 5, one of
// partition 7) are reported done, the radio restarts, and every block a
// commit wrote reads what it wrote, every other block what it read before.
void CheckDurability() {
  fz::Bytes want[LBM_PARTITIONS];
  try {
    for (uint8_t round = 0; round < 2; round++) {
      for (uint8_t p : kSparePartitions) {
        if (round == 1 && p != 5) continue;
        want[p] = fz::ReadPartition(p);
        const uint32_t blocks = static_cast<uint32_t>(want[p].size() / LBM_BLOCK_SIZE);
        FillBlock(&want[p], 0, p, round);
        if (blocks > 2) FillBlock(&want[p], round == 0 ? 2 : 3, p, round);
        if (!fz::WritePartition(p, want[p])) {
          fz::Finding("lbm_sectors", "commits", "a commit of partition " + std::to_string(p) + " did not end");
          return;
        }
      }
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("lbm_sectors", "commits", stop);
    return;
  }
  fz::Reset();
  if (!BootAndSettle("lbm_sectors", "restart after the commits", NothingAllowed, PERS_CP_START_DECIDE)) return;
  for (uint8_t p : kSparePartitions) {
    const fz::Bytes got = fz::ReadPartition(p);
    for (size_t b = 0; b * LBM_BLOCK_SIZE < got.size() && b * LBM_BLOCK_SIZE < want[p].size(); b++) {
      if (memcmp(got.data() + b * LBM_BLOCK_SIZE, want[p].data() + b * LBM_BLOCK_SIZE, LBM_BLOCK_SIZE) != 0) {
        fz::Finding("lbm_sectors", "restart after the commits",
                    "partition " + std::to_string(p) + " block " + std::to_string(b) +
                        " does not read what its last commit left");
      }
    }
  }
  fz::Reach("lbm: commits read back after a restart");
}

// Input: patches of the block manager's flash region, each
//   sector (1 byte, modulo the region's sectors), offset (2 bytes, big-endian),
//   length (1 byte), then that many bytes,
// poked into the flash of a radio with its factory codeplug before it boots
// as the simulator does; then the durability check. Every stop is a finding.
void RunLbmSectors(const uint8_t* data, size_t size) {
  const uint32_t sectors = sys_FlashRegionBlocks(7);
  for (size_t at = 0; sectors != 0 && at + 4 <= size;) {
    const uint32_t sector = data[at] % sectors;
    const uint32_t offset = static_cast<uint32_t>(data[at + 1]) << 8 | data[at + 2];
    size_t n = data[at + 3];
    at += 4;
    if (n > size - at) n = size - at;
    const uint32_t base = sys_FlashAddressJoin(7, sector, 0);
    for (size_t i = 0; i < n; i++) {
      const uint32_t off = (offset + static_cast<uint32_t>(i)) & 0xFFFF;
      board_NorPoke(base + off, data + at + i, 1);
    }
    at += n;
  }
  try {
    // The start the field takes: the PERS task's own decision, which sends a
    // radio whose codeplug no longer opens to service mode.
    if (!fz::Boot(BOOTLDR_POWER_UP, true, PERS_CP_START_DECIDE)) {
      fz::Finding("lbm_sectors", "boot", "the tasks were not released");
      return;
    }
    tk::RunFor(kSettleMs);
    fz::ReachStarted(PERS_CP_START_DECIDE);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("lbm_sectors", "boot", stop);
    return;
  }
  ReachScanChoices();
  CheckDurability();
}

}  // namespace

int kr_FuzzCodeplugImage(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fz::RunOnCopy("codeplug_image", kSettled, RunCodeplugImage, data, size);
  return 0;
}

int kr_FuzzFsVolume(const uint8_t* data, size_t size) {
  fz::RunOnCopy("fs_volume", kSettled, RunFsVolume, data, size);
  return 0;
}

int kr_FuzzNvImage(const uint8_t* data, size_t size) {
  fz::RunOnCopy("nv_image", kSettled, RunNvImage, data, size);
  return 0;
}

int kr_FuzzLbmSectors(const uint8_t* data, size_t size) {
  fz::RunOnCopy("lbm_sectors", fz::kPoweredUpWithCodeplug, RunLbmSectors, data, size);
  return 0;
}
