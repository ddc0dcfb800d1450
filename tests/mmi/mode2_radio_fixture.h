// A radio started the way the field starts it: a first start builds the
// factory codeplug into the database, and the second start's real decision
// takes the radio into PERS mode 2. The engine's and the screens' stand-ins
// start fresh and both tasks are tapped.
#pragma once

#include <gtest/gtest.h>

#include "pers/core/pers_startup.h"
#include "platform/board/boot_loader.h"
#include "platform/board/factory_image.h"
#include "storage/factory_codeplug.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/ui/ui_taps.h"

class Mode2RadioTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    // First start: the factory codeplug built into the database.
    FirstStartWithFactoryCodeplug();
    if (::testing::Test::HasFatalFailure()) return;
    // Second start: the real decision takes the radio into PERS mode 2.
    bootldr_PowerUpLetterSet('-');
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
    ASSERT_EQ(pers_GetMode(), static_cast<uint32_t>(PERS_MODE_RADIO_LOCATION));
    ui_TestTapsReset();
    TapBoth();
  }
  void TearDown() override {
    UntapBoth();
    tk::MachineTest::TearDown();
  }
};
