#include "ui/ui_list_state.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

UiListFake g_fake;

}  // namespace

UiListFake* ui_ListFake() { return &g_fake; }
void ui_ListFakeReset() { g_fake = {}; }
