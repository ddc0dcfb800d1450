// Test mode entry; see test_mode_entry.h.
#include "test_console/test_mode_entry.h"

#include "core/fault_log.h"
#include "cp/network/network_context.h"
#include "cp/network/radio_state.h"
#include "platform/hal/hal.h"
#include "test_console/dsp_tap_commands.h"
#include "test_console/sibt_test_commands.h"

namespace {
uint8_t g_test_mode;
}  // namespace

void cctm_TestModeEnter() {
  if (!cctm_SibtSelectionEnsure()) log_Error(CCTM_LOG_ENTRY_NO_SELECTION, HAL_HERE(), 0, 0);
  g_test_mode = 1;
  cp_TestModeIndicationSet(1);
  cp_ChannelSelectionReset(0, 0);
  cctm_TapsClearBoth();
}

uint8_t cctm_TestModeActive() { return g_test_mode; }

void cctm_TestModeEntryTestReset() { g_test_mode = 0; }
