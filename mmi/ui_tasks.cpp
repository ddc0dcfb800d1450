#include "mmi/ui_tasks.h"

#include "pers/status/status_slots.h"
#include "platform/hal/hal.h"

namespace {

MmiMessageTap g_tap;
MmiModeTap g_modeTap;

}  // namespace

void mmi_EngineMessageTap(MmiMessageTap tap) { g_tap = tap; }
void mmi_EngineModeTap(MmiModeTap tap) { g_modeTap = tap; }

void mmi_EngineTapMessage(const TaskMessage* m) {
  if (g_tap == nullptr) return;
  const uint32_t size = m->size >= sizeof(TaskMessage) ? m->size - sizeof(TaskMessage) : 0;
  g_tap(m->id, reinterpret_cast<const uint8_t*>(m + 1), size);
}

void mmi_EngineTapMode(uint32_t mode) {
  if (g_modeTap != nullptr) g_modeTap(mode);
}

