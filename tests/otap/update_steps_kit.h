// Shared by the flash step and update applier tests: a pace that makes each
// step of FS_CLIENT take virtual time (so the 10 s state-file saves happen),
// files of the booted volume read back, and the boot after a power cut.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/task.h"
#include "otap/otap_file_ops.h"
#include "storage/flash_fs.h"
#include "tests/core/boot_fixture.h"

namespace otap_test {

// While on, FS_CLIENT sleeps ms of virtual time between any two of its
// deferred calls (the pace re-posts itself behind each).
struct Pace {
  static bool& On() {
    static bool on = false;
    return on;
  }
  static uint32_t& Ms() {
    static uint32_t ms = 0;
    return ms;
  }
  static void Sleep(void*) {
    if (!On()) return;
    sys_TaskDelayMs(Ms());
    sys_PostCallNoArgs(TASK_FS_CLIENT, Sleep);
  }
  static void Start(uint32_t ms) {
    On() = true;
    Ms() = ms;
    sys_PostCallNoArgs(TASK_FS_CLIENT, Sleep);
  }
  static void Stop() { On() = false; }
};

inline std::optional<std::vector<uint8_t>> ReadVolumeFile(const char* path) {
  FsFile* f = nullptr;
  if (fs_Open(&f, path) != FS_OK) return std::nullopt;
  std::vector<uint8_t> b(fs_GetSize(f));
  if (!b.empty()) {
    EXPECT_EQ(fs_Read(f, 0, static_cast<uint32_t>(b.size()), b.data()), FS_OK);
  }
  fs_Close(&f);
  return b;
}

// Replaces path with b, blocking on FS_CLIENT.
inline void WriteVolumeFile(const std::string& path, const std::vector<uint8_t>& b) {
  RunOnTask(TASK_FS_CLIENT, [path, b] {
    (void)otap_FileDeleteSync(path.c_str());
    FsFile* f = nullptr;
    ASSERT_EQ(otap_FileOpenOrCreateSync(&f, path.c_str()), FS_OK);
    if (!b.empty()) {
      ASSERT_EQ(otap_FileWriteSync(f, b.data(), static_cast<uint32_t>(b.size())), FS_OK);
    }
    fs_Close(&f);
  });
}

inline uint32_t StoredWord(const char* path, uint32_t at = 0) {
  const auto b = ReadVolumeFile(path);
  if (!b || b->size() < at + 4) return 0;
  return static_cast<uint32_t>((*b)[at]) << 24 | static_cast<uint32_t>((*b)[at + 1]) << 16 |
         static_cast<uint32_t>((*b)[at + 2]) << 8 | (*b)[at + 3];
}

// A power cut: the machine restarts on the flash as it is and boots again.
inline void PowerCutAndBoot() {
  Pace::Stop();
  tk::MachineReset();
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
}

// Completions of one kind recorded for the tests: how many, and the last
// value (Tag keeps kinds of one value type apart).
template <typename T, int Tag = 0>
struct Recorded {
  static inline int calls;
  static inline T value;
  static void Record(T v) {
    calls++;
    value = v;
  }
};

// Step completions recorded for the tests.
struct StepDone {
  static uint32_t& Calls() {
    static uint32_t calls = 0;
    return calls;
  }
  static uint32_t& Last() {
    static uint32_t last = 0;
    return last;
  }
  static void Reset() { Calls() = 0, Last() = 0xFF; }
  static void Record(uint8_t ok) {
    Calls()++;
    Last() = ok;
  }
  static void RecordBool(bool ok) { Record(ok ? 1 : 0); }
};

}  // namespace otap_test
