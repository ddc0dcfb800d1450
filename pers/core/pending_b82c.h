// What the system messages and the alert outputs use of the indexed
// operations that is being built elsewhere at the same time: the queries of
// the emergency input and the monitored lines and the start-up channel
// choice. Stand-ins with their final names (marked PLACEHOLDER) that answer
// from pers_PendingInputsFake and record the choice.
//
// PERS task (the line queries also on the shutdown sequence's task).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool pers_InputsChooseChannel();
bool pers_EmergencyInputActive();
bool pers_LineAConfigured();
bool pers_LineBConfigured();
bool pers_LineAAsserted();
bool pers_LineBAsserted();

struct PersPendingInputsFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool choose_channel;            // pers_InputsChooseChannel's answer
  bool emergency_active;
  bool line_a_configured, line_a_asserted;
  bool line_b_configured, line_b_asserted;
};
PersPendingInputsFake* pers_PendingInputsFake();
void pers_PendingInputsFakeReset();
