// Writes whole files of the booted radio's volume through the FILESYSTEM
// task, for the over-the-air file tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/testkit/testkit.h"
#include "storage/flash_fs.h"

namespace otap_test {

struct Done {
  uint32_t calls;
  uint32_t status;
  FsFile* file;
};
inline void OnCreate(uint32_t status, FsFile* f, FsRequest*, void* arg) {
  auto* d = static_cast<Done*>(arg);
  d->calls++;
  d->status = status;
  d->file = f;
}
inline void OnDone(uint32_t status, FsRequest*, void* arg) {
  auto* d = static_cast<Done*>(arg);
  d->calls++;
  d->status = status;
}

// Replaces the file at path with data, through the FILESYSTEM task.
inline void WriteFile(const char* path, const std::vector<uint8_t>& data) {
  if (fs_Exists(path)) {
    FsRequest r{};
    Done d{};
    r.path = path;
    r.done = OnDone;
    r.arg = &d;
    ASSERT_EQ(fs_RequestDelete(&r), FS_OK);
    ASSERT_EQ(tk::RunUntil([&d] { return d.calls != 0; }, 600'000), KERN_RUN_CONDITION);
  }
  FsRequest c{};
  Done dc{};
  c.path = path;
  c.create_done = OnCreate;
  c.arg = &dc;
  ASSERT_EQ(fs_RequestCreate(&c), FS_OK);
  ASSERT_EQ(tk::RunUntil([&dc] { return dc.calls != 0; }, 600'000), KERN_RUN_CONDITION);
  ASSERT_EQ(dc.status, FS_OK);
  if (!data.empty()) {
    FsRequest w{};
    Done dw{};
    w.file = dc.file;
    w.offset = 0;
    w.length = static_cast<uint32_t>(data.size());
    w.data = data.data();
    w.done = OnDone;
    w.arg = &dw;
    ASSERT_EQ(fs_RequestWrite(&w), FS_OK);
    ASSERT_EQ(tk::RunUntil([&dw] { return dw.calls != 0; }, 600'000), KERN_RUN_CONDITION);
    ASSERT_EQ(dw.status, FS_OK);
  }
  fs_Close(&dc.file);
}

}  // namespace otap_test
