// A tap on what the network scan asks of the CP task, for the tests that
// watch it: the tap sees each ask as a text ("path 1", "measure 3",
// "listener set", "monitor 1 1 2 1 0 0 0 0", "arm", "listener clear",
// "event 1805", "sample") as it is posted. It goes in through the scan's ask
// notice hook; null takes it off.
#pragma once

#include "cp/netscan/net_scan.h"

using NetScanTraceFn = void (*)(const char* what);
void pers_NetScanTraceTap(NetScanTraceFn fn);
