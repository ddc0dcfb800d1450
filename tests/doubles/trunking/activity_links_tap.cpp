#include "tests/doubles/trunking/activity_links_tap.h"

#include <string>

#include "tests/doubles/call_record.h"

namespace {

TrkLinksTap g_tap;

void Notice(const char* entry, const uint32_t* value, const char* text) {
  std::string call = tk_CallText(entry, value != nullptr ? 1 : 0, value);
  if (text != nullptr) call += std::string(" ") + text;
  g_tap(call.c_str());
}

}  // namespace

void trk_ActivityLinksTestTap(TrkLinksTap tap) {
  g_tap = tap;
  (void)trk_ActivityLinksNoticeTestSet(tap != nullptr ? Notice : nullptr);
}
