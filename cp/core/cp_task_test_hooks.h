// Test support only, for the cp task module. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only cp_task.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

// Whether the task entry starts RF control, the audio codec flag, the audio
// output stage and levels, and the RF/audio path arbiter (on by default). Tests of other layers, written for a
// machine whose CP task did not touch that hardware, boot with it off; it
// stays as set across cp_TaskTestReset.
void cp_TaskTestRadioSteps(bool on);

// The answer 0x0C36 to the start messages: byte 0 (refused) while set;
// cleared by cp_TaskTestReset.
void cp_TaskTestRefuseStart(bool refuse);

// CpState 0, start flag 0, the own entry and route notice, starts accepted.
void cp_TaskTestReset();
