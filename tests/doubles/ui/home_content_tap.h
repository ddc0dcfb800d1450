// A tap that sees the engine's calls of the home state as text ("name
// args" as the engine's callers make them). It goes in through the home
// content's notice hook, which builds the text; null takes it off.
#pragma once

#include <string>

#include "ui/home/home_content_test_hooks.h"

using HomeTapFn = void (*)(const std::string& call);
inline HomeTapFn g_home_tap = nullptr;
inline void ui_HomeTapNotice(const HomeNotice& n) {
  std::string call = n.call;
  for (uint32_t i = 0; i < n.count && i < HOME_NOTICE_WORDS; ++i) call += " " + std::to_string(n.words[i]);
  if (n.text != nullptr) call += std::string(" ") + n.text;
  if (n.text2 != nullptr) call += std::string(" ") + n.text2;
  if (g_home_tap != nullptr) g_home_tap(call);
}
inline void ui_HomeTapSet(HomeTapFn fn) {
  g_home_tap = fn;
  (void)ui_HomeNoticeTestSet(fn != nullptr ? ui_HomeTapNotice : nullptr);
}
