#include "ui/ui_list_state.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

UiListFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

UiListFake* ui_ListFake() { return &g_fake; }
void ui_ListFakeReset() { g_fake = {}; }

void ui_ListMessage1CED(TaskMessage* m) {
  PLACEHOLDER("ui_ListMessage1CED");
  Record("ui_ListMessage1CED " + sys_StandinId(m));
}
void ui_ListMessage2C35(TaskMessage* m) {
  PLACEHOLDER("ui_ListMessage2C35");
  Record("ui_ListMessage2C35 " + sys_StandinId(m));
}
void ui_ListProviderEvent2C45(TaskMessage* m) {
  PLACEHOLDER("ui_ListProviderEvent2C45");
  Record("ui_ListProviderEvent2C45 " + sys_StandinId(m));
}
uint32_t ui_GroupAliasLookup(uint32_t group, uint16_t network, char*, uint32_t, uint32_t*, uint32_t*) {
  PLACEHOLDER("ui_GroupAliasLookup");
  Record("ui_GroupAliasLookup " + std::to_string(group) + " " + std::to_string(network));
  return 0;
}
