// A small trunked channel table for tests of the modules that read it: the
// kit's home system with channel identifier 1 at 450 MHz (12.5 kHz apart,
// transmit 5 MHz above) inside the factory band, and entries added with a
// rating. CP task.
#pragma once

#include <cstdint>

#include "core/identity.h"
#include "platform/board/factory_image.h"
#include "radio_hw/iotxrx_band_test_hooks.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/site_kit.h"
#include "trunking/channel_table.h"

constexpr uint32_t kTableBaseHz = 450'000'000;
constexpr uint32_t kTableSpacingHz = 12'500;

inline uint32_t TableKitRxHz(uint16_t number) { return kTableBaseHz + number * kTableSpacingHz; }

// The factory codeplug (the band edges of instance 0, the network fields of
// instance 1) and the factory board's band, read again. Test thread.
inline void TableKitRadio() {
  sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
  ASSERT_EQ(BuildCodeplugInstance(0, fc_FactoryInstance(0)), 0u);
  ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
  RunOnTask(TASK_IO_HI, [] { iotxrx_BandTestReset(); });
}

// An empty loaded table on the kit's system.
inline void TableKitStart() {
  trk_ChannelTableTestPowerUp();
  trk_ChannelTableLoad();
  TrkSiteOnSystem(kKitWacn, kKitSystem);
  trk_IdenStore({kTableBaseHz, kTableBaseHz + 5'000'000, kTableSpacingHz, 1}, 1, kKitSystem, kKitWacn);
}

// Site `site` of RFSS 1 on channel 1-number, with the rating as both
// announced and effective priority; its index.
inline uint16_t TableKitAdd(uint16_t site, uint16_t number, uint32_t rating = 2) {
  const uint16_t channel = static_cast<uint16_t>(1u << 12 | number);
  const StoredChannelEntry e{trk_ChannelKey(kKitWacn, kKitSystem), site, 1, channel, channel, 0};
  ChannelRuntime r = trk_DefaultChannelRuntime();
  r.announcedPriority = rating;
  r.effectivePriority = rating;
  return trk_AddChannelEntry(e, r);
}
