// The location service's entries that the system core and PERS call. Until
// the location service is built these record their calls.
#pragma once

#include <cstdint>

#include "core/upcalls.h"

// The reporting-mode event: u32 kind 0..5, u8 flag, u8 count (at most 20),
// u16 parameters[20].
struct LocModeEvent {
  uint32_t kind;
  uint8_t flag;
  uint8_t count;
  uint16_t parameters[20];
};
static_assert(sizeof(LocModeEvent) == 48);
using LocModeListener = void (*)(const LocModeEvent* event);
void loc_SetModeListener(LocModeListener fn);
uint32_t loc_IsReporting();  // the reporting flag

struct LocFake {
  LocModeListener listener;
  uint8_t reporting;
  uint32_t channel_opens;
  uint32_t closes;
  uint32_t ops[3];
};
LocFake* loc_Fake();
