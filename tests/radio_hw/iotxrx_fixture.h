// A booted machine with RF control's statics fresh, the factory board's
// platform name (band "UA", IF 45.1 MHz) and a clean RF FPGA trace. RF
// control itself is not started: a test calls iotxrx_Init when it needs it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/identity.h"
#include "platform/board/factory_image.h"
#include "platform/board/rf_fpga_model.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_synth.h"
#include "tests/core/boot_resets.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"

class RfTest : public BootedTest {
 protected:
  void SetUp() override {
    ResetRf();
    BootedTest::SetUp();
    sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
    board_RfFpgaClearTrace();
  }
  void TearDown() override {
    EXPECT_TRUE(board_RfFpgaViolations().empty()) << board_RfFpgaViolations().front();
    BootedTest::TearDown();
  }

  // Runs fn in a thread at priority 11 until it returns (or the system stops:
  // the stop is thrown here).
  void InThread(std::function<void()> fn, uint64_t limit_ms = 5'000) {
    static std::function<void()> body;
    static KernThread* thread;
    static KernThreadObj objs[16];  // one per call: kern_Init frees them all
    ASSERT_LT(used_, 16u);
    body = std::move(fn);
    thread = kern_ThreadCreate(
        &objs[used_++], 11, [](uintptr_t) { body(); }, 0, "rf-test", nullptr, 0);
    kern_ThreadResume(thread);
    ASSERT_EQ(tk::RunUntil([] { return kern_ThreadState(thread) == KERN_THREAD_EXITED; }, limit_ms),
              KERN_RUN_CONDITION);
  }

  // Instance 0 from the factory schema with some values replaced (id, value).
  void OpenCodeplug(const std::vector<std::pair<uint32_t, uint32_t>>& changes) {
    static std::vector<FcValue> values;
    FcInstance schema = fc_FactoryInstance(0);
    values.assign(schema.values, schema.values + schema.valueCount);
    for (const auto& [id, value] : changes) {
      bool found = false;
      for (FcValue& v : values) {
        if (v.id == id) {
          v.number = value;
          found = true;
        }
      }
      ASSERT_TRUE(found) << std::hex << id;
    }
    schema.values = values.data();
    schema.valueCount = static_cast<uint32_t>(values.size());
    uint32_t status = 99;
    InThread([&] { status = fc_BuildInstance(0, schema); }, 600'000);
    ASSERT_EQ(status, 0u);
    ASSERT_TRUE(db_IsInstanceOpen(0));
  }

  uint32_t used_ = 0;
};
