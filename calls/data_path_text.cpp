#include "calls/data_path_text.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
std::vector<std::string> g_texts;
}  // namespace

std::vector<std::string>* call_DataPathTextFake() { return &g_texts; }

void call_DataPathTextCommand(const char* text) {
  PLACEHOLDER("call_DataPathTextCommand");
  sys_StandinKeep(g_texts, std::string(text));
}
