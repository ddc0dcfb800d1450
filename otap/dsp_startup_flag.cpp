#include "otap/dsp_startup_flag.h"

#include "core/fatal.h"
#include "radio_hw/dsp_command.h"
#include "storage/codeplug_db.h"

void cp_SetDspStartupFlag() {
  if (!db_AreAllInstancesOpen()) return;
  if (!db_IsInstanceOpen(1)) SYS_FATAL(0, 0);
  const uint32_t value = db_ReadField(nullptr, CP_DSP_STARTUP_FLAG_FIELD, 0, 0, 32, 0, 0);
  dsp_Cmd142(value != 0 ? 1 : 0);
}
