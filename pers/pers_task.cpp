#include "pers/pers_task.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/console_reply.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/power_down.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/cp_platform_entries.h"
#include "cp/network/data_service.h"
#include "cp/network/inband_service.h"
#include "drivers/acc_link.h"
#include "drivers/serial_port_manager.h"
#include "drivers/socket_device.h"
#include "drivers/structured_log.h"
#include "pers/timed_switch.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "storage/codeplug_db.h"
#include "test_console/console_transport.h"

namespace {
uint16_t g_cp_start = CP_MSG_START_ALTERNATE;
PersMessageTap g_tap;
PersChannelRunningFn g_running;
bool g_running_told;
constexpr uint16_t kStartChannel = 0;
constexpr uint16_t kMsgChannelSelect = 0x1800;
constexpr uint16_t kEvtChannelRunning = 0x0C10;

// The selection of the start channel: 12 bytes.
void ChannelSelectSend() {
  struct {
    TaskMessage head;
    uint8_t body[4];
  } m{};
  m.head = {sizeof m, kMsgChannelSelect, MSG_KIND_PLAIN};
  sys_PutBe16(m.body, kStartChannel);
  sys_SendCopy(TASK_CP, &m.head);
}

// The start message: heap-built, 12 bytes, start flag 0.
void CpStartSend() {
  if (g_cp_start == 0) return;
  constexpr uint16_t kSize = 12;
  auto* m = static_cast<TaskMessage*>(sys_Malloc(kSize));
  std::memset(m, 0, kSize);
  m->size = kSize;
  m->id = g_cp_start;
  m->kind = MSG_KIND_HEAP_BUILT;
  sys_SendMessage(TASK_CP, g_cp_start, m);  // frees m
}
}  // namespace

void pers_CpStartSet(uint16_t id) { g_cp_start = id; }
void pers_ChannelRunningListenerSet(PersChannelRunningFn fn) {
  g_running = fn;
  g_running_told = false;
}
uint16_t pers_CpStartGet() { return g_cp_start; }
void pers_MessageTap(PersMessageTap tap) { g_tap = tap; }

// Until the task's start-up codeplug check exists: the check passes once
// every instance validated at start. The serial ports start here, after the
// IO_HI start has brought up the serial driver, then the radio event
// listener list.
void pers_TaskStart() {
  if (db_AreAllInstancesOpen()) db_MarkValidated();
  io_SocketRegistryStart();
  io_PortManagerInit();
  path_EventListenersInit();
  cp_PlatformEntriesInit();
  log_SmlogStart();
  pers_SwitchInit();
  // Until the task's own start-up chooses how the radio runs: the start
  // message of the setting.
  CpStartSend();
  // The in-band data service: its buffer's attach reaches a started CP task.
  cp_InbandServiceStart();
  cp_InbandSettingsLoad();
  if (g_cp_start == CP_MSG_START && db_AreAllInstancesOpen()) ChannelSelectSend();
  PLACEHOLDER("pers_TaskStart");
}

bool pers_AccLinkMessages(TaskMessage* m) {
  switch (m->id) {
    case IO_ACC_MSG_POLL:
      io_LinkMessage2401(m);
      return true;
    case IO_ACC_MSG_COMMAND_TIMER:
      io_LinkMessage2402(m);
      return true;
    case IO_ACC_MSG_DESIRED:
      if (m->size < sizeof(TaskMessage) + 4) {
        log_Error(IO_ACC_LOG_SHORT_MESSAGE, HAL_HERE(), m->id, m->size);
      } else {
        io_LinkSetMode2403(sys_GetBe32(reinterpret_cast<const uint8_t*>(m + 1)));
      }
      return true;
    case IO_ACC_MSG_TARGET:
      io_LinkMessage2404(m);
      return true;
    default:
      return false;
  }
}

void pers_TaskMessage(TaskMessage* m) {
  if (g_tap != nullptr) g_tap(m->id, reinterpret_cast<const uint8_t*>(m + 1), m->size - sizeof(TaskMessage));
  if (path_PowerMessageFilter(m)) return;
  if (m->id == CCTM_MSG_REPLY) {
    cctm_ReplyReceive(m);
    return;
  }
  if (pers_AccLinkMessages(m)) return;
  if (m->id == kEvtChannelRunning && !g_running_told && g_running != nullptr) {
    g_running_told = true;
    g_running(kStartChannel);
  }
  // The in-band data modem's reports: frames go to the in-band data service.
  switch (m->id) {
    case CP_MSG_MODEM_FRAME:
      cp_InbandFrameReceived(m);
      return;
    case CP_EVT_MODEM_SENT:
    case CP_EVT_MODEM_FRAME_START:
    case CP_EVT_MODEM_FRAME_END:
      return;
    case PD_MSG_DELIVERY:
      PLACEHOLDER("pers_TaskMessage");  // data service delivery, until the PERS routing
      pd_ServiceDeliveryMessage(m);
      return;
    case PD_MSG_CONFIRM:
      PLACEHOLDER("pers_TaskMessage");  // data service confirm, until the PERS routing
      pd_ServiceConfirmMessage(m);
      return;
    default:
      break;
  }
  PLACEHOLDER("pers_TaskMessage");
}

// Messages other than deferred calls have no meaning on this task: dropped.
void pers_IgnoreMessage(TaskMessage*) {}
