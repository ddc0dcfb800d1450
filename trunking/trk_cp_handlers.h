// The trunking layer's side of the CP task: its message handlers in the
// alternate state, the start step of that state, and the DSP events it takes.
// Those not built yet are stand-ins with their final names.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "trunking/trk_config.h"  // trk_SetForcedModeRequest

void trk_HooksReset();            // clears the four hook pointers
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

