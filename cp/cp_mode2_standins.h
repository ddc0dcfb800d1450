// What PERS operating mode 2 asks of call processing's core not built yet:
// the network scan's start and the CP task's call activity reports (their
// start, and the three reports 0x1440..0x1442 post to the CP task).
// Stand-ins with their final names (marked PLACEHOLDER) that only record
// their calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void scan_Start();
void cp_ActivityReportsStart();
// report: 0, 1, 2 for messages 0x1440, 0x1441, 0x1442; word: the message's
// first data word.
void cp_ActivityReportPost(uint32_t report, uint32_t word);

// Test support: the calls ("name args"), also appended to log when set.
struct CpMode2Fake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
CpMode2Fake* cp_Mode2Fake();
