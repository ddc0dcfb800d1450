// The call services as the network scan and its selection session client
// use them: the re-select answers and the recording log the session machine's
// test mode writes its re-select and selection-unusable calls to
// (call_NetScanFake). The scan's reports are the channel selection's
// (calls/channel_selection.h); whether a session slot is in use is the slot
// layer's (calls/session_slots.h).
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/channel_selection.h"  // the scan reports
#include "calls/session_machine.h"  // call_RequestReselect, call_NotifySelectionUnusable

struct CallNetScanFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
};
CallNetScanFake* call_NetScanFake();
void call_NetScanStandinsTestReset();
