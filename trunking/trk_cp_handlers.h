// The trunking layer's side of the CP task: its message handlers in the
// alternate state, the start step of that state, and the DSP events it takes.
// Messages and events for which trunking defines no action are consumed and
// counted (trk_CpHandlersTestView).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "trunking/trk_config.h"  // trk_SetForcedModeRequest
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint32_t TRK_TABLES_REPORT_MAX = 64;
struct TrkCpHandlersView {
  uint8_t report[TRK_TABLES_REPORT_MAX];  // the last 0x1861 body (bounded)
  uint32_t report_bytes;
  uint32_t reports;
  uint32_t hooks_resets;  // trk_HooksReset calls
  uint32_t msg_186c, msg_1870, msg_1876, msg_1877;
  uint32_t dsp_signals[2];  // by selector
  uint32_t dsp_event101;
  uint16_t last_dsp_event101;
};
TrkCpHandlersView trk_CpHandlersTestView();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_CpHandlersPowerUp();
void trk_CpHandlersTestReset();

