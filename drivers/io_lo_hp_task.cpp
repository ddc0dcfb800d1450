#include "drivers/io_lo_hp_task.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/watchdog.h"
#include "drivers/accessory.h"
#include "drivers/adc.h"
#include "drivers/dio.h"
#include "drivers/io_expander.h"
#include "drivers/logical_inputs.h"
#include "drivers/motion.h"
#include "drivers/position_selector.h"
#include "drivers/rtc.h"
#include "drivers/io_lo_hp_task_test_hooks.h"
#include "drivers/upcalls.h"
#include "platform/hal/hal.h"

namespace {

uint16_t g_counter;

void OnSignal0(uint8_t, uint8_t state) { io_AccessorySignal0Changed(state); }

}  // namespace

void io_AccessoryMessageFill(TaskMessage* m, uint32_t state) {
  m->size = IO_LO_HP_MSG_ACCESSORY_SIZE;
  m->id = IO_LO_HP_MSG_ACCESSORY;
  m->kind = MSG_KIND_HEAP_BUILT;
  auto* body = reinterpret_cast<uint8_t*>(m + 1);
  const uint8_t node = sys_LocalNodeId();
  body[0] = node;
  body[1] = 0;
  body[2] = node;
  body[3] = 0;
  io_HeldInputPut(reinterpret_cast<uint8_t*>(m), 1 - (state != 0 ? 1u : 0u), 1);
}

void io_AccessorySignal0Changed(uint32_t state) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(IO_LO_HP_MSG_ACCESSORY_SIZE));
  io_AccessoryMessageFill(m, state);
  sys_SendMessage(TASK_PERS, IO_LO_HP_MSG_ACCESSORY, m);
}

void io_IoLoHpTaskStart() {
  const int32_t seconds = io_RtcGetTime(nullptr);
  if (seconds != -1) log_TimeReference(sys_NowUs(), static_cast<uint32_t>(seconds));
  io_AdcCalibrationStart();
  if (!iotxrx_SupervisionStart()) log_Error(IO_LO_HP_LOG_SUPERVISION, HAL_HERE(), 0, 0);
  io_AccessoryInit();
  io_AccessorySignal0Changed(io_AccessorySetSignalCallback(0, OnSignal0));
  io_InputInit();
  io_SelectorInit();
  io_ExpanderInput3Enable();
}

bool io_IoLoHpWaitPass() {
  if (io_IsInputAsserted(IO_INPUT_SUPPLY_READY) == IO_INPUT_ASSERTED && io_IsAdc2InMidBand()) return true;
  io_PinSet(IO_LO_HP_HOLD_PIN);
  pers_SetWatchdogPeriod();
  io_InputRefresh();
  return false;
}

void io_IoLoHpPoll() {
  sys_TimerFreeDeleted();
  io_AccessoryPoll();
  if (g_counter > IO_LO_HP_PEAK_AFTER) {
    g_counter = 0;
    dsp_PeakMetersCheckPost();
  }
  if (g_counter == IO_LO_HP_STACK_AT) dsp_StackCheckPost();
  ++g_counter;
  io_InputRefresh();
  io_MotionPoll();
  io_RtcService();
}

uint16_t io_IoLoHpPollCounter() { return g_counter; }

void io_IoLoHpLoop() {
  while (!io_IoLoHpWaitPass()) hal_CpuRelax();
  io_PinClear(IO_LO_HP_HOLD_PIN);
  for (;;) {
    io_IoLoHpPoll();
    sys_TaskDelayMs(IO_LO_HP_POLL_MS);
    hal_CpuRelax();
  }
}

void io_IoLoHpTestReset() { g_counter = 0; }
