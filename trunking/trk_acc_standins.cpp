#include "trunking/trk_acc_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkAccFake g;
}  // namespace

TrkAccFake* trk_AccFake() { return &g; }
void trk_AccFakeReset() { g = {}; }

uint32_t trk_GetLinkIdentity() {
  PLACEHOLDER("trk_GetLinkIdentity");
  return g.link_identity;
}


bool trk_SiteStateCheckA(uint16_t, uint16_t, uint32_t, uint32_t) {
  PLACEHOLDER("trk_SiteStateCheckA");
  return g.site_check_a;
}

bool trk_SiteStateCheckB(uint16_t, uint16_t, uint32_t, uint32_t) {
  PLACEHOLDER("trk_SiteStateCheckB");
  return g.site_check_b;
}

void trk_PostReportEvent(uint32_t value, TrkReportEventFn fn) {
  PLACEHOLDER("trk_PostReportEvent");
  sys_StandinRecord(g, "trk_PostReportEvent " + std::to_string(value));
  if (g.report_listeners.size() < 64) g.report_listeners.emplace_back(value, fn);
}

void trk_AccFakeReportEvent(uint32_t value) {
  for (const auto& [v, fn] : g.report_listeners)
    if (v == value && fn != nullptr) fn(value);
}
