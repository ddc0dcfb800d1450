#include "otap/otap_log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/hal/hal.h"

namespace {
std::vector<std::string> g_log_lines;
}  // namespace

void otap_Log(uint32_t level, const char* format, ...) {
  PLACEHOLDER("otap_Log");
  char text[128];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  g_log_lines.push_back(std::to_string(level) + " " + text);
}

std::vector<std::string>* otap_LogFake() { return &g_log_lines; }
void otap_LogFakeReset() { g_log_lines.clear(); }
