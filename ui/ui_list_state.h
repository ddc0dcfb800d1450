// The list messages of the record and member lists and the level dialogs the
// PERS hub forwards. Not built yet: stand-ins with their final names that
// record their calls in ui_ListFake ("name args", a message by its id in hex).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

void ui_ListMessage1CED(TaskMessage* m);
void ui_ListMessage2C35(TaskMessage* m);
void ui_ListProviderEvent2C45(TaskMessage* m);
// 1 with the alias of a group in the network's alias set copied into text
// (size bytes); 0 when there is none (no alias set exists yet).
uint32_t ui_GroupAliasLookup(uint32_t group, uint16_t network, char* text, uint32_t size, uint32_t* length,
                             uint32_t* index);

struct UiListFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
UiListFake* ui_ListFake();
void ui_ListFakeReset();
