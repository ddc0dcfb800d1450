// The screens' entries the MMI engine calls (not built yet): stand-ins with
// their final names (marked PLACEHOLDER) that record their calls in
// ui_EngineFake ("name args").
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

struct UiEngineFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
UiEngineFake* ui_EngineFake();
// Also installs the screens' delivery tap, which records
// "ui_EventDeliver 0xID" for every engine message offered to the screens
// and "ui_HomeReturnSchedule" for every return to the home screen asked for,
// and the popup tap, which records every popup asked for by its sender:
// "ui_ShowPopupText t", "ui_ShowPopupWithArgs item useTextId t [a|b|c]",
// "ui_ShowPopupEx item useTextId formatArgs t \"a\"... ms homeOnClose", other
// senders "name item t".
// The screens start as a new boot's and count as up.
void ui_EngineStandinsTestReset();
// Opens a bare screen of an item (a record, no drawing) on top of the
// screens' stack and gives it the focus: what the tests' screens are.
QwWindow* ui_EngineStandinsOpenScreen(uint32_t item);


// ---- Screens' steps of the feedback helpers ----
// ---- Call display and radio enable: the screen steps they use

// ---- The small modules' popup and dialog steps
// Popup of item 147 for the output option: texts 466, 453 and 462 (on) or
// 463 (off).


