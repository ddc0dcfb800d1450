// What the monitor request, the short location report and the network
// tracking use of the call request manager and the message services: the
// manager's monitor check and monitor state, the selected channel's monitor
// field, the message service's and the own call's state, and the message
// services' network-dependent settings. Not built yet: stand-ins with their
// final names (marked PLACEHOLDER) that record their calls in
// call_MonitorNetworkFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The message services' network-dependent settings.
void call_ApplyNetworkSettings(uint16_t network);
// The manager's own monitor check; the stand-in: the selected channel is valid.
bool call_MonitorCheck();
// The radio already monitors (the stand-in answers from the fake).
bool call_IsMonitorActive();
// Codeplug array 0x10527 of the selected channel; a failed read is logged
// and answers false.
bool call_ChannelMonitorAllowed();
// The message service is in its state 2 or 12.
bool call_MsgServiceReady();
// The manager's call state is 1.
bool call_OwnCallRunning();

enum : uint32_t {
  CALL_LOG_MONITOR_FIELD_READ = 8230,  // 0x10527 of the selected channel not read (channel, count)
};

struct CallMonitorNetworkFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool monitorActive;             // call_IsMonitorActive
  bool msgServiceReady;           // call_MsgServiceReady
  bool ownCallRunning;            // call_OwnCallRunning
};
CallMonitorNetworkFake* call_MonitorNetworkFake();
void call_MonitorNetworkStandinsTestReset();
