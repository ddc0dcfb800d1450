// Persistent variables written into the NOR image for the next boot: on a
// booted machine, the variables go through the store in one update session
// and the machine runs until that commit is durable. After tk::MachineReset
// (flash kept) the radio that boots next loads them as it would after a
// power cycle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/msg.h"
#include "platform/testkit/testkit.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"

using NvPreset = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;

// Each value must have its variable's size (the store stops otherwise).
inline void NvPresetVariables(const NvPreset& variables) {
  static bool durable;
  static NvWaiter waiter;
  durable = false;
  waiter = {nullptr, nullptr, [](NvWaiter*, void*, uint32_t, uint32_t, uint32_t) { durable = true; }};
  RunOnTask(TASK_CP, [&variables] {
    ASSERT_TRUE(nv_BeginUpdate());
    for (const auto& [index, bytes] : variables) {
      ASSERT_EQ(bytes.size(), nv_RecordSize(index)) << "variable " << index;
      nv_Write(index, bytes.data(), static_cast<uint16_t>(bytes.size()));
    }
    nv_EndUpdate(&waiter);
  });
  ASSERT_EQ(tk::RunUntil([] { return durable; }, 10'000), KERN_RUN_CONDITION);
}
