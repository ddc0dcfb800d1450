// The trunking layer's side of the CP task: its message handlers in the
// alternate state, the start step of that state, and the DSP events it takes.
// Messages and events for which trunking defines no action are consumed and
// counted (trk_CpHandlersTestView).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "trunking/trk_config.h"  // trk_SetForcedModeRequest

void trk_HooksReset();            // clears the four hook pointers (call-back pairs A and B)
void trk_HandleCpMsg105b(TaskMessage* m);
void trk_HandleCpMsg1800(TaskMessage* m);
void trk_HandleCpMsg1857(TaskMessage* m);
void trk_HandleCpMsg1858(TaskMessage* m);
void trk_HandleCpMsg1861(TaskMessage* m);
void trk_HandleCpMsg186c(TaskMessage* m);
void trk_HandleCpMsg1870(TaskMessage* m);
void trk_HandleCpMsg1876(TaskMessage* m);
void trk_HandleCpMsg1877(TaskMessage* m);
// CP routes 0x1802 and 0x1860: the trunking message counting flag (bit 7 of
// the shared state's flags); switching it off applies the transmit level
// again.
void trk_MessageCountingSet(uint8_t on);
void trk_SetUnitId(uint32_t unit);  // trk_ConfigSetOwnUnitId

// DSP events of the alternate state.
void trk_DspSignal(uint32_t selector);
void trk_DspEvent101(uint16_t value);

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

