#include "ui/ui_list_state.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

UiListFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

UiListFake* ui_ListFake() { return &g_fake; }
void ui_ListFakeReset() { g_fake = {}; }

void ui_ListProviderEvent2C45(TaskMessage* m) {
  PLACEHOLDER("ui_ListProviderEvent2C45");
  Record("ui_ListProviderEvent2C45 " + sys_StandinId(m));
}
