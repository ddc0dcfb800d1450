#include "tests/doubles/cp/net_scan_select_tap.h"

namespace {

NetScanSelectTapFn g_tap;

std::string Num(uint32_t v) { return std::to_string(v); }

void Tap(const std::string& call) {
  if (g_tap != nullptr) g_tap(call);
}

void Member(uint16_t channel) {
  Tap("pers_NetScanSelectMember " + Num(channel));
  pers_NetScanSelectsOwn()->member(channel);
}

void Entry(uint16_t listChannel, uint16_t member, uint8_t flag) {
  Tap("pers_NetScanSelectEntry " + Num(listChannel) + " " + Num(member) + " " + Num(flag));
  pers_NetScanSelectsOwn()->entry(listChannel, member, flag);
}

void ChangeComplete() {
  Tap("pers_NetScanChangeComplete");
  pers_NetScanSelectsOwn()->changeComplete();
}

constexpr NetScanSelects kTapped = {Member, Entry, ChangeComplete};

}  // namespace

void pers_NetScanSelectTestTap(NetScanSelectTapFn tap) {
  g_tap = tap;
  (void)pers_NetScanSelectsTestSet(tap != nullptr ? &kTapped : nullptr);
}
