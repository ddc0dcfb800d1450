// The start-up call list: what the application start routine brings up, in
// order, before the scheduler runs, and what the start-up thread runs of the
// later layers between and after the task entries. The mechanism (the
// start-up thread, the task framework, the watchdog) is core's; this file
// only names the calls, so it includes every layer that has one.
#include "system/startup_list.h"

#include "core/boot_params.h"
#include "core/client_data.h"
#include "core/fatal.h"
#include "core/flash_regions.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/serial_flash.h"
#include "core/sw_timer.h"
#include "core/time_base.h"
#include "core/us_callback.h"
#include "core/watchdog.h"
#include "drivers/board_profile.h"
#include "drivers/io_tasks.h"
#include "drivers/supply_switch.h"
#include "mmi/engine/error_mode.h"
#include "pers/core/pers_ports.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/kernel/kernel.h"
#include "storage/block_manager.h"
#include "storage/codeplug_db.h"
#include "storage/flash_fs.h"
#include "storage/nv_store.h"
#include "system/port_config.h"

namespace {

constexpr uint8_t kMainInstance = 1;

}  // namespace

void sys_AppStart() {
  // Raise the interrupt level around the register-window flush; the host has
  // no windows to flush.
  kern_InterruptRestore(kern_InterruptDisable());
  sys_HeapInit();
  sys_ClockInit();
  sys_FlashInit();
  io_SupplyStart();
  sys_SpiFlashInit();
  sys_ImageSlotInit();
  sys_BootFlagsRead();
  sys_ImageInfoRead();
  sys_BootDecideStart();
  // Client data follows the hand-over (kept unless this is a power-up), not
  // the cold or warm decision: a restart after a fatal stop hands over
  // nothing, and a cold start clears only the crash record.
  sys_ClientDataRegister(sys_BootNotPowerUp());
  sys_CrashTrapInstall();
  io_IoEarlyInit();
  sys_TimerServiceInit();
  sys_UsCallbackInit();
  io_PortNetConfigProviderSet(&sys_NetPortConfigRead);
  io_BoardSerialInit();
  sys_StartupThreadCreate();
}

void sys_StartupAfterTaskEntry(uint32_t) { pers_SetWatchdogPeriod(); }

uint32_t sys_StartupCrashScreen() {
  const uint32_t flag =
      db_IsInstanceOpen(kMainInstance) ? db_ReadField(nullptr, SYS_CRASH_SCREEN_FIELD, 0, 0, 32, 0, 0) : 1;
  if (pers_PortUpdatePending() != 0) pers_ApplyBootPortLetter();
  if (flag == 0) mmi_ErrorShow(log_CrashDumpWord2());
  return flag != 0 ? 1 : 0;
}

void sys_StartupCommit() { nv_EndUpdate(nullptr); }

void sys_StartupBackgroundStart() {
  fs_LbmEnableErase();
  fs_StartRequests();
}
