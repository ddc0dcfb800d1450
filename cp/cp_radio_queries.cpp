#include "cp/cp_radio_queries.h"

#include "cp/channel/conv_machine.h"
#include "cp/network/activity_monitor.h"
#include "cp/scan/conv_scan.h"
#include "platform/hal/hal.h"

namespace {
CpQueryFake g_fake;
}

CpQueryFake* cp_QueryFake() { return &g_fake; }

// The audio path arbiter's exclusive request is the squelch override.
uint32_t cp_ExclusiveRequestGet() { return cp_SquelchOverrideGet(); }

// The conventional operation's mode word is its transmitting flag.
uint32_t cp_ConvModeGet() { return cp_ConvIsTransmitting() ? 1 : 0; }

bool cp_ScanUnmuteCondition() { return cp_ConvScanCandidateNoCheck(); }
