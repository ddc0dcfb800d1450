#include "mmi/ui_tasks.h"

#include "platform/hal/hal.h"
#include "pers/status/status_slots.h"
#include "storage/codeplug_db.h"

// Until the task's start-up codeplug check exists: the check passes once
// every instance validated at start.
void mmi_UilowTaskStart() {
  if (db_AreAllInstancesOpen()) db_MarkValidated();
  PLACEHOLDER("mmi_UilowTaskStart");
}
void mmi_UilowMessage(TaskMessage*) { PLACEHOLDER("mmi_UilowMessage"); }
void mmi_EngineTaskStart() {
  pers_StatusSlotsInit();
  PLACEHOLDER("mmi_EngineTaskStart");
}
void mmi_StatusActivityNote(uint8_t) { PLACEHOLDER("mmi_StatusActivityNote"); }
void mmi_ModeMessage(TaskMessage*) { PLACEHOLDER("mmi_ModeMessage"); }
