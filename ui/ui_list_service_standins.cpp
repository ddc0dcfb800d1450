#include "ui/ui_list_service_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
UiListServiceFake g;
}  // namespace

UiListServiceFake* ui_ListServiceFake() { return &g; }
void ui_ListServiceStandinsTestReset() { g = {}; }

void ui_ListServiceGetters(UiListGetterFn record, UiListGetterFn listKey) {
  PLACEHOLDER("ui_ListServiceGetters");
  sys_StandinRecord(g, "ui_ListServiceGetters");
  g.record = record;
  g.list_key = listKey;
}

void ui_ListProviderTalkgroupEntry(uint16_t entry) {
  PLACEHOLDER("ui_ListProviderTalkgroupEntry");
  sys_StandinRecord(g, "ui_ListProviderTalkgroupEntry " + std::to_string(entry));
}
