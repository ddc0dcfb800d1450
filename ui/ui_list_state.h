// The record the list stand-ins write their calls to ("name args", a
// message by its id in hex); no list stand-in is left, the tests' hubs
// still point it at their logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"


struct UiListFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
UiListFake* ui_ListFake();
void ui_ListFakeReset();
