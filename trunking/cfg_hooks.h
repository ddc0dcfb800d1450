// Typed configuration lookups of radio-wide values and the fixed-answer
// hooks callers treat as adaptation points: three global flags, the
// persistent alert switch (variable 78, only while global bit 0x1220C is
// set), the pass-through and constant hooks.
//
// Runs on the caller's task; keeps no state of its own (variable 78 lives
// in the persistent-variable store).
#pragma once

#include <cstdint>

constexpr uint16_t CFG_NV_ITEM_78 = 78;

bool cfg_GetGlobalFlag1220C();  // bit 0x1220C
bool cfg_GetGlobalFlag10907();  // bit 0x10907
bool cfg_IsGlobal12215One();    // 0x12215 (8 bits) = 1
// Variable 78 (one byte, default 0) while bit 0x1220C is set; else 0.
uint8_t cfg_ReadNvItem78();
// Writes variable 78 inside an update session while bit 0x1220C is set.
void cfg_WriteNvItem78(uint8_t value);
// The saved enable of the external alert outputs: variable 78 as read and
// written above.
uint8_t cfg_AlertEnableSaved();
void cfg_AlertEnableSave(uint8_t value);

uint32_t cfg_PassThroughA(uint32_t x);
uint32_t cfg_PassThroughB(uint32_t x);
uint32_t cfg_PassThroughC(uint32_t x);
uint32_t cfg_PassThroughD(uint32_t x);
uint32_t cfg_ZeroHookA();
uint32_t cfg_ZeroHookB();
uint32_t cfg_ZeroHookC();
uint32_t cfg_ZeroHookD();
uint32_t cfg_ZeroHookE();
uint32_t cfg_OneHook();
// Reads the channel's network (the instance check) and answers 0.
uint32_t cfg_ChannelPrefixHook(uint16_t channel);
// Zeroes the outputs given; answers 0.
uint32_t cfg_ClearTwoOutputs(uint32_t x, uint8_t* out8, uint16_t* out16);
// Zeroes *out (when given); answers x.
uint32_t cfg_ClearOutputPassThrough(uint32_t x, uint32_t* out);
