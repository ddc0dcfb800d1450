// The over-the-air event log of the booted radio as the tests read it: the
// log started at a level on FS_CLIENT, its file read back line by line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/task.h"
#include "otap/otap_log.h"
#include "storage/flash_fs.h"
#include "tests/core/boot_fixture.h"

namespace otap_test {

// The raw bytes of the log file (empty when it does not exist).
inline std::vector<uint8_t> LogBytes(const char* path = "ru/l/system") {
  FsFile* f = nullptr;
  if (fs_Open(&f, path) != FS_OK) return {};
  std::vector<uint8_t> b(fs_GetSize(f));
  if (!b.empty()) {
    EXPECT_EQ(fs_Read(f, 0, static_cast<uint32_t>(b.size()), b.data()), FS_OK);
  }
  fs_Close(&f);
  return b;
}

// The texts of the log's lines; a malformed line fails the test.
inline std::vector<std::string> LogTexts(const char* path = "ru/l/system") {
  const std::vector<uint8_t> b = LogBytes(path);
  EXPECT_EQ(b.size() % OTAP_LOG_LINE_SIZE, 0u);
  std::vector<std::string> out;
  for (size_t at = 0; at + OTAP_LOG_LINE_SIZE <= b.size(); at += OTAP_LOG_LINE_SIZE) {
    EXPECT_EQ(b[at + OTAP_LOG_LINE_SIZE - 1], '\n');
    out.emplace_back(reinterpret_cast<const char*>(&b[at]));
  }
  return out;
}

// Stores level and starts the log, on FS_CLIENT.
inline void StartLog(uint32_t level) {
  RunOnTask(TASK_FS_CLIENT, [level] {
    otap_LogLevelSet(level);
    otap_LogStart();
  });
}

}  // namespace otap_test
