// Client data and the fault log through real restarts of the whole firmware.
// One fresh image of this program per boot (tests/core/restart_fixture.h),
// with both flash devices as files, as in the simulator.
#include <gtest/gtest.h>

#include "core/client_data.h"
#include "platform/board/nor_flash.h"

#include "tests/core/restart_fixture.h"

namespace {

constexpr uint32_t kMarkerAt = 20 + 400;  // a ring byte of the journal the few records of a boot do not reach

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

enum class Then { Nothing, DamageGuard, Wipe };

// One boot: what the layout must be, and what to do before handing over.
[[noreturn]] void Boot(uint32_t entry, uint32_t want_reason, bool want_marker, uint16_t want_counter, Then then) {
  RestartPowerOnWithFiles(entry);
  BOOT_CHECK(sys_ClientDataReason() == want_reason);
  uint32_t zeroed = 9;
  uint8_t* j = Journal(&zeroed);
  BOOT_CHECK(zeroed == (want_reason != 0 ? 1u : 0u));
  BOOT_CHECK((j[kMarkerAt] == 0xA5) == want_marker);
  BOOT_CHECK(BootCounter() == want_counter);
  j[kMarkerAt] = 0xA5;
  if (then == Then::DamageGuard) j[512 + 7] ^= 0x01;
  if (then == Then::Wipe) sys_ClientDataWipeAll();
  RestartHandOverS();
}

using ClientDataRestartTest = RestartFilesTest;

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
