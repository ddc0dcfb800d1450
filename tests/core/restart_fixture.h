// Boots that cross a restart. Each boot runs in a fresh image of the test
// program (a death test in the re-executing style), so every firmware static
// is as at load, as after the board's reset entry. The surviving memory goes
// from boot to boot through a file that the reset hook writes. A boot reports
// through its exit status: kExitReset + the HalResetReason when it was reset,
// 0 when all its checks passed, kExitCheck (with the failed check on stderr)
// otherwise.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/msg.h"
#include "core/reboot.h"
#include "core/startup.h"
#include "core/upcalls.h"
#include "core/task.h"
#include "cp/core/cp_task_test_hooks.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "drivers/board_bringup.h"
#include "drivers/serial_irq.h"
#include "platform/board/board.h"
#include "platform/board/boot_loader.h"
#include "platform/board/factory_image.h"
#include "platform/board/nor_flash.h"
#include "platform/board/spi_flash.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

constexpr int kExitReset = 20;
constexpr int kExitCheck = 3;

#define BOOT_CHECK(cond)                                                      \
  do {                                                                        \
    if (!(cond)) {                                                            \
      fprintf(stderr, "boot check failed at line %d: %s\n", __LINE__, #cond); \
      _exit(kExitCheck);                                                      \
    }                                                                         \
  } while (0)

// Where the surviving block is kept between boots; each test sets it before
// its boots (the re-executed image runs the test's set-up again).
inline std::string g_restart_store;

// Copies the surviving block to (write) or from the store.
inline void RestartStoreIo(bool write) {
  const int fd = open(g_restart_store.c_str(), O_RDWR | O_CREAT, 0644);
  BOOT_CHECK(fd >= 0);
  void* block = hal_BootAddr(HAL_SURVIVING_BASE);
  const ssize_t n = write ? pwrite(fd, block, HAL_SURVIVING_SIZE, 0) : pread(fd, block, HAL_SURVIVING_SIZE, 0);
  BOOT_CHECK(n == static_cast<ssize_t>(HAL_SURVIVING_SIZE));
  close(fd);
}

// What a reset means to a boot: its surviving memory goes to the next one.
inline void RestartResetHook(uint32_t reason) {
  RestartStoreIo(true);
  _exit(kExitReset + static_cast<int>(reason));
}

// The board from reset up to the loader's hand-over: a fresh kernel and
// board, the surviving block zeroed at power-up or taken from the store.
// attach_devices runs between the board's reset and the hand-over (flash
// files, for instance). A boot that hangs ends by signal and fails.
inline void RestartBoardReset(uint32_t loader_entry, void (*attach_devices)() = nullptr) {
  alarm(60);
  kern_Init(KERN_CLOCK_VIRTUAL);
  hal_SetResetHook(RestartResetHook);
  board_Init();
  if (attach_devices != nullptr) attach_devices();
  if (loader_entry == BOOTLDR_POWER_UP) {
    hal_SurvivingPowerUp();
  } else {
    RestartStoreIo(false);
  }
  bootldr_Run(loader_entry);
  // The reset entry's early board set-up, before the C start-up.
  io_BoardEarlyInit();
  io_SerialIrqZeroInit();
}

// The rest of the start, as the simulator does it.
inline void RestartPowerOn(uint32_t loader_entry, void (*attach_devices)() = nullptr) {
  RestartBoardReset(loader_entry, attach_devices);
  // Written for a CP task that leaves the radio hardware alone and gets no start.
  cp_TaskTestRadioSteps(false);
  pers_CpStartSet(0);
  sys_AppStart();
  kern_Start();
}

// ---- Boots with both flash devices as files, as in the simulator ----------------------
//
// The files live in a directory made by the first image of a test and named
// to the re-executed ones through the environment.

constexpr char kRestartDirEnv[] = "KR_TEST_RESTART_DIR";

inline std::string RestartPath(const char* name) { return std::string(getenv(kRestartDirEnv)) + "/" + name; }

inline void RestartAttachFlashFiles() {
  BOOT_CHECK(board_NorAttachFile(RestartPath("nor").c_str()));
  const bool fresh = access(RestartPath("serial").c_str(), F_OK) != 0;
  BOOT_CHECK(board_SpiFlashAttachFile(RestartPath("serial").c_str()));
  if (fresh) board_FactoryImageWrite(FactoryImage{});
}

inline bool RestartTasksReleased(void*) { return sys_TasksReleased() != 0; }

// Power-on or restart with the flash files, run until every task is released.
inline void RestartPowerOnWithFiles(uint32_t loader_entry) {
  g_restart_store = RestartPath("surviving");
  RestartPowerOn(loader_entry, RestartAttachFlashFiles);
  BOOT_CHECK(kern_RunUntilPred(RestartTasksReleased, nullptr, 10'000 * KERN_COUNTS_PER_MS) == KERN_RUN_CONDITION);
}

// Ends the boot with a restart into the boot loader in mode 'S'.
[[noreturn]] inline void RestartHandOverS() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { sys_RebootToLoader('S', 0); });
  (void)kern_RunFor(1000 * KERN_COUNTS_PER_MS);
  fprintf(stderr, "the restart did not reset the board\n");
  _exit(kExitCheck);
}

// The directory of the flash files: made by the first image, removed by it.
class RestartFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (getenv(kRestartDirEnv) == nullptr) {
      char dir[] = "/tmp/kr-restart-XXXXXX";
      ASSERT_NE(mkdtemp(dir), nullptr);
      setenv(kRestartDirEnv, dir, 1);
      owner_ = true;
    }
  }
  void TearDown() override {
    if (!owner_) return;
    for (const char* f : {"surviving", "nor", "serial"}) unlink(RestartPath(f).c_str());
    rmdir(getenv(kRestartDirEnv));
    unsetenv(kRestartDirEnv);
  }

 private:
  bool owner_ = false;
};
