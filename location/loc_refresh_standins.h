// The location service's step when a digital channel is loaded (the
// activity links run it after the unit-to-unit services' own). Not built
// yet: a stand-in (marked PLACEHOLDER) that records its calls in
// loc_RefreshFake.
//
// PERS task.
#pragma once

#include <string>
#include <vector>

void loc_DigitalChannelRefresh();

struct LocRefreshFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
LocRefreshFake* loc_RefreshFake();
void loc_RefreshStandinsTestReset();
