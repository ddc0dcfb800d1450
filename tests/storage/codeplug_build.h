// Builds a codeplug instance on a booted machine the way the programming
// path does: fc_BuildInstance runs in a thread of its own (it waits for
// flash) while the test runs the clock until it is done.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/identity.h"
#include "platform/board/factory_image.h"
#include "platform/board/nor_flash.h"
#include "platform/kernel/kernel.h"
#include "platform/testkit/testkit.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"

// The build's status (0 on success; 99 when it did not finish in time).
// inst must stay valid until the call returns.
inline uint32_t BuildCodeplugInstance(uint32_t instance, const FcInstance& inst) {
  struct Job {
    bool done;
    uint32_t status;
    uint32_t instance;
    const FcInstance* inst;
  };
  static Job job;
  static KernThreadObj obj;
  static uint8_t stack[8192];
  job = {false, 99, instance, &inst};
  KernThread* t = kern_ThreadCreate(
      &obj, 20,
      [](uintptr_t) {
        job.status = fc_BuildInstance(job.instance, *job.inst);
        job.done = true;
      },
      0, "build", stack, sizeof stack);
  kern_ThreadResume(t);
  const KernRunResult r = tk::RunUntil([] { return job.done; }, 120'000);
  kern_ThreadDelete(t);
  EXPECT_EQ(r, KERN_RUN_CONDITION);
  return job.status;
}

// The factory's instance `index` with (id, record) -> number replaced, or
// added when the factory has no such value. The values stay valid until the
// next call.
// byte_rows replaces or adds byte-array values ((id, record) -> bytes) the
// same way.
using FcByteRows = std::map<std::pair<uint32_t, uint16_t>, std::vector<uint8_t>>;
inline FcInstance FactoryInstanceWith(uint8_t index, const std::map<std::pair<uint32_t, uint16_t>, uint32_t>& rows,
                                      const FcByteRows& byte_rows = {}) {
  static std::vector<FcValue> values;
  static FcByteRows bytes;
  bytes = byte_rows;
  FcInstance inst = fc_FactoryInstance(index);
  values.assign(inst.values, inst.values + inst.valueCount);
  auto find = [](const std::pair<uint32_t, uint16_t>& key) -> FcValue* {
    for (FcValue& v : values) {
      if (v.id == key.first && v.record == key.second) return &v;
    }
    values.push_back({key.first, key.second, 0, nullptr, nullptr, 0});
    return &values.back();
  };
  for (const auto& [key, number] : rows) find(key)->number = number;
  for (const auto& [key, b] : bytes) {
    FcValue* v = find(key);
    v->bytes = b.data();
    v->length = static_cast<uint16_t>(b.size());
  }
  inst.values = values.data();
  inst.valueCount = static_cast<uint32_t>(values.size());
  return inst;
}

// Boots a programmed radio on the NOR as it is: after BootProgrammed and
// tk::MachineReset, a power cycle that keeps what the last boot stored.
inline void BootProgrammedAgain(uint32_t loader_entry, uint16_t cp_start, bool cp_radio) {
  BootFirmware(loader_entry, cp_start, cp_radio);
  // A programmed radio has its platform name (the boot's identity start set
  // the short default): the trunking start registers the band scan, which
  // reads the band from it. The tasks run only once the test runs the clock.
  if (std::strlen(sys_PlatformName()) < sizeof FACTORY_PLATFORM_NAME - 1) sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
}

// Boots a radio that was programmed before this power-up: the NOR holds the
// factory instances 0 and 1 when the boot starts, so every start step finds
// the codeplug open (the alternate CP state's start reads it at once). The
// image is built once per process on a machine of its own (a boot without a
// CP start, the two builds) and written into the fresh NOR of each later call.
// Call it from a powered-up machine (MachineTest's SetUp) before any boot.
inline void BootProgrammed(uint32_t loader_entry, uint16_t cp_start, bool cp_radio) {
  static NorSnapshot* image = nullptr;
  if (image == nullptr) {
    BootFirmware(loader_entry);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    ASSERT_EQ(BuildCodeplugInstance(0, fc_FactoryInstance(0)), 0u);
    ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
    tk::RunFor(200);
    image = board_NorSnapshot();
    (void)tk::MachinePowerDown();
    tk::MachinePowerUp();
  }
  board_NorRestore(image);
  BootProgrammedAgain(loader_entry, cp_start, cp_radio);
}

// The first start of a new radio: the factory image written, then the
// factory codeplug (instances 0-3) built into the database, then a board
// reset; instance1 replaces or adds values of instance 1 (as
// FactoryInstanceWith). The caller checks HasFatalFailure() after it.
inline void FirstStartWithFactoryCodeplug(const std::map<std::pair<uint32_t, uint16_t>, uint32_t>& instance1 = {},
                                          const FcByteRows& instance1_bytes = {}) {
  board_FactoryImageWrite(FactoryImage{});
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  for (uint8_t i = 0; i < 4; i++) {
    const bool edited = !instance1.empty() || !instance1_bytes.empty();
    const FcInstance inst =
        i == 1 && edited ? FactoryInstanceWith(1, instance1, instance1_bytes) : fc_FactoryInstance(i);
    ASSERT_EQ(BuildCodeplugInstance(i, inst), 0u);
  }
  tk::RunFor(500);
  tk::MachineReset();
}

// A radio started the way the field starts it: the first start above, then
// a second start whose PERS start-up decides itself (the power-up selection
// leaves conventional entry 0 selected), on the factory codeplug with
// instance1's values.
inline void BootAsInTheField(const std::map<std::pair<uint32_t, uint16_t>, uint32_t>& instance1 = {},
                             const FcByteRows& instance1_bytes = {}) {
  FirstStartWithFactoryCodeplug(instance1, instance1_bytes);
  if (::testing::Test::HasFatalFailure()) return;
  BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  tk::RunFor(2'000);
}
