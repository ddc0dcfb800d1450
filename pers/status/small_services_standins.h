// What the system messages use of the small PERS services, not built yet:
// stand-ins with their final names (marked PLACEHOLDER) that record their
// calls in pers_SmallServicesFake.
//
// PERS task.
#pragma once

#include <string>
#include <vector>

#include "pers/status/small_services.h"  // pers_Category12Restore, pers_BatteryReportEnable

// The second step after the mode report in modes 1..3; no behaviour is
// given for it.
void pers_RadioModeStep2();

struct PersSmallServicesFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
PersSmallServicesFake* pers_SmallServicesFake();
void pers_SmallServicesFakeReset();
