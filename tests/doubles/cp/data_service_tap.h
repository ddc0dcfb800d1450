// A tap on every message the packet data service registry sends (task, id
// and its body's host record), for the tests that watch the registry. It goes
// in through the registry's notice hook; null takes it off.
#pragma once

#include "cp/network/data_service.h"

using PdServiceTap = PdServiceNoticeFn;
inline void pd_ServiceTap(PdServiceTap tap) { (void)pd_ServiceNoticeTestSet(tap); }
