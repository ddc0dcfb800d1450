#include "tests/doubles/trunking/traffic_client_taps.h"

namespace {

TrafficRequestTap g_request_tap;
TrafficControlTap g_control_tap;

void Request(const TrafficRequest* request) {
  if (g_request_tap != nullptr)
    g_request_tap(request);
  else
    trk_ClientPostsOwn()->request(request);
}

void Control(const TrafficControl* control) {
  if (g_control_tap != nullptr)
    g_control_tap(control);
  else
    trk_ClientPostsOwn()->control(control);
}

constexpr TrafficClientPosts kTapped = {Request, Control};

void Apply() {
  const bool any = g_request_tap != nullptr || g_control_tap != nullptr;
  (void)trk_ClientPostsTestSet(any ? &kTapped : nullptr);
}

}  // namespace

void trk_ClientRequestTap(TrafficRequestTap tap) {
  g_request_tap = tap;
  Apply();
}

void trk_ClientControlTap(TrafficControlTap tap) {
  g_control_tap = tap;
  Apply();
}
