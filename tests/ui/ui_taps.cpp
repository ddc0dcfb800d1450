// Test taps on the screens; see ui_taps.h.
#include "tests/doubles/ui/call_result_tap.h"
#include "tests/doubles/ui/home_content_tap.h"
#include "tests/doubles/ui/popups_tap.h"
#include "tests/doubles/ui/screens_text_tap.h"
#include "tests/ui/ui_taps.h"

#include <cstdio>
#include <cstring>

#include "tests/doubles/call_record.h"
#include "core/task.h"
#include "mmi/engine/clock_time.h"
#include "platform/hal/hal.h"
#include "tests/doubles/ui/status_bar_tap.h"
#include "ui/fonts/fonts.h"
#include "ui/framework/screens_test_hooks.h"
#include "ui/window_system/qw_window.h"

namespace {

UiTestTaps g;

// The popups asked for, in the form each sender's callers expect.
void PopupTapped(const PopupMessage& m, const char* sender) {
  const PopupRequest& r = m.request;
  const std::string name = sender;
  const std::string t = std::to_string(r.textId);
  const std::string item = std::to_string(m.itemId);
  if (name == "ui_ShowPopupText") {
    tk_CallRecord(g, name + " " + t);
  } else if (name == "ui_ShowPopupWithArgs") {
    tk_CallRecord(g, name + " " + item + " " + std::to_string(r.useTextId) + " " + t + " [" + r.args[0] + "|" +
                             r.args[1] + "|" + r.args[2] + "]");
  } else if (name == "ui_ShowPopupEx") {
    std::string args;
    for (const auto& a : r.args)
      if (a[0] != '\0') args += std::string(" \"") + a + "\"";
    tk_CallRecord(g, name + " " + item + " " + std::to_string(r.useTextId) + " " + std::to_string(r.formatArgs) +
                             " " + t + args + " " + std::to_string(r.displayTimeMs) + " " +
                             std::to_string(r.homeOnClose));
  } else {
    tk_CallRecord(g, name + " " + item + " " + t);
  }
}

}  // namespace

UiTestTaps* ui_TestTaps() { return &g; }

QwWindow* ui_TestTapsOpenScreen(uint32_t item) {
  QwRoot* root = ui_ScreensRoot();
  QwWindow* parent = root->focus != nullptr ? root->focus : &root->window;
  ScreenDesc desc{};
  desc.item = item;
  QwWindow* w = ui_WindowCreate(parent, 0, 0, 0, 0, &desc, sizeof desc);
  root->focus = w;
  return w;
}
void ui_TestTapsReset() {
  g = {};
  ui_ScreensBootReset();
  ui_ScreensTestSetUp(true);
  // A popup is recorded once, by the popup tap, when it is asked for.
  ui_ScreensTextTapSet({[](const TaskMessage* m) {
                          if (ui_PopupOf(m) != nullptr) return;
                          tk_CallRecord(g, std::string("ui_EventDeliver ") + tk_MessageId(m));
                        },
                        [] { tk_CallRecord(g, "ui_HomeReturnSchedule"); }, nullptr});
  ui_PopupTapSet(PopupTapped);
  ui_RequestStatusTapSet([](uint32_t kind, const char* text) {
    tk_CallRecord(g, "ui_ShowRequestStatus " + std::to_string(kind) + " [" + text + "]");
  });
  // The status bar's requests, as the engine's callers make them.
  ui_HomeTapSet([](const std::string& call) { tk_CallRecord(g, call); });
  ui_StatusTapSet([](const char* name, int32_t arg) {
    tk_CallRecord(g, arg < 0 ? std::string(name) : std::string(name) + " " + std::to_string(arg));
  });
}
