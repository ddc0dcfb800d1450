// Test-only view of the home content: the notice hook that sees the
// engine's calls of the home state (the call's name, its words in order,
// then its texts, as the engine's callers pass them). At start-up the
// module's own, which does nothing; a test that watches the calls puts its
// own in (null: the own again; it stays across the boot reset); the one
// before is returned.
#pragma once

#include <cstdint>

#include "ui/home/home_content.h"

constexpr uint32_t HOME_NOTICE_WORDS = 8;
struct HomeNotice {
  const char* call;
  uint32_t count;  // words used
  uint32_t words[HOME_NOTICE_WORDS];
  const char* text;   // null: none
  const char* text2;  // null: none
};
using HomeNoticeFn = void (*)(const HomeNotice& notice);
HomeNoticeFn ui_HomeNoticeOwn();
HomeNoticeFn ui_HomeNoticeTestSet(HomeNoticeFn fn);
