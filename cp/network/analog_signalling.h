// The analog signalling service of network sub-type 1 as the radio operating
// state sees it: a thin adapter onto the sequential tone module of the radio
// hardware layer (its lifecycle, settings, encoder request and tone lengths).
//
// Lifecycle on entering sub-type 1: io_AnalogSignallingOpen once (the
// comparison buffers, the module's buffers and its three call-backs), then
// io_AnalogSignallingStart at every entry (the network's template and layout
// and the stored sequences; an earlier load is freed first, so entering 1
// again neither stops on allocated buffers nor leaks). On leaving:
// io_AnalogSignallingStop and io_AnalogSignallingRelease, then
// io_AnalogSignallingIdle.
//
// CP task only. The request's text stays the caller's (read during the call).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/network/radio_state.h"
#include "radio_hw/seq_tone_config.h"

void io_AnalogSignallingOpen(SeqStartFn start, SeqActivityFn activity, SeqClientQueryFn query);
void io_AnalogSignallingStart(uint16_t network, uint32_t channel);
void io_AnalogSignallingStop();
void io_AnalogSignallingRelease();
void io_AnalogSignallingIdle();
void io_AnalogSignallingRequest(const CpSignallingRequest* request);
void io_AnalogSignallingActivity(uint32_t arg);
void io_AnalogSignallingChannelApply();
void io_AnalogParamsApply(const SeqSystemConfig* config);
uint16_t io_AnalogDigitTimeGet();
// CP message 0x1810: both tone lengths take the body's second u32.
void io_HandleCpMsg1810(const TaskMessage* m);
