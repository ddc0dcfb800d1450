// Test-only view of the CP task's core: the route each message took, the
// receiver each DSP event reached, and the reset of the statics between
// machine power-ups.
#pragma once

#include <cstdint>

#include "core/msg.h"

// route: the name of the receiver the message went to, or "drop".
using CpRouteTap = void (*)(uint16_t id, const char* route);
void cp_RouteTap(CpRouteTap tap);

// Sees every message before it is routed; true takes it (a fake of the
// receiver), false lets it go on. Cleared by cp_TaskTestReset.
using CpMessageTap = bool (*)(const TaskMessage* m);
void cp_MessageTap(CpMessageTap tap);

// receiver: the name of the receiver, or "drop"; value: the u16 or u8 handed
// on (0 for a block); block/size: the payload copy the receiver was given.
using CpDspRowTap = void (*)(uint32_t event, const char* receiver, uint32_t value, const uint8_t* block,
                             uint32_t size);
void cp_DspRowTap(CpDspRowTap tap);

// Whether the task entry starts RF control, the audio codec flag, the audio
// output stage and levels, and the RF/audio path arbiter (on by default). Tests of other layers, written for a
// machine whose CP task did not touch that hardware, boot with it off; it
// stays as set across cp_TaskTestReset.
void cp_TaskTestRadioSteps(bool on);

// The answer 0x0C36 to the start messages: byte 0 (refused) while set;
// cleared by cp_TaskTestReset.
void cp_TaskTestRefuseStart(bool refuse);

// CpState 0, start flag 0, taps off, the owner registry free, starts accepted.
void cp_TaskTestReset();
void cp_RadioOwnerTestReset();
