#include "keymgmt/keyfill/kfd_link.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/power_down.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "drivers/dev_object.h"
#include "keymgmt/keyfill/kfd_frame.h"
#include "platform/hal/hal.h"

namespace {

constexpr char kCr = 0x0D;

struct KfdSession {
  uint32_t state;
  IoDevice* device;
  uint32_t errorCode;
  char control;
  char pair[2];
  uint8_t halfPair;
  uint8_t disconnect;
  uint8_t trafficSeen;
  KfdFrameBuffer* frame;
};

struct Link {
  KfdSession* session;  // PERS only
  uint32_t generation;  // bumped when a session is published or freed
  SwTimer* timer;       // made at the first open, kept
  uint32_t timeoutMs = KFD_TIMEOUT_SHORT_MS;
};
Link g;

void PostTimeout() { sys_PostValue(TASK_PERS, [](void* a) {
  if (sys_ValueOf<uint32_t>(a) == g.generation) kfd_OnTimeout();
}, g.generation); }

void StartTimer(uint32_t ms) {
  if (g.timer != nullptr) sys_TimerStart(g.timer, ms);
}

void OnRx(uint32_t port) {
  sys_PostValue(TASK_PERS, [](void* a) { kfd_ReceiveChars(sys_ValueOf<uint32_t>(a)); }, port);
}
void OnTxSpace(uint32_t port) {
  sys_PostValue(TASK_PERS, [](void* a) { kfd_ResumeSend(sys_ValueOf<uint32_t>(a)); }, port);
}

void ArmRx(KfdSession* s) { io_DevNotifyOnRx(s->device, 1, 0, OnRx); }

// The session of a port owned by the link, null otherwise.
KfdSession* SessionOf(uint32_t port) {
  KfdSession* s = g.session;
  if (s == nullptr || port > 0xFF || !io_PortIsOwnedBy(KFD_PORT_OWNER, static_cast<uint8_t>(port))) return nullptr;
  return io_PortGetDevice(static_cast<uint8_t>(port)) == s->device ? s : nullptr;
}

// Writes the text when the transmit space takes all of it; else arms the
// transmit-space notification for it and answers false.
bool WriteText(KfdSession* s, const char* text, uint16_t n) {
  if (io_DevGetTxSpace(s->device) < n) {
    io_DevNotifyOnTxSpace(s->device, n, OnTxSpace);
    return false;
  }
  const uint16_t written = io_DevWrite(s->device, text, n);
  if (written < n) log_Error(KFD_LOG_WRITE, HAL_HERE(), n, written);
  return true;
}

void StartFrame(KfdSession* s) {
  s->halfPair = 0;
  s->state = KFD_WAIT_FRAME;
  kfd_FrameReset(&s->frame);
}

void WriteError(KfdSession* s) {
  char text[5] = {'<', 'E', static_cast<char>('0' + s->errorCode / 10 % 10), static_cast<char>('0' + s->errorCode % 10),
                  '>'};
  if (WriteText(s, text, sizeof text)) path_PostPowerEventOnce();
}

void SendFrameHex(KfdSession* s) {
  s->state = KFD_SEND_FRAME;
  (void)sys_TimerStop(g.timer);
  const uint32_t characters = 2u * kfd_FrameRemaining(s->frame);
  const uint16_t space = io_DevGetTxSpace(s->device);
  uint32_t written = 0;
  if (space > 0 && characters > 0) {
    const uint32_t chunk = characters > space ? space & ~1u : characters;
    char text[2 * KFD_FRAME_BYTES];
    const uint8_t* bytes = kfd_FrameSendPtr(s->frame);
    for (uint32_t i = 0; i < chunk / 2; ++i) sys_FormatHexByte(bytes[i], text + 2 * i);
    if (chunk > 0) {
      written = io_DevWrite(s->device, text, static_cast<uint16_t>(chunk));
      if (written < chunk) log_Error(KFD_LOG_WRITE, HAL_HERE(), chunk, written);
      written &= ~1u;  // a split pair is sent again
    }
  }
  const uint32_t left = characters - written;
  if (left > 0) {
    io_DevNotifyOnTxSpace(s->device, static_cast<uint16_t>(left < KFD_TX_NOTIFY_MAX ? left : KFD_TX_NOTIFY_MAX),
                          OnTxSpace);
  }
  kfd_FrameAdvance(s->frame, static_cast<uint16_t>(written / 2));
  if (kfd_FrameRemaining(s->frame) > 0) return;
  StartTimer(g.timeoutMs);
  kfd_SendControl(s->disconnect != 0 ? 'x' : kCr);
}

void HandleHex(KfdSession* s, char c) {
  if (s->halfPair == 0) {
    s->pair[0] = c;
    s->halfPair = 1;
    return;
  }
  s->pair[1] = c;
  uint32_t value = 0;
  if (sys_ParseHexN(2, s->pair, &value) == 0) {
    kfd_ReportError(3);
    return;
  }
  const auto byte = static_cast<uint8_t>(value);
  if (!kfd_FrameAppend(s->frame, &byte, 1)) {
    kfd_ReportError(9);
    return;
  }
  s->halfPair = 0;
  s->disconnect = 0;
  kfd_FrameEvaluate(s->frame);
}

void HandleChar(KfdSession* s, char c) {
  switch (c) {
    case 'Q':
      if (s->state == KFD_IDLE) s->state = KFD_QUERY;
      return;
    case kCr:
      if (s->state == KFD_QUERY) s->state = KFD_IDLE;
      return;
    case 'H':
      g.timeoutMs = KFD_TIMEOUT_SHORT_MS;
      if (s->state == KFD_IDLE) kfd_SendControl('h');
      return;
    case 'S':
      if (s->state == KFD_IDLE || s->state == KFD_SEND_CONTROL || s->state == KFD_RECEIVE ||
          s->state == KFD_SEND_FRAME) {
        StartFrame(s);
      }
      return;
    case 'K':
      if (s->state == KFD_WAIT_FRAME) s->state = KFD_RECEIVE;
      return;
    case 'P':
      return;
    case '^':
      path_PostPowerEventOnce();
      return;
    case 'R':
    case 'T':
      g.timeoutMs = KFD_TIMEOUT_SHORT_MS;
      kfd_ReportError(c == 'R' ? 1 : 2);
      return;
    default:
      if (s->state == KFD_QUERY) return;
      if (s->state == KFD_RECEIVE) {
        HandleHex(s, c);
      } else {
        kfd_ReportError(4);
      }
      return;
  }
}

void PublishOnPers(void* args) {
  auto* s = sys_ValueOf<KfdSession*>(args);
  if (g.session != nullptr) {  // one session at a time: the first stays
    log_Error(KFD_LOG_REOPEN, HAL_HERE(), 0, 0);
    sys_Free(s);
    return;
  }
  g.session = s;
  ++g.generation;
  ArmRx(s);
  if (g.timer == nullptr) g.timer = sys_TimerCreateFn(PostTimeout);
  StartTimer(KFD_FIRST_PROMPT_MS);
}

void FreeOnPers(void* args) {
  auto* device = sys_ValueOf<IoDevice*>(args);
  KfdSession* s = g.session;
  if (s == nullptr || s->device != device) return;
  g.session = nullptr;
  ++g.generation;
  std::memset(s, 0, sizeof *s);
  sys_Free(s);
}

}  // namespace

const PortOwnerOps kmm_KeyfillPortOps = {kfd_PortOpen, kfd_PortClose};

uint32_t kfd_PortOpen(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  auto* s = static_cast<KfdSession*>(sys_Malloc(sizeof(KfdSession)));
  std::memset(s, 0, sizeof *s);
  s->device = device;
  s->state = KFD_OPENED;
  sys_PostValue(TASK_PERS, PublishOnPers, s);
  return 0;
}

void kfd_PortClose(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  sys_PostValue(TASK_PERS, FreeOnPers, device);
}

void kfd_ReceiveChars(uint32_t port) {
  KfdSession* s = SessionOf(port);
  if (s == nullptr) return;
  uint32_t n = io_DevGetRxCount(s->device);
  s->trafficSeen = 1;
  g.timeoutMs = KFD_TIMEOUT_LONG_MS;
  const uint32_t generation = g.generation;
  while (n > 0) {
    (void)sys_TimerStop(g.timer);
    char c = 0;
    const uint16_t got = io_DevRead(s->device, &c, 1);
    if (got != 1) {  // nothing to act on: the batch ends here
      log_Error(KFD_LOG_READ, HAL_HERE(), got, 0);
      break;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    HandleChar(s, c);
    if (g.generation != generation) return;
    --n;
  }
  ArmRx(s);
  StartTimer(g.timeoutMs);
}

void kfd_ResumeSend(uint32_t port) {
  KfdSession* s = SessionOf(port);
  if (s == nullptr) return;
  switch (s->state) {
    case KFD_SEND_FRAME: SendFrameHex(s); return;
    case KFD_ERROR: WriteError(s); return;
    case KFD_SEND_CONTROL: kfd_SendControl(s->control); return;
    default: return;
  }
}

void kfd_OnTimeout() {
  KfdSession* s = g.session;
  if (s == nullptr) return;
  switch (s->state) {
    case KFD_OPENED:
      StartTimer(g.timeoutMs);
      kfd_SendControl(':');
      return;
    case KFD_SEND_FRAME:
      StartTimer(g.timeoutMs);
      return;
    default:
      if (s->trafficSeen != 0) path_PostPowerEventOnce();
      return;
  }
}

void kfd_SendControl(char control) {
  KfdSession* s = g.session;
  if (s == nullptr) return;
  s->control = control;
  s->state = KFD_SEND_CONTROL;
  if (!WriteText(s, &s->control, 1)) return;
  switch (control) {
    case 'h':
    case 'x':
    case ':': s->state = KFD_IDLE; return;
    case 'k': SendFrameHex(s); return;
    case kCr: StartFrame(s); return;
    default: kfd_ReportError(12); return;
  }
}

void kfd_FrameEvent(uint32_t event) {
  KfdSession* s = g.session;
  if (s == nullptr) return;
  switch (event) {
    case KFD_EVENT_INCOMPLETE: return;
    case KFD_EVENT_OPCODE: kfd_ReportError(10); return;
    case KFD_EVENT_CHECK: kfd_ReportError(6); return;
    case KFD_EVENT_KEY: kfd_ReportError(7); return;
    case 4: kfd_ReportError(8); return;
    case 5: return;
    case KFD_EVENT_REPLY:
    case KFD_EVENT_REPLY_END:
      if (event == KFD_EVENT_REPLY_END) s->disconnect = 1;
      if (s->state != KFD_RECEIVE) {
        kfd_ReportError(12);
        return;
      }
      kfd_SendControl('k');
      return;
    default: kfd_ReportError(11); return;
  }
}

void kfd_ReportError(uint32_t code) {
  KfdSession* s = g.session;
  if (s == nullptr) return;
  s->errorCode = code;
  s->state = KFD_ERROR;
  WriteError(s);
}

uint32_t kfd_LinkTestState() { return g.session != nullptr ? g.session->state : 0xFFFFFFFFu; }
uint32_t kfd_LinkTestTimeoutMs() { return g.timeoutMs; }
void kfd_LinkTestReset() {
  g.session = nullptr;
  g.timer = nullptr;
  ++g.generation;
  g.timeoutMs = KFD_TIMEOUT_SHORT_MS;
}
