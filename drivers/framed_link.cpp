#include "drivers/framed_link.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/crc.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "drivers/framed_link_test_hooks.h"
#include "drivers/upcalls.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

const uint16_t kLinkTypeLengths[IO_LINK_TYPES + 1] = {
    64,                                       // type 0: the GPS sentence relay's fragment
    0, 12, 1, 4, 0, 24, 0, 2, 20, 1, 4, 1, 4,  // 1..13
    2, 1, 16, 16, 8, 16, 0, 12, 0, 0, 0, 16,   // 14..25
};

namespace {

// One queued send: the heap copy of the data belongs to the entry.
struct QueueEntry {
  uint32_t tag;
  uint32_t length;
  uint8_t* data;
  uint32_t channel;
};

struct Channel {
  LinkChannelHandler handler;
  uint8_t tag_width;
  uint8_t check_width;
};

struct Link {
  IoDevice* device;          // null while stopped
  uint8_t running;
  uint8_t rx_state;          // IO_LINK_RX_*
  uint8_t last_two[2];       // hunting: the last two bytes read
  uint8_t header[3];         // control, length, header check
  uint8_t payload[IO_LINK_PAYLOAD_MAX];
  Channel channels[2] = {{nullptr, 1, 1}, {nullptr, 1, 1}};  // widths 1 and 1 until registered
  uint8_t tx_seq;            // 4 bits
  uint8_t retries;
  uint8_t waiting;           // a data frame awaits its acknowledgement
  SwTimer* ack_timer;
  uint8_t last_rx_seq;
  uint8_t up;
  uint8_t heard;
  uint8_t poll_due;
  uint8_t silence;
  SwTimer* period_timer;
  LinkStatusFn status;
  QueueEntry* queue;         // queue[0] is the frame in flight
  uint32_t queue_count;
  uint32_t queue_room;
  uint32_t queue_drops;
};

struct MessageLayer {
  uint8_t state;             // IO_LINK_MSG_*
  LinkStatusFn handler;
  SwTimer* hello_timer;
  uint8_t identity_ready;
  uint8_t identity[IO_LINK_IDENTITY_SIZE];
  LinkTypeHandler types[IO_LINK_TYPES + 1];
};

struct Tunnel {
  uint8_t on;
  uint16_t status;           // last status word from the DSP
  SwTimer* timer;
};

// The alternative transport (io_LinkFrameSetTransport). Changed under the
// scheduler lock: the receive side is written from the transport's task.
struct Transport {
  uint16_t flags;
  LinkTransportSend send;
  uint8_t rx[IO_LINK_TRANSPORT_RX];  // ring
  uint32_t rx_head;                  // next byte to read
  uint32_t rx_count;
  uint8_t tx[IO_LINK_TRANSPORT_FRAMES][IO_LINK_FRAME_MAX];
  uint16_t tx_len[IO_LINK_TRANSPORT_FRAMES];
  uint32_t tx_head;
  uint32_t tx_count;
  uint8_t busy;                      // a frame is with the transport
  uint32_t drops;
};

Link g_link;
Transport g_transport;
MessageLayer g_msg;
Tunnel g_tunnel;
uint8_t g_tx[IO_LINK_FRAME_MAX];  // the frame being written: never freed under a blocked writer

uint32_t Pc() { return hal_CodeAddr32(reinterpret_cast<const void*>(&io_LinkOpen)); }

/// Frames ///

uint8_t HeaderCheck(uint8_t control, uint8_t length) {
  const uint8_t b[2] = {control, length};
  return static_cast<uint8_t>(sys_Crc16(b, 2));
}

// Writes one frame whole with the blocking write. A short write (the port
// was closed under the writer) drops the frame: a data frame is sent again
// when its acknowledgement times out.
bool TransportOn() { return (g_transport.flags & IO_LINK_TRANSPORT_ALT) != 0 && g_transport.send != nullptr; }

// Hands the oldest queued frame to the transport (CP task). The frame is
// copied out first, so the send may run without the lock.
void TransportKick() {
  uint8_t frame[IO_LINK_FRAME_MAX];
  uint16_t n = 0;
  LinkTransportSend send = nullptr;
  {
    KernSchedLockGuard lock;
    if (!TransportOn() || g_transport.busy || g_transport.tx_count == 0) return;
    n = g_transport.tx_len[g_transport.tx_head];
    memcpy(frame, g_transport.tx[g_transport.tx_head], n);
    g_transport.tx_head = (g_transport.tx_head + 1) % IO_LINK_TRANSPORT_FRAMES;
    g_transport.tx_count--;
    g_transport.busy = 1;
    send = g_transport.send;
  }
  send(frame, n);
}

void TransportQueue(const uint8_t* frame, uint16_t n) {
  {
    KernSchedLockGuard lock;
    if (g_transport.tx_count >= IO_LINK_TRANSPORT_FRAMES) {
      g_transport.drops++;
      return;
    }
    const uint32_t slot = (g_transport.tx_head + g_transport.tx_count) % IO_LINK_TRANSPORT_FRAMES;
    memcpy(g_transport.tx[slot], frame, n);
    g_transport.tx_len[slot] = n;
    g_transport.tx_count++;
  }
  TransportKick();
}

uint16_t RxCount(IoDevice* d) {
  if (!TransportOn()) return io_DevGetRxCount(d);
  KernSchedLockGuard lock;
  return static_cast<uint16_t>(g_transport.rx_count);
}

uint16_t RxRead(IoDevice* d, uint8_t* dst, uint16_t max) {
  if (!TransportOn()) return io_DevRead(d, dst, max);
  KernSchedLockGuard lock;
  uint16_t n = 0;
  for (; n < max && g_transport.rx_count > 0; n++) {
    dst[n] = g_transport.rx[g_transport.rx_head];
    g_transport.rx_head = (g_transport.rx_head + 1) % IO_LINK_TRANSPORT_RX;
    g_transport.rx_count--;
  }
  return n;
}

void SendFrame(uint8_t control, const uint8_t* payload, uint32_t n) {
  IoDevice* d = g_link.device;
  if (d == nullptr) return;
  g_tx[0] = IO_LINK_SYNC1;
  g_tx[1] = IO_LINK_SYNC2;
  g_tx[2] = control;
  g_tx[3] = static_cast<uint8_t>(n);
  g_tx[4] = HeaderCheck(control, static_cast<uint8_t>(n));
  if (n > 0) memcpy(g_tx + IO_LINK_HEADER, payload, n);
  const uint16_t total = static_cast<uint16_t>(IO_LINK_HEADER + n);
  if (TransportOn()) {
    TransportQueue(g_tx, total);
    return;
  }
  const uint16_t wrote = io_DevWriteBlocking(d, g_tx, total);
  if (wrote != total) log_Error(IO_LINK_LOG_SHORT_WRITE, Pc(), total, wrote);
}

void SendControl(uint8_t seq, uint8_t kind) { SendFrame(static_cast<uint8_t>(seq << 4 | kind), nullptr, 0); }

uint16_t PayloadCheck(const uint8_t* payload, uint32_t n, uint8_t tag_width, uint8_t check_width) {
  uint8_t copy[IO_LINK_PAYLOAD_MAX];
  memcpy(copy, payload, n);
  memset(copy + tag_width, 0, check_width);
  const uint16_t crc = sys_Crc16(copy, n);
  return check_width == 1 ? static_cast<uint16_t>(crc & 0xFF) : crc;
}

void PutLe(uint8_t* p, uint32_t v, uint8_t width) {
  for (uint8_t i = 0; i < width; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLe(const uint8_t* p, uint8_t width) {
  uint32_t v = 0;
  for (uint8_t i = 0; i < width; i++) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

void SendData(const QueueEntry& e) {
  const Channel& c = g_link.channels[e.channel];
  uint8_t payload[IO_LINK_PAYLOAD_MAX];
  const uint32_t n = c.tag_width + c.check_width + e.length;
  PutLe(payload, e.tag, c.tag_width);
  memset(payload + c.tag_width, 0, c.check_width);
  if (e.length > 0) memcpy(payload + c.tag_width + c.check_width, e.data, e.length);
  PutLe(payload + c.tag_width, PayloadCheck(payload, n, c.tag_width, c.check_width), c.check_width);
  SendFrame(static_cast<uint8_t>(g_link.tx_seq << 4 | e.channel), payload, n);
}

/// Transmit queue ///

void ReleaseQueue() {
  for (uint32_t i = 0; i < g_link.queue_count; i++) sys_Free(g_link.queue[i].data);
  g_link.queue_count = 0;
}

void DropHead() {
  if (g_link.queue_count == 0) return;
  sys_Free(g_link.queue[0].data);
  memmove(g_link.queue, g_link.queue + 1, (g_link.queue_count - 1) * sizeof(QueueEntry));
  g_link.queue_count--;
}

void AckExpired();

// Sends the head (the sequence number already set), then awaits its
// acknowledgement. The blocking write may return after a close.
void SendHead() {
  SendData(g_link.queue[0]);
  if (!g_link.running || g_link.queue_count == 0) return;
  g_link.waiting = 1;
  if (g_link.ack_timer == nullptr) g_link.ack_timer = sys_TimerCreateFn(AckExpired);
  sys_TimerStart(g_link.ack_timer, IO_LINK_ACK_MS);
}

// Sends the queue head when nothing awaits an acknowledgement.
void SendNext() {
  if (!g_link.running || g_link.waiting || g_link.queue_count == 0) return;
  g_link.tx_seq = static_cast<uint8_t>((g_link.tx_seq + 1) & 0xF);
  g_link.retries = 0;
  SendHead();
}

// The exchange ends with the link: the next frames on either side start
// their sequence as after opening, so a peer that comes to the line anew
// (its own numbering restarted) never has its first frame taken for a
// repeat of the last one heard before the loss.
void LinkLost() {
  g_link.up = 0;
  g_link.waiting = 0;
  g_link.last_rx_seq = 0;
  g_link.tx_seq = 1;
  if (g_link.ack_timer != nullptr) sys_TimerDelete(&g_link.ack_timer);
  ReleaseQueue();
  if (g_link.status != nullptr) g_link.status(&g_link.up);
}

// Argument block of a queued send, posted to the CP task.
struct SendArgs {
  uint32_t tag;
  uint32_t length;
  uint8_t* data;  // heap copy, or null
  uint32_t channel;
};

void QueueAdd(void* args) {
  SendArgs a;
  memcpy(&a, args, sizeof a);
  if (!g_link.running || g_link.queue == nullptr) {
    sys_Free(a.data);
    return;
  }
  if (g_link.queue_count >= IO_LINK_QUEUE_MAX) {
    sys_Free(a.data);
    g_link.queue_drops++;
    log_Error(IO_LINK_LOG_QUEUE_FULL, Pc(), a.channel, g_link.queue_drops);
    return;
  }
  if (g_link.queue_count == g_link.queue_room) {
    const uint32_t room = g_link.queue_room + 2;
    auto* grown = static_cast<QueueEntry*>(sys_Malloc(room * sizeof(QueueEntry)));
    memcpy(grown, g_link.queue, g_link.queue_count * sizeof(QueueEntry));
    sys_Free(g_link.queue);
    g_link.queue = grown;
    g_link.queue_room = room;
  }
  g_link.queue[g_link.queue_count++] = {a.tag, a.length, a.data, a.channel};
  SendNext();
}

// After an acknowledgement timeout or a negative acknowledgement, while a
// frame awaits its acknowledgement: the head again with the same sequence
// number, or the link is lost after the last retry.
void Resend() {
  if (!g_link.running || !g_link.waiting || g_link.queue_count == 0) return;
  g_link.waiting = 0;
  if (g_link.retries > IO_LINK_RETRY_LIMIT) {
    LinkLost();
    return;
  }
  g_link.retries++;
  SendHead();
}

void AckExpired() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { Resend(); });
}

/// Receiving ///

void RxNotify(uint32_t);
void RxStep(void*);

void Arm(uint16_t need) {
  if (TransportOn()) return;  // io_LinkFrameReceive posts the next step
  if (g_link.device != nullptr) io_DevNotifyOnRx(g_link.device, need, 0, RxNotify);
}

void RxNotify(uint32_t) { sys_PostCallNoArgs(TASK_CP, RxStep); }

void Hunt() {
  g_link.rx_state = IO_LINK_RX_HUNT;
  g_link.last_two[0] = 0;
  g_link.last_two[1] = 0;
}

void Deliver(uint8_t kind, uint8_t seq, uint8_t n);

// A damaged frame: negative acknowledgement and a fresh hunt (from the byte
// after the sync pair, since the hunt only sees bytes still unread).
void Damaged() {
  SendControl(0, IO_LINK_KIND_NAK);
  Hunt();
}

void OnFrame(uint8_t control, uint8_t n) {
  const uint8_t kind = control & 0xF;
  const uint8_t seq = control >> 4;
  if (kind == IO_LINK_KIND_DATA0 || kind == IO_LINK_KIND_DATA1) {
    const Channel& c = g_link.channels[kind];
    // A payload shorter than its tag and check fields has no user data
    // length: damaged, never a wrapped length.
    if (n < c.tag_width + c.check_width) {
      Damaged();
      return;
    }
    const uint16_t got = static_cast<uint16_t>(GetLe(g_link.payload + c.tag_width, c.check_width));
    if (got != PayloadCheck(g_link.payload, n, c.tag_width, c.check_width)) {
      Damaged();
      return;
    }
  }
  g_link.heard = 1;
  if (!(kind == IO_LINK_KIND_POLL && seq == 1)) g_link.poll_due = 0;
  Hunt();
  Deliver(kind, seq, n);
}

void Deliver(uint8_t kind, uint8_t seq, uint8_t n) {
  switch (kind) {
    case IO_LINK_KIND_NAK:
      Resend();
      return;
    case IO_LINK_KIND_POLL:
      if (seq == 0) SendControl(1, IO_LINK_KIND_POLL);
      return;
    case IO_LINK_KIND_ACK:
      if (seq == g_link.tx_seq && g_link.waiting) {
        if (g_link.ack_timer != nullptr) (void)sys_TimerStop(g_link.ack_timer);
        g_link.waiting = 0;
        DropHead();
        SendNext();
      }
      return;
    case IO_LINK_KIND_DATA0:
    case IO_LINK_KIND_DATA1: {
      if (g_link.up) SendControl(seq, IO_LINK_KIND_ACK);
      if (!g_link.running) return;
      if (seq == g_link.last_rx_seq) return;  // a repeat: acknowledged again, not delivered
      g_link.last_rx_seq = seq;
      const Channel c = g_link.channels[kind];
      if (c.handler == nullptr) return;
      const uint16_t length = static_cast<uint16_t>(n - c.tag_width - c.check_width);
      uint8_t copy[IO_LINK_PAYLOAD_MAX];
      if (length > 0) memcpy(copy, g_link.payload + c.tag_width + c.check_width, length);
      c.handler(GetLe(g_link.payload, c.tag_width), length, length > 0 ? copy : nullptr);
      return;
    }
    default:
      return;  // signs of life only
  }
}

// Reads what the current receive state needs while it is waiting, then asks
// for a notification of the next need. Bounded per step: a peer streaming
// bytes gets the CP task back between steps.
void RxStep(void*) {
  for (uint32_t budget = IO_LINK_RX_STEP_MAX; budget > 0; budget--) {
    IoDevice* d = g_link.device;
    if (!g_link.running || d == nullptr) return;
    const uint16_t waiting = RxCount(d);
    switch (g_link.rx_state) {
      case IO_LINK_RX_HUNT: {
        if (waiting == 0) {
          Arm(4);
          return;
        }
        uint8_t b = 0;
        if (RxRead(d, &b, 1) != 1) {
          Arm(4);
          return;
        }
        g_link.last_two[0] = g_link.last_two[1];
        g_link.last_two[1] = b;
        if (g_link.last_two[0] == IO_LINK_SYNC1 && g_link.last_two[1] == IO_LINK_SYNC2) {
          g_link.rx_state = IO_LINK_RX_HEADER;
        }
        break;
      }
      case IO_LINK_RX_HEADER: {
        if (waiting < 3) {
          Arm(3);
          return;
        }
        const uint16_t got = RxRead(d, g_link.header, 3);
        if (got != 3) {
          log_Error(IO_LINK_LOG_SHORT_HEADER, Pc(), 3, got);
          Hunt();
          break;
        }
        // A wrong check or a length past the receive buffer: damaged.
        if (g_link.header[2] != HeaderCheck(g_link.header[0], g_link.header[1]) ||
            g_link.header[1] > IO_LINK_PAYLOAD_MAX) {
          Damaged();
          break;
        }
        if (g_link.header[1] == 0) {
          OnFrame(g_link.header[0], 0);
        } else {
          g_link.rx_state = IO_LINK_RX_PAYLOAD;
        }
        break;
      }
      case IO_LINK_RX_PAYLOAD: {
        const uint8_t n = g_link.header[1];
        if (waiting < n) {
          Arm(n);
          return;
        }
        const uint16_t got = RxRead(d, g_link.payload, n);
        if (got != n) {
          log_Error(IO_LINK_LOG_SHORT_PAYLOAD, Pc(), n, got);
          Hunt();
          break;
        }
        OnFrame(g_link.header[0], n);
        break;
      }
      default:
        return;
    }
  }
  sys_PostCallNoArgs(TASK_CP, RxStep);
}

/// Liveness ///

void PeriodStep(void*) {
  if (!g_link.running) return;
  if (g_link.heard) {
    g_link.up = 1;
    g_link.silence = IO_LINK_SILENCE_PERIODS;
    if (g_link.status != nullptr) g_link.status(&g_link.up);
  } else if (g_link.silence > 0 && --g_link.silence == 0) {
    LinkLost();
  }
  if (!g_link.running) return;
  if (g_link.poll_due) SendControl(0, IO_LINK_KIND_POLL);
  g_link.heard = 0;
  g_link.poll_due = 1;
}

void PeriodExpired() { sys_PostCallNoArgs(TASK_CP, PeriodStep); }

/// Message layer ///

void ComputeIdentity() {
  if (g_msg.identity_ready) return;
  const char* name = sys_InstanceName();
  const uint32_t identity = sys_Crc32Of(reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(strlen(name)));
  uint8_t set[2 + 2 * IO_LINK_TYPES] = {0, 0};
  for (uint32_t t = 1; t <= IO_LINK_TYPES; t++) sys_PutBe16(set + 2 * t, kLinkTypeLengths[t]);
  const uint32_t message_set = sys_Crc32Msb(set, sizeof set);
  sys_PutBe32(g_msg.identity, identity);
  sys_PutBe32(g_msg.identity + 4, message_set);
  g_msg.identity[8] = 1;
  g_msg.identity[9] = g_msg.identity[10] = g_msg.identity[11] = 0;
  g_msg.identity_ready = 1;
}

void HelloExpired();

void SendHello() {
  g_msg.state = IO_LINK_MSG_HELLO_SENT;
  ComputeIdentity();
  (void)io_LinkSend(0, IO_LINK_MSG_TAG_HELLO, 0, nullptr);  // refused while down: the timer repeats it
  if (g_msg.hello_timer == nullptr) g_msg.hello_timer = sys_TimerCreateFn(HelloExpired);
  sys_TimerStart(g_msg.hello_timer, IO_LINK_HELLO_MS);
}

void HelloExpired() {
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    if (g_msg.state == IO_LINK_MSG_HELLO_SENT) SendHello();
  });
}

void SendAnswer() { (void)io_LinkSend(0, IO_LINK_MSG_TAG_ANSWER, IO_LINK_IDENTITY_SIZE, g_msg.identity); }

void StopHelloTimer() {
  if (g_msg.hello_timer != nullptr) sys_TimerDelete(&g_msg.hello_timer);
}

void MessageRx(uint32_t tag, uint16_t length, const uint8_t* data) {
  switch (tag) {
    case IO_LINK_MSG_TAG_HELLO:
      if (g_msg.state == IO_LINK_MSG_NOT_STARTED) return;
      SendAnswer();
      if (g_msg.state == IO_LINK_MSG_RESET || g_msg.state == IO_LINK_MSG_OTHER_SET) SendHello();
      return;
    case IO_LINK_MSG_TAG_ANSWER: {
      if (g_msg.state != IO_LINK_MSG_HELLO_SENT) return;
      // An answer without its words is ignored; the hello timer asks again.
      if (length < IO_LINK_IDENTITY_SIZE) {
        log_Error(IO_LINK_LOG_SHORT_ANSWER, Pc(), length, 0);
        return;
      }
      bool same;
      if (data[8] != 0 && g_msg.identity[8] != 0) {
        same = sys_GetBe32(data) == sys_GetBe32(g_msg.identity);
      } else {
        same = sys_GetBe32(data + 4) == sys_GetBe32(g_msg.identity + 4);
      }
      StopHelloTimer();
      if (same) {
        SendAnswer();
        g_msg.state = IO_LINK_MSG_UP;
      } else {
        g_msg.state = IO_LINK_MSG_OTHER_SET;
      }
      return;
    }
    case IO_LINK_MSG_TAG_RESET:
      if (g_msg.state == IO_LINK_MSG_NOT_STARTED) return;
      g_msg.state = IO_LINK_MSG_RESET;
      StopHelloTimer();
      return;
    default: {
      if (g_msg.state != IO_LINK_MSG_UP || tag < IO_LINK_MSG_TAG_TYPE0) return;
      const uint32_t type = tag - IO_LINK_MSG_TAG_TYPE0;
      // A type may have no handler yet: only an installed handler is called.
      if (type > IO_LINK_TYPES || length != kLinkTypeLengths[type] || g_msg.types[type] == nullptr) return;
      g_msg.types[type](data, length);
      return;
    }
  }
}

void MessageStatus(const uint8_t* link_up) {
  if (*link_up == 0) {
    SendHello();
    if (g_msg.handler != nullptr) g_msg.handler(link_up);
  } else if (g_msg.state == IO_LINK_MSG_UP && g_msg.handler != nullptr) {
    g_msg.handler(link_up);
  }
}

/// DSP tunnel ///

void TunnelTick(void*) {
  if (!g_tunnel.on) return;
  if (g_tunnel.status == 2) {
    if (g_tunnel.timer != nullptr) (void)sys_TimerStop(g_tunnel.timer);
    return;
  }
  dsp_LinkTunnelCommand(1, 0, nullptr);
}

void TunnelExpired() { sys_PostCallNoArgs(TASK_CP, TunnelTick); }

void TunnelRx(uint32_t tag, uint16_t length, const uint8_t* data) {
  if (!g_tunnel.on || tag > 0xFFFF) return;
  const uint16_t words = (data != nullptr && length >= 2 && length <= 40) ? static_cast<uint16_t>(length / 2) : 0;
  dsp_LinkTunnelCommand(static_cast<uint16_t>(tag), words, words > 0 ? data : nullptr);
}

uint32_t OpenOp(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) { return io_LinkOpen(device); }
void CloseOp(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) { io_LinkClose(device); }

}  // namespace

const PortOwnerOps g_io_LinkPortOps = {OpenOp, CloseOp};

void io_FramedLinkStart() { dsp_LinkTunnelEntriesSet(); }

uint32_t io_LinkOpen(IoDevice* device) {
  if (g_link.running) return IO_LINK_ALREADY_OPEN;
  g_link.device = device;
  SerialPortConfig config;
  io_DevGetConfig(device, &config);
  config.rate = 7;
  config.flow = 0;
  io_DevSetConfig(device, &config);
  if (g_link.queue == nullptr) {
    g_link.queue = static_cast<QueueEntry*>(sys_Malloc(IO_LINK_QUEUE_START * sizeof(QueueEntry)));
    g_link.queue_room = IO_LINK_QUEUE_START;
    g_link.queue_count = 0;
  }
  if (g_link.period_timer == nullptr) g_link.period_timer = sys_TimerCreateFn(PeriodExpired);
  sys_TimerStartPeriodic(g_link.period_timer, IO_LINK_PERIOD_MS);
  g_link.last_rx_seq = 0;
  g_link.tx_seq = 1;
  g_link.waiting = 0;
  g_link.running = 1;
  Hunt();
  Arm(4);
  return IO_LINK_OK;
}

void io_LinkClose(IoDevice* device) {
  if (!g_link.running || g_link.device != device) {
    log_Error(IO_LINK_LOG_CLOSE_OTHER, Pc(), 0, 0);
    return;
  }
  g_link.running = 0;
  g_link.rx_state = IO_LINK_RX_STOPPED;
  ReleaseQueue();
  if (g_link.ack_timer != nullptr) sys_TimerDelete(&g_link.ack_timer);
  io_DevAbortWaits(device);
  g_link.device = nullptr;
  if (g_link.period_timer != nullptr) sys_TimerDelete(&g_link.period_timer);
}

uint32_t io_LinkRegisterChannel(LinkChannelHandler handler, uint8_t channel, uint8_t tag_width, uint8_t check_width) {
  if (handler == nullptr) return IO_LINK_NO_HANDLER;
  if (channel > 1) return IO_LINK_BAD_CHANNEL;
  // The widths shape every frame of the channel: only 1 or 2 bytes each.
  if (tag_width < 1 || tag_width > 2 || check_width < 1 || check_width > 2) SYS_FATAL(tag_width, check_width);
  KernSchedLockGuard lock;
  if (g_link.channels[channel].handler != nullptr) return IO_LINK_CHANNEL_TAKEN;
  g_link.channels[channel] = {handler, tag_width, check_width};
  return IO_LINK_OK;
}

void io_LinkUnregisterChannel(LinkChannelHandler handler, uint8_t channel) {
  if (channel > 1 || g_link.channels[channel].handler != handler) {
    log_Error(IO_LINK_LOG_UNREGISTER, HAL_CALLER(), channel, 0);
    return;
  }
  KernSchedLockGuard lock;
  g_link.channels[channel] = {nullptr, 1, 1};
}

void io_LinkSetStatusCallback(LinkStatusFn fn) { g_link.status = fn; }

uint32_t io_LinkSend(uint8_t channel, uint32_t tag, uint16_t length, const uint8_t* data) {
  if (!g_link.running) return IO_LINK_NOT_RUNNING;
  if (channel > 1) return IO_LINK_BAD_CHANNEL;
  if (g_link.channels[channel].handler == nullptr) return IO_LINK_CHANNEL_UNUSED;
  if (length > IO_LINK_DATA_MAX) return IO_LINK_TOO_LONG;
  if (length == 0 && data != nullptr) return IO_LINK_DATA_WITHOUT_LENGTH;
  if (length != 0 && data == nullptr) return IO_LINK_LENGTH_WITHOUT_DATA;
  if (!g_link.up) return IO_LINK_DOWN;
  SendArgs a{tag, length, nullptr, channel};
  if (length > 0) {
    a.data = static_cast<uint8_t*>(sys_Malloc(length));
    memcpy(a.data, data, length);
  }
  void* args = sys_PostCall(TASK_CP, QueueAdd, sizeof a);
  memcpy(args, &a, sizeof a);
  sys_PostCommit(TASK_CP);
  return IO_LINK_OK;
}

uint32_t io_LinkSetHandler(LinkStatusFn handler) {
  if (g_msg.state != IO_LINK_MSG_NOT_STARTED) return IO_LINK_MSG_STARTED;
  const uint32_t r = io_LinkRegisterChannel(MessageRx, 0, 2, 2);
  if (r != IO_LINK_OK) return r;
  g_msg.handler = handler;
  io_LinkSetStatusCallback(MessageStatus);
  SendHello();
  return IO_LINK_OK;
}

uint32_t io_LinkSendMessage(uint8_t type, const uint8_t* payload) {
  if (type > IO_LINK_TYPES) return IO_LINK_MSG_BAD_TYPE;
  const uint16_t length = kLinkTypeLengths[type];
  if (length > IO_LINK_MESSAGE_MAX) return IO_LINK_MSG_TYPE_TOO_LONG;
  switch (g_msg.state) {
    case IO_LINK_MSG_NOT_STARTED: return IO_LINK_MSG_NOT_STARTED_RESULT;
    case IO_LINK_MSG_HELLO_SENT: return IO_LINK_MSG_HELLO_PENDING;
    case IO_LINK_MSG_RESET: return IO_LINK_MSG_PEER_RESET;
    case IO_LINK_MSG_OTHER_SET: return IO_LINK_MSG_OTHER_SET_RESULT;
    case IO_LINK_MSG_UP: break;
    default:
      log_Error(IO_LINK_LOG_MSG_STATE, HAL_CALLER(), g_msg.state, type);
      return IO_LINK_MSG_BAD_STATE;
  }
  const uint32_t r = io_LinkSend(0, IO_LINK_MSG_TAG_TYPE0 + type, length, length > 0 ? payload : nullptr);
  return r == IO_LINK_OK ? IO_LINK_OK : IO_LINK_MSG_REFUSED;
}

void io_LinkSetTypeHandler(uint8_t type, LinkTypeHandler handler) {
  if (type > IO_LINK_TYPES) SYS_FATAL(type, IO_LINK_TYPES);
  g_msg.types[type] = handler;
}

void io_LinkTunnelOn() {
  if (g_tunnel.on) {
    log_Error(IO_LINK_LOG_TUNNEL_TWICE, HAL_CALLER(), 0, 0);
    return;
  }
  (void)io_LinkRegisterChannel(TunnelRx, 1, 1, 1);
  g_tunnel.on = 1;
  if (g_tunnel.timer == nullptr) g_tunnel.timer = sys_TimerCreateFn(TunnelExpired);
  sys_TimerStartPeriodic(g_tunnel.timer, IO_LINK_TUNNEL_MS);
  TunnelTick(nullptr);
}

void io_LinkTunnelOff() {
  g_tunnel.on = 0;
  if (g_tunnel.timer != nullptr) sys_TimerDelete(&g_tunnel.timer);
  dsp_LinkTunnelCommand(0, 0, nullptr);
  io_LinkUnregisterChannel(TunnelRx, 1);
}

void io_LinkTunnelFromDsp(const uint8_t* block) {
  const uint16_t tag = sys_GetBe16(block);
  uint16_t count = sys_GetBe16(block + 2);
  if (!g_tunnel.on) {
    log_Error(IO_LINK_LOG_TUNNEL_OFF, Pc(), tag, count);
    return;
  }
  if (count > 20) count = 20;  // the 44-byte block holds 20 words
  const uint16_t length = count == 0 ? 1 : static_cast<uint16_t>(2 * count);
  const uint32_t r = io_LinkSend(1, tag, length, block + 4);
  if (r != IO_LINK_OK && r != IO_LINK_NOT_RUNNING) log_Error(IO_LINK_LOG_TUNNEL_REFUSED, Pc(), r, tag);
}

void io_LinkTunnelStatusFromDsp(const uint16_t* status) {
  g_tunnel.status = *status;
  if (g_tunnel.status == 2 && g_tunnel.timer != nullptr) (void)sys_TimerStop(g_tunnel.timer);
}

namespace {
uint8_t g_device_up;  // the link's user reported its device up (io_LinkDeviceUp)
}  // namespace

void io_LinkDeviceUp() { g_device_up = 1; }
void io_LinkDeviceDown() { g_device_up = 0; }

void io_LinkFrameSetTransport(uint16_t flags, LinkTransportSend send) {
  {
    KernSchedLockGuard lock;
    g_transport.flags = send != nullptr ? flags : 0;
    g_transport.send = send;
    g_transport.rx_head = g_transport.rx_count = 0;
    g_transport.tx_head = g_transport.tx_count = 0;
    g_transport.busy = 0;
  }
  // The receive side waits on the port again, or on the transport.
  if (g_link.running && !TransportOn()) sys_PostCallNoArgs(TASK_CP, RxStep);
}

void io_LinkFrameReceive(const uint8_t* data, uint16_t len) {
  {
    KernSchedLockGuard lock;
    if (g_link.device == nullptr || !TransportOn()) return;
    for (uint16_t i = 0; i < len; i++) {
      if (g_transport.rx_count >= IO_LINK_TRANSPORT_RX) {
        g_transport.drops += static_cast<uint32_t>(len - i);
        break;
      }
      g_transport.rx[(g_transport.rx_head + g_transport.rx_count) % IO_LINK_TRANSPORT_RX] = data[i];
      g_transport.rx_count++;
    }
  }
  sys_PostCallNoArgs(TASK_CP, RxStep);
}

void io_LinkFrameSendDone() {
  {
    KernSchedLockGuard lock;
    g_transport.busy = 0;
  }
  sys_PostCallNoArgs(TASK_CP, [](void*) { TransportKick(); });
}

LinkStats io_LinkStats() {
  LinkStats s{};
  s.transport_drops = g_transport.drops;
  s.device_up = g_device_up;
  s.rx_state = g_link.rx_state;
  s.link_up = g_link.up;
  s.msg_state = g_msg.state;
  s.tx_seq = g_link.tx_seq;
  s.last_rx_seq = g_link.last_rx_seq;
  s.waiting = g_link.waiting;
  s.tunnel_on = g_tunnel.on;
  s.queued = g_link.queue_count;
  s.queue_drops = g_link.queue_drops;
  s.identity_crc = g_msg.identity_ready ? sys_GetBe32(g_msg.identity) : 0;
  s.message_set_crc = g_msg.identity_ready ? sys_GetBe32(g_msg.identity + 4) : 0;
  return s;
}

void io_FramedLinkTestReset() {
  g_link = Link{};
  g_transport = Transport{};
  g_msg = MessageLayer{};
  g_tunnel = Tunnel{};
  g_device_up = 0;
}
