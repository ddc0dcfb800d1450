// A tap on the network scan's selection requests, for the tests that watch
// them: the tap sees each request as it is made ("pers_NetScanSelectMember
// 1", "pers_NetScanSelectEntry 0 2 1", "pers_NetScanChangeComplete"), then
// the scan's own runs. It goes in through the requests hook; null takes it
// off.
#pragma once

#include <string>

#include "cp/netscan/net_scan_select.h"

using NetScanSelectTapFn = void (*)(const std::string& call);
void pers_NetScanSelectTestTap(NetScanSelectTapFn tap);
