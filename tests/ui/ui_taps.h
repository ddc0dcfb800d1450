// Test taps on the screens: the popups, status requests, home returns and
// engine messages the screens are asked for, recorded in ui_TestTaps()
// ("name args") so the tests can check what the engine and its callers ask
// of the screens.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/msg.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/screens.h"
#include "ui/home/home_content.h"
#include "ui/status_bar/status_bar.h"

struct QwWindow;

struct UiTestTaps {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
UiTestTaps* ui_TestTaps();
// Also installs the screens' delivery tap, which records
// "ui_EventDeliver 0xID" for every engine message offered to the screens
// and "ui_HomeReturnSchedule" for every return to the home screen asked for,
// and the popup tap, which records every popup asked for by its sender:
// "ui_ShowPopupText t", "ui_ShowPopupWithArgs item useTextId t [a|b|c]",
// "ui_ShowPopupEx item useTextId formatArgs t \"a\"... ms homeOnClose", other
// senders "name item t".
// The screens start as a new boot's and count as up.
void ui_TestTapsReset();
// Opens a bare screen of an item (a record, no drawing) on top of the
// screens' stack and gives it the focus: what the tests' screens are.
QwWindow* ui_TestTapsOpenScreen(uint32_t item);
