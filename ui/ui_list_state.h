// The list message of the level dialogs the PERS hub forwards (the Bluetooth
// devices found). Not built yet: a stand-in with its final name that records
// its calls in ui_ListFake ("name args", a message by its id in hex).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

void ui_ListProviderEvent2C45(TaskMessage* m);

struct UiListFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
UiListFake* ui_ListFake();
void ui_ListFakeReset();
