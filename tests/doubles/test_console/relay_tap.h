// A tap that sees every block the test console relays to the PERS task,
// just before it goes. It goes in through the console's relay notice hook;
// null takes it off.
#pragma once

#include "test_console/dsp_tap_commands.h"

using CctmRelayTap = CctmRelayNoticeFn;
inline void cctm_RelayTapSet(CctmRelayTap tap) { (void)cctm_RelayNoticeTestSet(tap); }
