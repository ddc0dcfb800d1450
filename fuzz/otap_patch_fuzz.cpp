// Fuzz target of the update appliers: the input is the payload of a
// software file (a method record, then plain bytes, a zlib stream or a
// BZDIFF40 patch), written under a valid file header as a received file of
// the booted radio's volume and applied to the end, with every target cut to
// 4 KiB. A refused start, any status and a long patch are answers; a stop, a
// read past a buffer, or a change of the flash outside the second copy's
// first 4 KiB is a finding. The flash is compared around every copy: the
// program-flash copies whole, the serial slots of target 0 whole, and the
// first 64 KiB of both copies of target 1.
#include <cstring>
#include <string>
#include <vector>

#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "otap/otap_files.h"
#include "otap/update_appliers.h"
#include "otap/update_targets.h"
#include "platform/board/nor_flash.h"
#include "platform/board/spi_flash.h"
#include "platform/testkit/testkit.h"
#include "storage/flash_fs.h"

namespace {

constexpr const char* kTarget = "otap_patch";
constexpr const char* kPath = "ru/t/0000BEEF.dat";
constexpr size_t kMaxPayload = 8192;
constexpr uint32_t kLimit = 4096;

struct Area {
  bool nor;
  uint32_t at;
  uint32_t size;
  uint32_t writable;  // bytes at the start that the second copy may change
};
// Program flash regions 8 and 9; serial slots 1 and 2; target 1's copies.
const Area kAreas[] = {{true, 0x360000, 0x50000, 0},   {true, 0x3B0000, 0x50000, kLimit},
                       {false, 0x080000, 0x80000, 0},  {false, 0x100000, 0x80000, kLimit},
                       {false, 0x580000, 0x10000, 0},  {false, 0xAC0000, 0x10000, kLimit}};

std::vector<uint8_t> Peek(const Area& a) {
  std::vector<uint8_t> b(a.size);
  if (a.nor) {
    board_NorPeek(a.at, b.data(), a.size);
  } else {
    board_SpiFlashPeek(a.at, b.data(), a.size);
  }
  return b;
}

bool g_done;
void OnApplied(bool) { g_done = true; }

void RunPatch(const uint8_t* data, size_t size) {
  if (size > kMaxPayload) size = kMaxPayload;
  OtapFileHeader* h = otap_NewFileHeader();
  h->sufi = 0xBEEF;
  h->type = 0;
  h->payload_length = static_cast<uint32_t>(size);
  std::vector<uint8_t> file(otap_FileHeaderLength(h));
  otap_WriteFileHeader(h, file.data());
  otap_FreeFileHeader(h);
  file.insert(file.end(), data, data + size);
  FsFile* written = fz::WriteVolumeFile(kPath, file.data(), file.size());
  if (written == nullptr) {
    fz::Finding(kTarget, "write", "the received file could not be written");
    return;
  }
  fs_Close(&written);
  otap_TargetTestLimit(kLimit);
  std::vector<std::vector<uint8_t>> before;
  for (const Area& a : kAreas) before.push_back(Peek(a));

  static bool started;
  static bool ran;
  started = false;
  ran = false;
  g_done = false;
  sys_PostCallNoArgs(TASK_FS_CLIENT, [](void*) {
    started = otap_ApplyStart(kPath, OnApplied);
    ran = true;
  });
  if (tk::RunUntil([] { return ran; }, 2'000) != KERN_RUN_CONDITION) {
    fz::Finding(kTarget, "start", "the start did not run");
    return;
  }
  if (!started) {
    fz::Reach("patch: start refused");
  } else {
    (void)tk::RunUntil([] { return g_done; }, 600'000);
    for (uint32_t p = 0; p < 3; p++) {
      if ((otap_PatchView().phases_seen & (1u << p)) != 0) fz::Reach("patch: phase " + std::to_string(p));
    }
    if (g_done) fz::Reach("patch: status " + std::to_string(otap_PatchView().last_status));
  }
  for (size_t i = 0; i < std::size(kAreas); i++) {
    const Area& a = kAreas[i];
    const std::vector<uint8_t> now = Peek(a);
    if (std::memcmp(now.data() + a.writable, before[i].data() + a.writable, a.size - a.writable) != 0) {
      fz::Finding(kTarget, "flash", "a write outside the second copy near " + std::to_string(a.at));
    }
  }
}

}  // namespace

int kr_FuzzOtapPatch(const uint8_t* data, size_t size) {
  fz::RunOnCopy(kTarget, fz::kBootedBare, RunPatch, data, size);
  return 0;
}
