// What the indexed operations use of the I/O lines and functions, the alert
// outputs, the inactivity power-off and the packet data service, not built in
// this change: stand-ins with their final names (marked PLACEHOLDER). The
// line lookup answers from a small table the tests fill; the others record
// their calls in pers_PendingB82aFake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// I/O lines and functions.
void pers_IoLineCountersClear();
void pers_IoLinesClear();
void pers_IoOutputsConfigure();
// The first configured input line that runs the operation: its logical line
// (18..39) and argument 1 (either may be null); false when none does.
bool pers_IoLineFind(uint32_t operation, uint32_t* line, uint16_t* argument1);
// The output line (logical) of I/O function fn; 0 when it has none.
uint32_t pers_IoFunctionLine(uint32_t fn);
void pers_IoFunctionDrive(uint32_t fn, uint32_t value);
// External alert outputs: a change of monitored line A.
void pers_AlertsCancelLineChecked(uint8_t asserted);
// Inactivity power-off: a period is set.
bool pers_AutoOffEnabled();
// Packet data service steps A and B (B with a copy of the value).
void net_PostServiceA();
void net_PostServiceB(const uint16_t* value);

struct PendingB82aLine {
  uint32_t op;
  uint32_t line;
  uint16_t a1;
};
struct PendingB82aFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  std::vector<PendingB82aLine> lines;  // pers_IoLineFind's answers
  uint32_t function_line[66];          // pers_IoFunctionLine's answers
  bool auto_off;                       // pers_AutoOffEnabled
};
PendingB82aFake* pers_PendingB82aFake();
void pers_PendingB82aTestReset();
