#include "mmi/ui_tasks.h"

#include "mmi/engine/dump_service.h"
#include "mmi/engine/engine_standins.h"
#include "mmi/engine/lamps.h"
#include "mmi/engine/notification_dispatch.h"
#include "mmi/low/backlight.h"
#include "mmi/low/indications.h"
#include "mmi/low/key_input.h"
#include "mmi/low/user_feedback.h"
#include "pers/status/status_slots.h"
#include "platform/hal/hal.h"

namespace {

MmiMessageTap g_tap;

}  // namespace

void mmi_EngineMessageTap(MmiMessageTap tap) { g_tap = tap; }

void mmi_EngineTaskStart() {
  pers_StatusSlotsInit();
  mmi_KeyInit();
  mmi_IndicationInit();
  mmi_BacklightInit();
  mmi_S1Init();
  mmi_S2Init();
  mmi_T1Init();
  mmi_T2Init();
  PLACEHOLDER("mmi_EngineTaskStart");
}

void mmi_StatusActivityNote(uint8_t) { PLACEHOLDER("mmi_StatusActivityNote"); }

void mmi_ModeMessage(TaskMessage* m) {
  if (g_tap != nullptr) {
    const uint32_t size = m->size >= sizeof(TaskMessage) ? m->size - sizeof(TaskMessage) : 0;
    g_tap(m->id, reinterpret_cast<const uint8_t*>(m + 1), size);
  }
  PLACEHOLDER("mmi_ModeMessage");
  if (mmi_KeyMessage(m)) return;
  switch (m->id) {
    case MSG_ID_DUMP_COMMAND:
      mmi_OnDumpCommand(m);
      return;
    case MSG_ID_LAMP_QUERY:
      mmi_OnLampQuery(m);
      return;
    case MSG_ID_LAMP_REPORT:
      mmi_OnLampReport(m);
      return;
    case MSG_ID_LAMP_COMMAND:
      mmi_OnLampCommand(m);
      return;
    case MSG_ID_LAMP_CONTROL:
      mmi_OnLampControl(m);
      return;
    case MSG_ID_INDICATION_EXPIRED:
      mmi_OnIndicationExpired(m);
      return;
    default:
      break;
  }
  // Notifications for this unit's head (receiver node, byte 10).
  uint8_t head = 0;
  if (m->id >= 0x1C00 && m->id <= 0x1FFF && m->size >= 12 &&
      mmi_HeadIndexOf(reinterpret_cast<const uint8_t*>(m)[10], &head)) {
    (void)mmi_OnPersNotification(m);
  }
}
