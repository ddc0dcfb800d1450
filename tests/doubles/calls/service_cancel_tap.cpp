#include "tests/doubles/calls/service_cancel_tap.h"

namespace {

ServiceCancelTestTapFn g_tap;

std::string Num(uint32_t v) { return std::to_string(v); }

void Post(const ServiceCancelRequest* r) {
  if (g_tap != nullptr && g_tap("call_ServiceCancelPost " + Num(r->serviceType) + " reason " + Num(r->reason) +
                                    " target " + Num(r->target.kind) + " mode " + Num(r->sendMode),
                                r))
    return;
  call_ServiceCancelEntriesOwn()->post(r);
}

void Abort(uint32_t serviceType) {
  if (g_tap != nullptr && g_tap("call_ServiceCancelAbort " + Num(serviceType), nullptr)) return;
  call_ServiceCancelEntriesOwn()->abort(serviceType);
}

constexpr ServiceCancelEntries kTapped = {Post, Abort};

}  // namespace

void call_ServiceCancelTestTap(ServiceCancelTestTapFn tap) {
  g_tap = tap;
  (void)call_ServiceCancelEntriesTestSet(tap != nullptr ? &kTapped : nullptr);
}
