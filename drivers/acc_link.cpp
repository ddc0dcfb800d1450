#include "drivers/acc_link.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "drivers/acc_link_test_hooks.h"
#include "platform/hal/hal.h"

namespace {

struct AccLink {
  IoDevice* device;
  uint8_t port = IO_PORT_NONE;
  SwTimer* poll_timer;
  SwTimer* command_timer;
  uint8_t mode;
  uint32_t desired;
  uint8_t command_pending;
  uint8_t misses;          // wraps: after 256 misses the keep-alive goes out again
  uint8_t status_count;
  uint8_t key_state;       // 1 pressed, 0 released
  uint8_t last_key;
  uint32_t target_task;
  uint16_t link_event_id;  // 0: none
  uint16_t key_report_id;  // 0: none
};

AccLink g_acc;

uint32_t Pc() { return hal_CodeAddr32(reinterpret_cast<const void*>(&io_AccLinkSend)); }

bool Owned() { return io_PortIsOwnedBy(IO_PORT_OWNER_ACC_LINK, g_acc.port); }

void LinkLoss() {
  if (g_acc.link_event_id != 0) sys_SendEvent(g_acc.target_task, g_acc.link_event_id, 0);
}

// Message layout: TaskMessage head (size 16, id, kind), u32 key code, u32 pressed.
void KeyReport(uint8_t code, uint8_t pressed) {
  if (g_acc.key_report_id == 0) return;
  auto* m = static_cast<TaskMessage*>(sys_Malloc(IO_ACC_KEY_REPORT_SIZE));
  m->size = IO_ACC_KEY_REPORT_SIZE;
  m->id = g_acc.key_report_id;
  m->kind = MSG_KIND_HEAP_BUILT;
  auto* body = reinterpret_cast<uint8_t*>(m + 1);
  sys_PutBe32(body, code);
  sys_PutBe32(body + 4, pressed);
  sys_SendMessage(g_acc.target_task, g_acc.key_report_id, m);
}

void Status(uint8_t b) {
  if (b & 0x40) {
    if (++g_acc.status_count > IO_ACC_STATUS_LIMIT) LinkLoss();
    return;
  }
  g_acc.status_count = 0;
  if (((b >> 2) & 0x7) != IO_ACC_CONNECT) {
    LinkLoss();
    return;
  }
  if (g_acc.mode != IO_ACC_MODE_CONNECTED && g_acc.link_event_id != 0) {
    sys_SendEvent(g_acc.target_task, g_acc.link_event_id, 1);
  }
  g_acc.mode = IO_ACC_MODE_CONNECTED;
  if (g_acc.poll_timer != nullptr) (void)sys_TimerStop(g_acc.poll_timer);
  io_AccLinkCommand(static_cast<uint8_t>(g_acc.desired));
}

void Key(uint8_t b) {
  const uint8_t code = b & 0xF;
  if ((b & 0x40) == 0) {
    g_acc.key_state = 1;
    g_acc.last_key = code;
    KeyReport(code, 1);
    return;
  }
  if (g_acc.key_state == 0 && code == g_acc.last_key) return;
  // A release of another key than the one pressed: that one's press first.
  if (g_acc.key_state == 0) KeyReport(g_acc.last_key, 1);
  g_acc.key_state = 0;
  g_acc.last_key = code;
  KeyReport(code, 0);
}

void OnByte(uint8_t b) {
  if ((b & 0x80) == 0) return;
  const uint8_t group = (b >> 4) & 0x3;
  const bool connected = g_acc.mode == IO_ACC_MODE_CONNECTED;
  if (group == 0x3) {
    io_AccLinkSend(b);
    if (connected) Key(b);
  } else if (group == 0x2) {
    if (!connected) return;
    g_acc.command_pending = 0;
    if ((b & 0x3) != g_acc.desired) io_AccLinkCommand(static_cast<uint8_t>(g_acc.desired));
  } else {
    Status(b);
  }
}

void RxNotify(uint32_t);

void RxStep(void*) {
  if (!Owned() || g_acc.device == nullptr) return;
  uint8_t bytes[IO_ACC_RX_MAX];
  const uint16_t n = io_DevRead(g_acc.device, bytes, sizeof bytes);
  for (uint16_t i = 0; i < n; i++) OnByte(bytes[i]);
  // A byte handled above may have lost the port (a write that closed it).
  if (g_acc.device != nullptr) io_DevNotifyOnRx(g_acc.device, 1, 0, RxNotify);
}

void RxNotify(uint32_t) { sys_PostCallNoArgs(TASK_PERS, RxStep); }

}  // namespace

const PortOwnerOps g_io_AccLinkPortOps = {io_AccLinkOpen, io_AccLinkClose};

// The timers are made on the first open and kept: a re-open reuses them
// rather than leaving two stopped timers behind on each cycle.
uint32_t io_AccLinkOpen(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  g_acc.key_state = 1;
  if (g_acc.poll_timer == nullptr) g_acc.poll_timer = sys_TimerCreateEvent(IO_ACC_MSG_POLL, TASK_PERS);
  if (g_acc.command_timer == nullptr) {
    g_acc.command_timer = sys_TimerCreateEvent(IO_ACC_MSG_COMMAND_TIMER, TASK_PERS);
  }
  sys_TimerStartPeriodic(g_acc.poll_timer, IO_ACC_POLL_MS);
  SerialPortConfig config;
  io_DevGetConfig(device, &config);
  config.rate = IO_ACC_RATE_CODE;
  io_DevSetConfig(device, &config);
  g_acc.port = static_cast<uint8_t>(io_DevGetPortNumber(device));
  g_acc.device = device;
  io_DevNotifyOnRx(device, 1, 0, RxNotify);
  return 0;
}

void io_AccLinkClose(IoDevice*, PortBridge*, IoDevice*, IoDevice*) {
  if (g_acc.poll_timer != nullptr) (void)sys_TimerStop(g_acc.poll_timer);
  if (g_acc.command_timer != nullptr) (void)sys_TimerStop(g_acc.command_timer);
  g_acc.device = nullptr;
  g_acc.port = IO_PORT_NONE;
}

// A byte the device does not take is logged and dropped, never fatal: an
// accessory that holds flow control fills the transmit ring, and the poll
// and command timers send again.
void io_AccLinkSend(uint8_t b) {
  IoDevice* d = g_acc.device;
  if (d == nullptr || io_DevWrite(d, &b, 1) != 1) log_Error(IO_ACC_LOG_SHORT_WRITE, Pc(), b, 0);
}

void io_AccLinkCommand(uint8_t nibble) {
  if (!Owned()) return;
  g_acc.command_pending = 1;
  io_AccLinkSend(static_cast<uint8_t>(IO_ACC_COMMAND | nibble));
  if (g_acc.command_timer != nullptr) sys_TimerStart(g_acc.command_timer, IO_ACC_COMMAND_MS);
}

void io_LinkMessage2401(TaskMessage*) {
  if (!Owned()) return;
  if (g_acc.mode == IO_ACC_MODE_KEEP_ALIVE_SENT) {
    if (++g_acc.misses > IO_ACC_MISS_LIMIT) {
      LinkLoss();
      return;
    }
  } else {
    g_acc.misses = 0;
  }
  g_acc.mode = IO_ACC_MODE_KEEP_ALIVE_SENT;
  io_AccLinkSend(IO_ACC_KEEP_ALIVE);
}

void io_LinkMessage2402(TaskMessage*) {
  if (Owned() && g_acc.command_pending) io_AccLinkCommand(static_cast<uint8_t>(g_acc.desired));
}

void io_LinkSetMode2403(uint32_t nibble) {
  g_acc.desired = nibble;
  io_AccLinkCommand(static_cast<uint8_t>(nibble));
}

void io_LinkMessage2404(TaskMessage* m) {
  if (m->size < IO_ACC_TARGET_BYTES) {
    log_Error(IO_ACC_LOG_SHORT_MESSAGE, HAL_CALLER(), m->id, m->size);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  g_acc.target_task = sys_GetBe32(p + IO_ACC_TARGET_AT_TASK);
  g_acc.link_event_id = sys_GetBe16(p + IO_ACC_TARGET_AT_EVENT);
  g_acc.key_report_id = sys_GetBe16(p + IO_ACC_TARGET_AT_KEY);
}

AccLinkState io_AccLinkState() {
  return {g_acc.port,     g_acc.mode,      g_acc.desired,     g_acc.command_pending,
          g_acc.misses,   g_acc.status_count, g_acc.key_state, g_acc.last_key,
          g_acc.target_task, g_acc.link_event_id, g_acc.key_report_id};
}

void io_AccLinkTestReset() { g_acc = AccLink{}; }
