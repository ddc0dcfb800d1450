#include "calls/data_path_text.h"

#include "platform/hal/hal.h"

namespace {
std::vector<std::string> g_texts;
}  // namespace

std::vector<std::string>* call_DataPathTextFake() { return &g_texts; }

void call_DataPathTextCommand(const char* text) {
  PLACEHOLDER("call_DataPathTextCommand");
  g_texts.emplace_back(text);
}
