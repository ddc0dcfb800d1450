// What the driver tasks need of the layers above drivers. Each function here
// is defined by the layer named beside it and bound at link time; one
// declaration per call, each the only one.
#pragma once

#include <cstdint>

// ---- IO_HI task entry -------------------------------------------------------------

// The DSP start of the IO_HI task: boot load, 21 ms, link start, alive check
// (low byte 1); any failure stops the system (radio_hw: dsp_link.cpp).
void dsp_StartSequence();

// ---- Framed serial link: the DSP tunnel ----------------------------------------

// DSP opcode 157 with {u16 tag, u16 word count, 2 * count bytes of words};
// a failed command stops the system (radio_hw: dsp_command.cpp).
void dsp_LinkTunnelCommand(uint16_t tag, uint16_t count, const uint8_t* words);
// Puts the framed link's entries in place for DSP messages 78 (block) and
// 79 (status) (radio_hw: dsp_incoming.cpp).
void dsp_LinkTunnelEntriesSet();
