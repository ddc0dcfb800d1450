// Client data and the fault log through real restarts of the whole firmware.
// One fresh image of this program per boot (tests/core/restart_fixture.h),
// with both flash devices as files, as in the simulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/client_data.h"
#include "core/msg.h"
#include "core/reboot.h"
#include "core/startup.h"
#include "core/task.h"
#include "platform/board/board.h"
#include "platform/board/boot_loader.h"
#include "platform/board/factory_image.h"
#include "platform/board/nor_flash.h"
#include "platform/board/spi_flash.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

#include "tests/core/restart_fixture.h"

namespace {

constexpr char kDirEnv[] = "KR_TEST_CLIENT_DATA_DIR";
std::string Path(const char* name) { return std::string(getenv(kDirEnv)) + "/" + name; }

constexpr uint32_t kMarkerAt = 20 + 400;  // a ring byte of the journal the few records of a boot do not reach

bool Released(void*) { return sys_TasksReleased() != 0; }

void AttachFlashFiles() {
  BOOT_CHECK(board_NorAttachFile(Path("nor").c_str()));
  const bool fresh = access(Path("serial").c_str(), F_OK) != 0;
  BOOT_CHECK(board_SpiFlashAttachFile(Path("serial").c_str()));
  if (fresh) board_FactoryImageWrite(FactoryImage{});
}

void PowerOn(uint32_t loader_entry) {
  g_restart_store = Path("surviving");
  RestartPowerOn(loader_entry, AttachFlashFiles);
  BOOT_CHECK(kern_RunUntilPred(Released, nullptr, 10'000 * KERN_COUNTS_PER_MS) == KERN_RUN_CONDITION);
}

uint8_t* Journal(uint32_t* zeroed) {
  uint32_t size = 0;
  auto* j = static_cast<uint8_t*>(sys_ClientDataFind(SYS_EVENT_JOURNAL, &size, zeroed));
  BOOT_CHECK(size == 512);
  return j;
}

uint16_t BootCounter() {
  uint8_t b[2];
  board_NorPeek(0x8000 + 12, b, 2);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

void RestartS(void*) { sys_RebootToLoader('S', 0); }

// Ends the boot with a restart into the boot loader in mode 'S'.
[[noreturn]] void HandOverS() {
  sys_PostCallNoArgs(TASK_CP, RestartS);
  (void)kern_RunFor(1000 * KERN_COUNTS_PER_MS);
  fprintf(stderr, "the restart did not reset the board\n");
  _exit(kExitCheck);
}

enum class Then { Nothing, DamageGuard, Wipe };

// One boot: what the layout must be, and what to do before handing over.
[[noreturn]] void Boot(uint32_t entry, uint32_t want_reason, bool want_marker, uint16_t want_counter, Then then) {
  PowerOn(entry);
  BOOT_CHECK(sys_ClientDataReason() == want_reason);
  uint32_t zeroed = 9;
  uint8_t* j = Journal(&zeroed);
  BOOT_CHECK(zeroed == (want_reason != 0 ? 1u : 0u));
  BOOT_CHECK((j[kMarkerAt] == 0xA5) == want_marker);
  BOOT_CHECK(BootCounter() == want_counter);
  j[kMarkerAt] = 0xA5;
  if (then == Then::DamageGuard) j[512 + 7] ^= 0x01;
  if (then == Then::Wipe) sys_ClientDataWipeAll();
  HandOverS();
}

class ClientDataRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (getenv(kDirEnv) == nullptr) {
      char dir[] = "/tmp/kr-client-data-XXXXXX";
      ASSERT_NE(mkdtemp(dir), nullptr);
      setenv(kDirEnv, dir, 1);
      owner_ = true;
    }
  }
  void TearDown() override {
    if (!owner_) return;
    for (const char* f : {"surviving", "nor", "serial"}) unlink(Path(f).c_str());
    rmdir(getenv(kDirEnv));
    unsetenv(kDirEnv);
  }

 private:
  bool owner_ = false;
};

TEST_F(ClientDataRestartTest, HandOversKeepDamageAndWipeLayOutAnew) {
  const auto reset = ::testing::ExitedWithCode(kExitReset + HAL_RESET_SOFTWARE);
  // Power-up: a new layout, zeroed; the fault log is formatted (boots 1).
  EXPECT_EXIT(Boot(BOOTLDR_POWER_UP, CLIENT_REASON_POWER_UP, false, 0xFFFF, Then::Nothing), reset, "");
  // A hand-over in mode 'S' keeps the layout and the journal's bytes.
  EXPECT_EXIT(Boot(HAL_RESET_SOFTWARE, CLIENT_REASON_KEPT, true, 0xFFFE, Then::DamageGuard), reset, "");
  EXPECT_EXIT(Boot(HAL_RESET_SOFTWARE, CLIENT_REASON_INVALID, false, 0xFFFC, Then::Wipe), reset, "");
  EXPECT_EXIT(Boot(HAL_RESET_SOFTWARE, CLIENT_REASON_WIPE, false, 0xFFF8, Then::Nothing), reset, "");
  EXPECT_EXIT(Boot(HAL_RESET_SOFTWARE, CLIENT_REASON_KEPT, true, 0xFFF0, Then::Nothing), reset, "");
}

}  // namespace
