// A programmed radio for the over-the-air programming tests: the factory
// codeplug with OTAP enabled for entity 0x123456 on profile 0 (server
// 10.254.0.2, ports 49200 / 49201, registration required), built once per
// process and restored into the NOR of each boot, then booted without a CP
// start. The first build's boot has run the storage reset.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "cp/core/boot_identity.h"
#include "otap/operation_requests.h"
#include "otap/otap_entity.h"
#include "platform/board/nor_flash.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace otap_test {

constexpr uint32_t kEntity = 0x123456;
constexpr uint32_t kServer = 0x0AFE0002;
constexpr uint32_t kBearer = 0x0AFE0001;
constexpr uint16_t kPortA = 49200;
constexpr uint16_t kPortB = 49201;

// Boots the OTAP radio; rows change instance 1's values of this boot's image
// (a different set builds its own image, kept per set).
inline void BootOtapRadio(const std::map<std::pair<uint32_t, uint16_t>, uint32_t>& rows = {}) {
  // Kept for the whole run (never destroyed, so the images stay reachable).
  static auto* images = new std::map<std::map<std::pair<uint32_t, uint16_t>, uint32_t>, NorSnapshot*>;
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> all = {{{OTAP_ENABLE_FIELD, 0}, 1},
                                                           {{OTAP_ENTITY_ID_FIELD, 0}, kEntity}};
  for (const auto& [k, v] : rows) all[k] = v;
  NorSnapshot*& image = (*images)[all];
  if (image == nullptr) {
    FirstStartWithFactoryCodeplug(all);
    if (::testing::Test::HasFatalFailure()) return;
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);  // the storage reset of the first start finishes
    image = board_NorSnapshot();
    (void)tk::MachinePowerDown();
    tk::MachinePowerUp();
  }
  board_NorRestore(image);
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  // The PERS task's radio-mode start locates the boot information (the node
  // table) and gives the operation permission (which creates the bearer
  // list); this boot has no CP start, so they run here.
  RunOnTask(TASK_PERS, [] { cp_NodeTableInit(); });
  otap_SetOperationPermission(1);
  tk::RunFor(100);
  tk::ClearLogs();
}

// A bearer record as the serial data port reports the bridge.
inline OtapBearerRecord Bearer(uint32_t id, uint32_t metric, uint32_t rate, uint16_t mtu = 1500,
                               uint16_t profile = 0) {
  return {id, {0, mtu, rate, metric, profile}};
}

}  // namespace otap_test
