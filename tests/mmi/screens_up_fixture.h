// A booted machine with the factory codeplug, the screens started in
// normal operation and past the start-up key guard, for the screens' tests:
// keys reach the focus screen through the framework, and the engine's
// stand-ins answer from their fakes (cleared after each test).
#pragma once

#include <functional>

#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "tests/mmi/engine_link_fixture.h"
#include "ui/framework/screens.h"

class ScreensUpTest : public EngineLinkTest {
 protected:
  void SetUp() override {
    EngineLinkTest::SetUp();
    BuildChangedInstance(2, [](FcValue&) {});
    Run([] {
      ui_Stop(0);
      mmi_DisplayOnNow();
      ASSERT_TRUE(ui_Start(UI_START_NORMAL));
      mmi_EngineModeStore(MMI_MODE_OPERATION);
    });
    tk::RunFor(UI_KEY_GUARD_MS + 50);
    tk::ClearLogs();
  }
  void TearDown() override {
    Run([] { ui_Stop(0); });
    tk::RunFor(20);
    EngineLinkTest::TearDown();
  }
  static void Run(std::function<void()> fn) { RunOnTask(TASK_UIMMI_ENGINE, std::move(fn)); }
  // A key pressed and released as the framework hands keys on.
  std::vector<std::string> Press(uint32_t code) {
    return CallsOf([code] {
      ui_KeyEventHandle(KeyEvent{code, 0, 0, 0, 0});
      ui_KeyEventHandle(KeyEvent{code, 1, 0, 0, 0});
    });
  }
};
