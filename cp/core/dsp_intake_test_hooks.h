// Test support only, for the CP task's DSP event intake. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only dsp_intake.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

// The notice of the receiver each DSP event reached: receiver is the name of
// the receiver, or "drop"; value the u16 or u8 handed on (0 for a block);
// block/size the payload copy the receiver was given. At start-up the
// intake's own, which does nothing (cp_DspRowNoticeOwn); a test that watches
// the rows puts its own here (null, or the reset: the own again); the one in
// place before is returned.
using CpDspRowNoticeFn = void (*)(uint32_t event, const char* receiver, uint32_t value, const uint8_t* block,
                                  uint32_t size);
CpDspRowNoticeFn cp_DspRowNoticeOwn();
CpDspRowNoticeFn cp_DspRowNoticeTestSet(CpDspRowNoticeFn notice);

// The own row notice back.
void cp_DspIntakeTestReset();
