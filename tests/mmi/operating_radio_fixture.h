// A radio started as in the field (the factory codeplug, the PERS start-up's
// own decision) and left to reach normal operation (engine mode 6, where the
// selectors are built), both tasks tapped.
#pragma once

#include <gtest/gtest.h>

#include "mmi/heads/selectors.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/storage/codeplug_build.h"

class OperatingRadioTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootAsInTheField();
    if (HasFatalFailure()) return;
    ASSERT_EQ(tk::RunUntil([] { return mmi_EngineMode() == MMI_MODE_OPERATION; }, 15'000), KERN_RUN_CONDITION);
    ASSERT_TRUE(mmi_SelectorsReady());
    TapBoth();
  }
  void TearDown() override {
    UntapBoth();
    tk::MachineTest::TearDown();
  }
};
