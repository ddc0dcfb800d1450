// Fuzz target of over-the-air files as they lie in the file system: the
// input is written as a received file of the booted radio's volume, then its
// header is checked and its payload CRC run step by step to the end, and the
// same bytes are read as a transfer map file. A refused header, a short
// payload, a CRC mismatch or a damaged map is an answer, never a stop or a
// read past the file.
#include <string>

#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "otap/otap_files.h"
#include "otap/transfer_map.h"
#include "platform/testkit/testkit.h"
#include "storage/flash_fs.h"

namespace {

constexpr const char* kTarget = "otap_files";
constexpr const char* kFilePath = "ru/t/0000F00D.dat";
constexpr size_t kMaxFile = 4096;

struct FsDone {
  bool done;
  uint32_t status;
  FsFile* file;
};
void OnFileCreated(uint32_t status, FsFile* f, FsRequest*, void* arg) {
  auto* d = static_cast<FsDone*>(arg);
  d->done = true;
  d->status = status;
  d->file = f;
}
void OnFileWritten(uint32_t status, FsRequest*, void* arg) {
  auto* d = static_cast<FsDone*>(arg);
  d->done = true;
  d->status = status;
}

bool WaitFs(const FsDone& d) {
  return tk::RunUntil([&d] { return d.done; }, 60'000) == KERN_RUN_CONDITION && d.status == FS_OK;
}

void RunOtapFile(const uint8_t* data, size_t size) {
  if (size > kMaxFile) size = kMaxFile;
  FsRequest c{};
  FsDone dc{};
  c.path = kFilePath;
  c.create_done = OnFileCreated;
  c.arg = &dc;
  if (fs_RequestCreate(&c) != FS_OK || !WaitFs(dc)) {
    fz::Finding(kTarget, "write", "the file could not be created");
    return;
  }
  if (size != 0) {
    FsRequest w{};
    FsDone dw{};
    w.file = dc.file;
    w.length = static_cast<uint32_t>(size);
    w.data = data;
    w.done = OnFileWritten;
    w.arg = &dw;
    if (fs_RequestWrite(&w) != FS_OK || !WaitFs(dw)) {
      fz::Finding(kTarget, "write", "the file could not be written");
      fs_Close(&dc.file);
      return;
    }
  }
  fs_Seek(dc.file, 0);
  OtapCrcCheck check{};
  uint32_t steps = 0;
  while (otap_PayloadCrcStep(dc.file, &check)) {
    if (++steps > kMaxFile) {
      fz::Finding(kTarget, "payload", "the payload check does not end");
      break;
    }
  }
  if (check.phase == 2) {
    fz::Reach("otap: header accepted");
    fz::Reach(check.crc == check.expected ? "otap: payload good" : "otap: payload bad");
    if (check.end > size) fz::Finding(kTarget, "payload", "payload end " + std::to_string(check.end) + " past the file");
  } else {
    fz::Reach("otap: header refused");
  }
  // The same bytes as a transfer map file.
  fs_Seek(dc.file, 0);
  TransferDescriptor* d = otap_DescriptorRead(dc.file);
  if (d != nullptr) {
    fz::Reach("otap: map read");
    uint32_t next = 0;
    if (otap_DescriptorNextMissing(d, &next) && next >= otap_DescriptorBlocks(d)) {
      fz::Finding(kTarget, "map", "next missing block outside the map");
    }
    otap_HoleListFree(otap_MapHoles(otap_DescriptorMap(d), 30));
    otap_DescriptorFree(d);
  } else {
    fz::Reach("otap: map refused");
  }
  fs_Close(&dc.file);
}

}  // namespace

int kr_FuzzOtapFiles(const uint8_t* data, size_t size) {
  fz::RunOnCopy(kTarget, fz::kBootedBare, RunOtapFile, data, size);
  return 0;
}
