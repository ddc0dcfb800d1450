// Test support only, for the CP task's DSP event intake. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only dsp_intake.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

// The receiver each DSP event reached: receiver is the name of the receiver,
// or "drop"; value the u16 or u8 handed on (0 for a block); block/size the
// payload copy the receiver was given.
using CpDspRowTap = void (*)(uint32_t event, const char* receiver, uint32_t value, const uint8_t* block,
                             uint32_t size);
void cp_DspRowTap(CpDspRowTap tap);

// The row tap off.
void cp_DspIntakeTestReset();
