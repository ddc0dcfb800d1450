#include "tests/doubles/p25/link_log_tap.h"

#include <cstdio>
#include <cstring>

namespace {

P25LinkLogTap g_tap;

void Line(const char* format, va_list args) {
  char* slot = g_tap.lines[g_tap.line_count % P25_LOG_TAP_LINES];
  (void)std::vsnprintf(slot, P25_LOG_LINE_MAX, format, args);
  g_tap.line_count++;
}

void Block(uint16_t block_type) { g_tap.blocks[g_tap.block_count++ % P25_LOG_TAP_LINES] = block_type; }

constexpr P25LinkLogNotices kRecorded = {Line, Block};

}  // namespace

P25LinkLogTap* p25_LinkLogTap() { return &g_tap; }

void p25_LinkLogTapReset() {
  g_tap = P25LinkLogTap{};
  (void)p25_LinkLogNoticesTestSet(&kRecorded);
  p25_LinkLogTestSetMode(0);
}

uint32_t p25_LinkLogTapCount(const char* text) {
  const uint32_t kept = g_tap.line_count < P25_LOG_TAP_LINES ? g_tap.line_count : P25_LOG_TAP_LINES;
  uint32_t n = 0;
  for (uint32_t i = 0; i < kept; ++i)
    if (std::strcmp(g_tap.lines[i], text) == 0) n++;
  return n;
}
