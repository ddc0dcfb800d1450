// Volume control knob: polled every 50 ms on PERIODIC_INDICATOR; a change of
// 8 or more (or a move to 0) goes to the level call-back. The HAL task's
// message 0x8805 sets the mapping of the level onto base..255 for a hook.
#pragma once

#include <cstdint>

constexpr uint8_t IO_VOLUME_DEADBAND = 7;  // changes up to this are not reported

using VolumeLevelFn = void (*)(uint8_t level);
using VolumeHookFn = void (*)(uint8_t level, uint8_t changed);

void io_VolumePoll();
// The poll's step with a reading already taken.
void io_VolumeUpdate(uint8_t reading);
uint8_t io_VolumeLevel();
void io_VolumeSuppress();  // test command 110: the call-back is no longer called
VolumeLevelFn io_VolumeSetCallback(VolumeLevelFn fn);  // the previous one
// Stores the hook and sends HAL message 0x8805 {base, second}.
void io_SetVolumeMapping(uint8_t base, uint8_t second, VolumeHookFn hook);
// HAL task, message 0x8805: store the base, call the hook with the mapped
// current level (changed 0), and map every later change onto it (changed 1).
void io_VolumeMappingApply(uint8_t base);
uint8_t io_VolumeMap(uint8_t base, uint8_t level);  // base + (255 - base) * level / 255
void io_VolumeTestReset();
