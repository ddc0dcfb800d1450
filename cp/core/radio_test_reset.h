// Test hook: the radio side as a fresh power-up finds it. RF control, audio
// and signalling, the channel machines, the P25 link, the trunking event
// bus, site status and channel identifiers, the CP task's shared
// state and the activity monitor forget what the previous machine held (its
// heap and timers went with it): a CP task that starts them finds them so,
// and a test that starts them by hand finds no block of an earlier heap.
#pragma once

#include "cp/channel/channel_test_hooks.h"
#include "cp/core/shared_state.h"
#include "cp/network/activity_monitor.h"
#include "p25/p25_test_hooks.h"
#include "radio_hw/iotxrx_test_hooks.h"
#include "radio_hw/test_hooks.h"
#include "trunking/trk_test_hooks.h"

inline void cp_RadioTestResetAll() {
  iotxrx_TestResetAll();
  ioapas_AudioTestResetAll();
  sig_SignallingTestResetAll();
  cp_ChannelTestResetAll();
  p25_TestPowerUpAll();
  trk_TestPowerUpAll();
  cp_SharedStateTestReset();
  cp_ActivityMonitorTestReset();
}
