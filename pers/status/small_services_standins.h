// What the system messages use of the small PERS services, not built yet:
// stand-ins with their final names (marked PLACEHOLDER) that record their
// calls in pers_SmallServicesFake.
//
// PERS task.
#pragma once

#include <string>
#include <vector>

// The steps after the mode report in modes 1..3.
void pers_Category12Restore();
void pers_RadioModeStep2();
// The services start's last step: the battery report is sent from now on.
void pers_BatteryReportEnable();

struct PersSmallServicesFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
PersSmallServicesFake* pers_SmallServicesFake();
void pers_SmallServicesFakeReset();
