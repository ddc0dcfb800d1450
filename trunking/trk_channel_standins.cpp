#include "trunking/trk_channel_standins.h"

#include "core/fatal.h"
#include "cp/network/tx_permission.h"
#include "platform/hal/hal.h"

namespace {
TrkChannelStandinsFake g;
}  // namespace

TrkChannelStandinsFake* trk_ChannelStandinsFake() { return &g; }

uint32_t trk_TxPermissionCheck(uint32_t network_type, TxPermissionRequest request) {
  PLACEHOLDER("trk_TxPermissionCheck");
  ++g.checks;
  g.last_type = network_type;
  return cp_ConvBusyCheck(request);
}

void trk_TxPermissionCancel() {
  PLACEHOLDER("trk_TxPermissionCancel");
  ++g.cancels;
}

void trk_AddChannelListener(TrkChannelListenerFn fn, uint32_t argument) {
  PLACEHOLDER("trk_AddChannelListener");
  for (TrkChannelListenerFn l : g.listeners) {
    if (l == fn) return;
  }
  for (uint32_t i = 0; i < TRK_CHANNEL_LISTENERS; ++i) {
    if (g.listeners[i] != nullptr) continue;
    g.listeners[i] = fn;
    g.arguments[i] = argument;
    return;
  }
  SYS_FATAL(TRK_CHANNEL_LISTENERS, 0);
}

void trk_RemoveChannelListener(TrkChannelListenerFn fn) {
  PLACEHOLDER("trk_RemoveChannelListener");
  for (TrkChannelListenerFn& l : g.listeners) {
    if (l == fn) l = nullptr;
  }
}

void trk_ChannelActivityNotify() {
  PLACEHOLDER("trk_ChannelActivityNotify");
  ++g.notices;
}

uint32_t trk_ChannelActivityVerdict() {
  PLACEHOLDER("trk_ChannelActivityVerdict");
  return g.verdict;
}

void trk_ChannelListenersCall(const TrkChannelReport* report) {
  // A listener may remove itself (and the others) while the table is walked.
  for (uint32_t i = 0; i < TRK_CHANNEL_LISTENERS; ++i) {
    const TrkChannelListenerFn fn = g.listeners[i];
    if (fn != nullptr) fn(report, g.arguments[i]);
  }
}

uint32_t trk_ChannelListenerCount() {
  uint32_t n = 0;
  for (TrkChannelListenerFn l : g.listeners) n += l != nullptr ? 1 : 0;
  return n;
}

void trk_ChannelStandinsTestReset() { g = {}; }
