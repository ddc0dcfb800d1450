// The list service's entries the selected talkgroup module calls (not built
// yet): stand-ins with their final names (marked PLACEHOLDER) that record
// their calls in ui_ListServiceFake ("name args") and keep the getters.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using UiListGetterFn = uint16_t (*)();

// Registers the two getters: the current talkgroup record and the talkgroup
// list key.
void ui_ListServiceGetters(UiListGetterFn record, UiListGetterFn listKey);
// Hands the talkgroup list's entry (field 0x1C900 of the list record) to the
// list providers.
void ui_ListProviderTalkgroupEntry(uint16_t entry);

struct UiListServiceFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  UiListGetterFn record;
  UiListGetterFn list_key;
};
UiListServiceFake* ui_ListServiceFake();
void ui_ListServiceStandinsTestReset();
