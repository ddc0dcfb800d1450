// A tap called with each traffic key report as it is sent. It goes in
// through the module's report notice hook; null (or a power-up) takes it
// off.
#pragma once

#include "trunking/traffic_keys.h"

using TrkKeyReportTap = TrkKeyReportNoticeFn;
inline void trk_KeyReportTap(TrkKeyReportTap tap) { (void)trk_KeyReportNoticeTestSet(tap); }
