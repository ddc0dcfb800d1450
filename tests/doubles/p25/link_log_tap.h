// A recorder of what the producers ask the P25 link log for, printed or
// not, so a module's tests can see it: the text line (without prefix) of
// every producer call and every block type. It goes in through the log's
// notices hook at p25_LinkLogTapReset and stays in.
#pragma once

#include <cstdint>

#include "p25/diag/link_log.h"

constexpr uint32_t P25_LOG_TAP_LINES = 64;
struct P25LinkLogTap {
  char lines[P25_LOG_TAP_LINES][P25_LOG_LINE_MAX];
  uint32_t line_count;  // all lines given; the last P25_LOG_TAP_LINES are kept
  uint16_t blocks[P25_LOG_TAP_LINES];
  uint32_t block_count;
};
P25LinkLogTap* p25_LinkLogTap();
// Clears the recorder, puts it in and sets mode 0.
void p25_LinkLogTapReset();
// How many kept lines equal text exactly.
uint32_t p25_LinkLogTapCount(const char* text);
