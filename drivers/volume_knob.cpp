#include "drivers/volume_knob.h"

#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/adc.h"
#include "drivers/io_tasks.h"
#include "drivers/volume_knob_test_hooks.h"

namespace {

struct Volume {
  uint8_t last;
  bool initialised;
  bool suppressed;
  uint8_t base;
  VolumeLevelFn callback;
  VolumeHookFn hook;
};

Volume g_vol;

void MappedChange(uint8_t level) {
  if (g_vol.hook != nullptr) g_vol.hook(io_VolumeMap(g_vol.base, level), 1);
}

uint8_t Read() {
  uint8_t level = 0;
  (void)io_ReadVolumeKnob(&level);
  return level;
}

}  // namespace

uint8_t io_VolumeMap(uint8_t base, uint8_t level) {
  return static_cast<uint8_t>(base + ((255u - base) * level) / 255u);
}

void io_VolumeUpdate(uint8_t reading) {
  const int diff = static_cast<int>(reading) - static_cast<int>(g_vol.last);
  const bool to_zero = reading == 0 && g_vol.last != 0;
  if (g_vol.initialised && diff <= IO_VOLUME_DEADBAND && diff >= -IO_VOLUME_DEADBAND && !to_zero) return;
  g_vol.last = reading;
  g_vol.initialised = true;
  if (!g_vol.suppressed && g_vol.callback != nullptr) g_vol.callback(reading);
}

void io_VolumePoll() { io_VolumeUpdate(Read()); }

uint8_t io_VolumeLevel() { return g_vol.initialised ? g_vol.last : Read(); }

void io_VolumeSuppress() { g_vol.suppressed = true; }

VolumeLevelFn io_VolumeSetCallback(VolumeLevelFn fn) {
  const VolumeLevelFn previous = g_vol.callback;
  g_vol.callback = fn;
  return previous;
}

void io_SetVolumeMapping(uint8_t base, uint8_t second, VolumeHookFn hook) {
  g_vol.hook = hook;
  constexpr uint16_t kSize = sizeof(TaskMessage) + 4;
  auto* m = static_cast<TaskMessage*>(sys_Malloc(kSize));
  m->size = kSize;
  m->id = IO_HAL_MSG_VOLUME_MAPPING;
  m->kind = MSG_KIND_HEAP_BUILT;
  auto* body = reinterpret_cast<uint8_t*>(m + 1);
  body[0] = base;
  body[1] = second;
  body[2] = 0;
  body[3] = 0;
  sys_SendMessage(TASK_HAL, IO_HAL_MSG_VOLUME_MAPPING, m);
}

void io_VolumeMappingApply(uint8_t base) {
  g_vol.base = base;
  if (g_vol.hook != nullptr) g_vol.hook(io_VolumeMap(base, io_VolumeLevel()), 0);
  g_vol.callback = MappedChange;
}

void io_VolumeTestReset() { g_vol = Volume{}; }
