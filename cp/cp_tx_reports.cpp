#include "cp/cp_tx_reports.h"

#include "cp/channel/phys_channel.h"

namespace {
CpTxReports g_r;
}  // namespace

// The inhibit mask reaches the channel modes as the synthesizer notice.
void cp_PostTxInhibitMask(uint32_t mask) {
  g_r.mask_posts++;
  g_r.mask = mask;
  cp_PostRfNotice(&mask);
}

const CpTxReports& cp_TxReportsTestView() { return g_r; }
void cp_TxReportsTestReset() { g_r = CpTxReports{}; }
