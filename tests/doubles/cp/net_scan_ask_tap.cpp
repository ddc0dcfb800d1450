#include "tests/doubles/cp/net_scan_ask_tap.h"

#include "tests/doubles/call_record.h"

namespace {
NetScanTraceFn g_tap;
}  // namespace

void pers_NetScanTraceTap(NetScanTraceFn fn) {
  g_tap = fn;
  (void)pers_NetScanAskNoticeTestSet(fn != nullptr ? tk_CallTextNotice<&g_tap> : nullptr);
}
