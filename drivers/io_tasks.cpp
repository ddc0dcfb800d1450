#include "drivers/io_tasks.h"

#include "core/fault_log.h"
#include "core/flash_regions.h"
#include "core/random.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/watchdog.h"
#include "drivers/board_bringup.h"
#include "drivers/board_identity.h"
#include "drivers/board_profile.h"
#include "drivers/bt_serial_pipe.h"
#include "drivers/dio.h"
#include "drivers/framed_link.h"
#include "drivers/io_expander.h"
#include "drivers/leds.h"
#include "drivers/motion.h"
#include "drivers/rtc.h"
#include "drivers/serial_device.h"
#include "drivers/spi_bus.h"
#include "drivers/io_tasks_test_hooks.h"
#include "drivers/upcalls.h"
#include "drivers/volume_knob.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kSpeakerReg = 1;

// The serial accessory link's two mutexes, made before the scheduler runs.
KernMutex g_acc_mutex[2];
bool g_early_done;
SwTimer* g_hal_timer;

void HalTick() { sys_SendEvent(TASK_HAL, IO_HAL_MSG_TICK, 0); }

}  // namespace

void io_IoEarlyInit() {
  if (g_early_done) return;
  for (KernMutex& m : g_acc_mutex) kern_MutexInit(&m);
  g_early_done = true;
}

void io_IoHiTaskStart() {
  io_DioLateInit();
  // DSP image load, 21 ms, host link start and the alive check; a failed
  // load or an answer other than 1 stops the system.
  dsp_StartSequence();
  // The audio mutex is made here, before opcode 35 first takes it; the
  // expander makes its own, so nothing is handed over later.
  (void)ioapas_AudioMutex();
  ioapas_SetAudioVariant(0);
  (void)io_BoardPassValueA(ioapas_OutputInit());
  io_FramedLinkStart();
  const uint64_t uid = sys_FlashUniqueId();
  sys_RandomSeed(static_cast<uint32_t>(uid >> 32) ^ static_cast<uint32_t>(uid));
  // The board's remaining IO start.
  io_SerialInit();
  io_BoardConfigSet(IO_BOARD_CONFIG_IO_HI);
  io_SpiInit();
  io_ExpanderInit();
  io_ExpanderWrite(kSpeakerReg, 4, 0xF);
  io_ExpanderWrite(kSpeakerReg, 1, 0xB);
  io_BoardIoHiStart();
  io_BtSerialClearSink();
  io_ExpanderInputStart();
  ioapas_SetAudioMode(0);
  io_RtcStart();
}

void io_IoHiMessage(TaskMessage* m) {
  switch (m->id) {
    case IO_HI_MSG_SUPPLY_CHECK:
      iotxrx_EnableSupplyCheck();
      break;
    case IO_HI_MSG_MOTION_CONFIGURE:
      io_MotionConfigure(m);
      break;
    default:
      break;
  }
}

void io_HalTaskStart() {
  g_hal_timer = sys_TimerCreateFn(HalTick);
  sys_TimerStart(g_hal_timer, IO_HAL_TICK_MS);
}

void io_HalMessage(TaskMessage* m) {
  const auto* body = reinterpret_cast<const uint8_t*>(m + 1);
  switch (m->id) {
    case IO_HAL_MSG_TICK:
      pers_SetWatchdogPeriod();
      sys_TimerStart(g_hal_timer, IO_HAL_TICK_MS);
      return;
    case IO_HAL_MSG_VOLUME_MAPPING:
      if (m->size < sizeof(TaskMessage) + 2) break;
      io_VolumeMappingApply(body[0]);
      return;
    case IO_HAL_MSG_FLAG:
    case IO_HAL_MSG_NOP_A:
    case IO_HAL_MSG_NOP_B:
      return;
    case IO_HAL_MSG_LINE_A_ON:
      io_IndicatorLineSet(IO_INDICATOR_A, 1);
      return;
    case IO_HAL_MSG_LINE_A_OFF:
      io_IndicatorLineSet(IO_INDICATOR_A, 0);
      return;
    case IO_HAL_MSG_LINES_OFF:
      io_IndicatorLineSet(IO_INDICATOR_A, 0);
      io_IndicatorLineSet(IO_INDICATOR_B, 0);
      return;
    case IO_HAL_MSG_LINE_B_ON_A_OFF:
      io_IndicatorLineSet(IO_INDICATOR_B, 1);
      io_IndicatorLineSet(IO_INDICATOR_A, 0);
      return;
    case IO_HAL_MSG_LINES_ON:
      io_IndicatorLineSet(IO_INDICATOR_A, 1);
      io_IndicatorLineSet(IO_INDICATOR_B, 1);
      return;
    default:
      log_Error(IO_HAL_LOG_UNKNOWN, HAL_CALLER(), m->id, m->size);
      return;
  }
  log_Error(IO_HAL_LOG_SHORT, HAL_CALLER(), m->id, m->size);
}

void io_IoTasksTestReset() {
  g_early_done = false;
  g_hal_timer = nullptr;
}
