// The trunking quality-of-service log for tests: the structured logs
// started with the QoS log open, and the reasons of its records read back
// from its file.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/structured_log.h"
#include "storage/flash_fs.h"
#include "tests/core/boot_fixture.h"

// Test thread.
inline void QosLogStart() {
  log_SmlogTestReset();
  log_SmlogStart();
  ASSERT_EQ(tk::RunUntil([] { return log_SmlogStateOf(&LOG_SMLOG_P25_TRUNK_QOS)->active != 0; }, 10'000),
            KERN_RUN_CONDITION);
}

// The reasons of the quality records in the QoS log file, in order.
inline std::vector<uint8_t> QosReasons() {
  // Each record: the header, the u32 time and the 8-byte position, then
  // the reason.
  constexpr uint32_t kReasonAt = LOG_SMLOG_HEADER + 4 + 8;
  const uint32_t size = LOG_SMLOG_P25_TRUNK_QOS.record_size;
  std::vector<uint8_t> reasons;
  FsFile* f = nullptr;
  if (fs_Open(&f, LOG_SMLOG_P25_TRUNK_QOS.path) != 0) return reasons;
  std::vector<uint8_t> bytes(fs_GetSize(f));
  const bool read = fs_Read(f, 0, static_cast<uint32_t>(bytes.size()), bytes.data()) == 0;
  fs_Close(&f);
  if (!read) return reasons;
  for (size_t at = 0; at + size <= bytes.size() && bytes[at] != 0xFF; at += size) reasons.push_back(bytes[at + kReasonAt]);
  return reasons;
}
