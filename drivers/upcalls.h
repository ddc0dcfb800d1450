// What the driver tasks need of the layers above drivers. Each function here
// is defined by the layer named beside it and bound at link time; one
// declaration per call, each the only one.
#pragma once

// ---- IO_HI task entry -------------------------------------------------------------

// The DSP start of the IO_HI task: boot load, 21 ms, link start, alive check
// (low byte 1); any failure stops the system (radio_hw: dsp_link.cpp).
void dsp_StartSequence();
