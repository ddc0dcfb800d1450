#include "cp/cp_tx_reports.h"

#include "cp/channel/phys_channel.h"
#include "platform/hal/hal.h"

namespace {
CpTxReports g_r;
}  // namespace

void cp_PostTemperatureBand(uint32_t band) {
  PLACEHOLDER("cp_PostTemperatureBand");
  g_r.band_posts++;
  g_r.band = band;
}

// The inhibit mask reaches the channel modes as the synthesizer notice.
void cp_PostTxInhibitMask(uint32_t mask) {
  g_r.mask_posts++;
  g_r.mask = mask;
  cp_PostRfNotice(&mask);
}

void cp_ReportSupplyCondition(uint32_t condition) {
  PLACEHOLDER("cp_ReportSupplyCondition");
  g_r.supply_reports++;
  g_r.supply = condition;
}

const CpTxReports& cp_TxReportsTestView() { return g_r; }
void cp_TxReportsTestReset() { g_r = CpTxReports{}; }
