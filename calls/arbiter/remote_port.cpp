#include "calls/arbiter/remote_port.h"

#include <cstring>

#include "calls/arbiter/remote_commands.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/power_down.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "drivers/dev_object.h"
#include "pers/core/pers_ports.h"
#include "platform/hal/hal.h"

namespace {

enum class Rx : uint8_t { Idle, Address, Class, Type, Length, Data };

// The port's rate code 5, no flow control, XON and XOFF 0, hold-off 100.
constexpr SerialPortConfig kPortConfig = {5, 0, 0, 0, 100};
constexpr uint16_t kIdleNotifyBytes = 7;
constexpr uint16_t kIdleNotifyMs = 1000;
constexpr uint16_t kFrameNotifyBytes = 1;
constexpr uint16_t kFrameNotifyMs = 100;
// At most one ring of the device per step (its notification limit).
constexpr uint32_t kStepCharsMax = IO_DEV_RX_NOTIFY_MAX;

struct Receiver {
  IoDevice* device;
  SwTimer* timer;
  SwStartCount starts;
  Rx state;
  uint32_t count;        // characters in text
  uint32_t field_start;  // the length field's first character
  uint32_t expected;     // data characters the length field announced
  uint32_t taken;        // data characters taken so far
  char text[REMOTE_PORT_BUFFER];
};

Receiver* g_rx;
struct {
  bool wanted;
  uint32_t api_type;
} g_config;

void Idle(Receiver* r) {
  r->state = Rx::Idle;
  r->count = 0;
  sys_StartCountBump(&r->starts);
  (void)sys_TimerStop(r->timer);
}

bool Append(Receiver* r, char c) {
  if (r->count >= REMOTE_PORT_BUFFER) return false;
  r->text[r->count++] = c;
  return true;
}

// The length field is complete (its "," appended): the letter is the
// character before the ",", the digits are those before the letter.
void EndLength(Receiver* r) {
  const uint32_t comma = r->count - 1;
  if (comma <= r->field_start) return Idle(r);  // no letter
  uint32_t v = 0;
  for (uint32_t i = r->field_start; i + 1 < comma; ++i) {
    const char c = r->text[i];
    if (c < '0' || c > '9') return Idle(r);
    v = v * 10 + static_cast<uint32_t>(c - '0');
    if (v > REMOTE_PORT_LENGTH_MAX) return Idle(r);
  }
  r->expected = v;
  r->taken = 0;
  r->state = Rx::Data;
}

void Step(Receiver* r, char c) {
  if (r->state != Rx::Idle && r->count == 0) {
    log_Error(REMOTE_LOG_PORT_COUNT, HAL_HERE(), static_cast<uint32_t>(r->state), 0);
    r->state = Rx::Idle;
  }
  switch (r->state) {
    case Rx::Idle:
      if (c == '<') {
        r->count = 0;
        (void)Append(r, c);
        r->state = Rx::Address;
      } else if (c == '^') {
        path_PostPowerEventOnce();
      }
      return;
    case Rx::Address:
    case Rx::Class:
    case Rx::Type:
    case Rx::Length:
      if (!Append(r, c)) {
        if (c == ',') Idle(r);  // the header can no longer be told apart
        return;
      }
      if (c != ',') return;
      if (r->state == Rx::Length) return EndLength(r);
      r->state = static_cast<Rx>(static_cast<uint8_t>(r->state) + 1);
      if (r->state == Rx::Length) r->field_start = r->count;
      return;
    case Rx::Data:
      if (c == '>' && r->taken == r->expected) {
        (void)Append(r, c);
        char line[REMOTE_PORT_BUFFER];
        const uint32_t n = r->count - 1;
        std::memcpy(line, r->text + 1, n);
        Idle(r);
        call_RemoteTextParse(line, n);
        return;
      }
      if (r->taken < r->expected && Append(r, c)) ++r->taken;
      return;
  }
}

void AskNotify(Receiver* r);

// On the PERS task: the waiting characters, one at a time.
void RxStep(void*) {
  Receiver* r = g_rx;
  if (r == nullptr) return;
  const uint8_t port = io_PortFindByDevice(r->device);
  if (port >= IO_PORT_COUNT || !io_PortIsOwnedBy(PERS_PORT_KIND_REMOTE, port)) return;
  for (uint32_t i = 0; i < kStepCharsMax && io_DevGetRxCount(r->device) > 0; ++i) {
    char c = 0;
    if (io_DevRead(r->device, &c, 1) != 1) break;
    sys_StartCountBump(&r->starts);
    sys_TimerStart(r->timer, REMOTE_PORT_CHAR_MS);
    Step(r, c);
  }
  AskNotify(r);
}

void OnNotify(uint32_t) { sys_PostCallNoArgs(TASK_PERS, RxStep); }

void AskNotify(Receiver* r) {
  if (r->state == Rx::Idle) {
    io_DevNotifyOnRx(r->device, kIdleNotifyBytes, kIdleNotifyMs, OnNotify);
  } else {
    io_DevNotifyOnRx(r->device, kFrameNotifyBytes, kFrameNotifyMs, OnNotify);
  }
}

// On the PERS task: the character timer's expiry, when still current.
void TimerStep(void* args) {
  uint32_t count = 0;
  std::memcpy(&count, args, sizeof count);
  Receiver* r = g_rx;
  if (r == nullptr || !sys_StartCountCurrent(&r->starts, count)) return;
  r->state = Rx::Idle;
  r->count = 0;
}

// Timer context.
void TimerExpired() {
  Receiver* r = g_rx;
  if (r == nullptr) return;
  const uint32_t count = sys_StartCountNow(&r->starts);
  void* args = sys_PostCall(TASK_PERS, TimerStep, sizeof count);
  std::memcpy(args, &count, sizeof count);
  sys_PostCommit(TASK_PERS);
}

}  // namespace

const PortOwnerOps call_RemotePortOps = {call_RemotePortOpen, call_RemotePortClose};

bool call_RemotePortWanted() { return g_config.wanted; }
uint32_t call_RemotePortApiType() { return g_config.api_type; }
void call_RemotePortTestSet(bool wanted, uint32_t api_type) { g_config = {wanted, api_type}; }

uint32_t call_RemotePortOpen(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  if (g_rx != nullptr) SYS_FATAL(0, 0);
  const uint32_t port = io_DevGetPortNumber(device);
  if (port >= IO_PORT_COUNT) {
    log_Error(REMOTE_LOG_PORT_NUMBER, HAL_HERE(), port, 0);
    return 0;
  }
  auto* r = static_cast<Receiver*>(sys_Malloc(sizeof(Receiver)));
  *r = Receiver{};
  r->device = device;
  r->timer = sys_TimerCreateFn(TimerExpired);
  g_rx = r;
  io_DevSetConfig(device, &kPortConfig);
  AskNotify(r);
  return 0;
}

void call_RemotePortClose(IoDevice*, PortBridge*, IoDevice*, IoDevice*) {
  Receiver* r = g_rx;
  if (r == nullptr) return;
  g_rx = nullptr;
  sys_TimerDelete(&r->timer);
  sys_Free(r);
}

void remote_PortWriteLine(const char* text, uint32_t n) {
  if (g_rx == nullptr) return;
  if (n > REMOTE_TEXT_MAX) n = REMOTE_TEXT_MAX;
  char line[REMOTE_TEXT_MAX + 3];
  line[0] = '<';
  std::memcpy(line + 1, text, n);
  line[n + 1] = '>';
  line[n + 2] = '\r';
  (void)io_DevWrite(g_rx->device, line, static_cast<uint16_t>(n + 3));
}
