#include "packet_data/hexline/hex_lines.h"

#include <cstring>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/task.h"
#include "core/text.h"
#include "drivers/dev_object.h"
#include "drivers/serial_port_manager.h"

namespace {

struct Module {
  HexLineChannel* channels[PD_HEX_CHANNELS];
  uint32_t count;
  PdHexCounts counts;
};
Module g;

void RxNotify(uint32_t port);
void TxNotify(uint32_t port);

void ArmRx(HexLineChannel* c) { io_DevNotifyOnRx(c->device, 1, 0, RxNotify); }

void RxNotify(uint32_t port) {
  sys_PostValue(TASK_PERS, [](void* a) { pd_HexChannelReceive(sys_ValueOf<uint32_t>(a)); }, port);
}
void TxNotify(uint32_t port) {
  sys_PostValue(TASK_PERS, [](void* a) { pd_HexChannelTransmit(sys_ValueOf<uint32_t>(a)); }, port);
}

// The channel of a notified port; anything else is a fault of this radio's
// own drivers.
HexLineChannel* ChannelOfPort(uint32_t port) {
  if (port >= IO_PORT_COUNT) SYS_FATAL(port, 0);
  IoDevice* device = io_PortGetDevice(static_cast<uint8_t>(port));
  if (device == nullptr) SYS_FATAL(port, 1);
  HexLineChannel* c = pd_HexChannelOf(device);
  if (c == nullptr) SYS_FATAL(port, 2);
  return c;
}

void EndLine(HexLineChannel* c) {
  const uint32_t digits = c->received.length;
  c->received.length = 0;
  if (digits % 2 != 0) {
    g.counts.dropped++;
    return;
  }
  const uint32_t n = digits / 2;
  auto* bytes = reinterpret_cast<uint8_t*>(c->line);
  for (uint32_t i = 0; i < n; i++) {
    bytes[i] = static_cast<uint8_t>(sys_HexDigitValue(c->line[2 * i]) << 4 | sys_HexDigitValue(c->line[2 * i + 1]));
  }
  auto* block = static_cast<uint8_t*>(sys_Malloc(n));
  std::memcpy(block, bytes, n);
  c->received = PdLine{block, n, 0};
  g.counts.delivered++;
  if (c->line_fn != nullptr) {
    c->line_fn(&c->received);
  } else {
    sys_Free(block);
  }
  c->received = PdLine{c->line, 0, 0};
}

void Queue(HexLineChannel* c, uint8_t* data, uint32_t length) {
  if (data == nullptr || length == 0) SYS_FATAL(length, 0);
  uint8_t accepted = 0;
  if (c->fifo_count < c->queue_limit) {
    c->fifo[(c->fifo_head + c->fifo_count) % PD_HEX_QUEUE_LIMIT] = PdHexTxEntry{data, length, 0};
    c->fifo_count++;
    accepted = 1;
  } else {
    sys_Free(data);
  }
  if (c->accept_fn != nullptr) c->accept_fn(accepted);
  if (accepted != 0 && c->fifo_count == 1) io_DevNotifyOnTxSpace(c->device, 1, TxNotify);
}

}  // namespace

HexLineChannel* pd_HexChannelOf(const IoDevice* device) {
  for (uint32_t i = 0; i < g.count; i++) {
    if (g.channels[i]->device == device) return g.channels[i];
  }
  return nullptr;
}

void pd_HexChannelOpen(const PdHexChannel* channel) {
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto c = sys_ValueOf<PdHexChannel>(a);
    pd_HexChannelRegister(&c);
  }, *channel);
}

void pd_HexChannelRegister(const PdHexChannel* channel) {
  if (channel->device == nullptr) SYS_FATAL(g.count, 0);
  // The port given back to its owner after another took it: the channel
  // (its queue and any line being assembled) stays, the owner's call-backs
  // and the receive notification are taken up again.
  if (HexLineChannel* c = pd_HexChannelOf(channel->device)) {
    c->line_fn = channel->line;
    c->accept_fn = channel->accept;
    ArmRx(c);
    return;
  }
  if (g.count == PD_HEX_CHANNELS) SYS_FATAL(g.count, 1);
  auto* c = static_cast<HexLineChannel*>(sys_Calloc(1, sizeof(HexLineChannel)));
  c->device = channel->device;
  c->queue_limit = PD_HEX_QUEUE_LIMIT;
  c->line_fn = channel->line;
  c->accept_fn = channel->accept;
  c->received = PdLine{c->line, 0, 0};
  ArmRx(c);
  g.channels[g.count++] = c;
}

void pd_HexLineFeed(HexLineChannel* c, char ch) {
  const bool digit = sys_IsHexDigit(ch) != 0;
  const bool end = ch == '\r' || ch == '#';
  if (!digit && !end) return;
  uint32_t& held = c->received.length;
  if (held == 0) {
    if (end) return;
    c->received.block = c->line;
    c->line[held++] = ch;
    return;
  }
  if (held < PD_HEX_LINE_MAX && digit) {
    c->line[held++] = ch;
    return;
  }
  EndLine(c);  // a terminator, or the character after a full line (lost)
}

void pd_HexChannelReceive(uint32_t port) {
  HexLineChannel* c = ChannelOfPort(port);
  const uint16_t waiting = io_DevGetRxCount(c->device);
  if (waiting == 0) SYS_FATAL(port, 3);
  char chunk[PD_HEX_READ_CHUNK];
  const uint16_t want = waiting < PD_HEX_READ_CHUNK ? waiting : PD_HEX_READ_CHUNK;
  if (io_DevRead(c->device, chunk, want) != want) SYS_FATAL(port, want);
  if (want > g.counts.largest_read) g.counts.largest_read = want;
  for (uint16_t i = 0; i < want; i++) pd_HexLineFeed(c, chunk[i]);
  if (waiting > want) {
    // The rest in a further pass, behind whatever else PERS has to do.
    sys_PostValue(TASK_PERS, [](void* a) { pd_HexChannelReceive(sys_ValueOf<uint32_t>(a)); }, port);
    return;
  }
  ArmRx(c);
}

void pd_HexChannelSend(const PdHexSend* send) {
  HexLineChannel* c = pd_HexChannelOf(send->device);
  if (c == nullptr) SYS_FATAL(send->length, 0);
  auto* data = static_cast<uint8_t*>(send->data);
  uint32_t length = send->length;
  if (send->raw == 0) {
    if (data == nullptr || length == 0) SYS_FATAL(length, 1);
    auto* text = static_cast<uint8_t*>(sys_Malloc(2 * length + 1));
    for (uint32_t i = 0; i < length; i++) {
      text[2 * i] = static_cast<uint8_t>(sys_HexDigitLower(data[i] >> 4));
      text[2 * i + 1] = static_cast<uint8_t>(sys_HexDigitLower(data[i] & 0xF));
    }
    text[2 * length] = '\r';
    sys_Free(data);
    data = text;
    length = 2 * length + 1;
  }
  Queue(c, data, length);
}

void pd_HexChannelSendPost(const PdHexSend* send) {
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto s = sys_ValueOf<PdHexSend>(a);
    pd_HexChannelSend(&s);
  }, *send);
}

void pd_HexChannelTransmit(uint32_t port) {
  HexLineChannel* c = ChannelOfPort(port);
  while (c->fifo_count != 0) {
    const uint16_t space = io_DevGetTxSpace(c->device);
    if (space == 0) break;
    PdHexTxEntry& e = c->fifo[c->fifo_head];
    const uint32_t remaining = e.length - e.written;
    const uint16_t n = remaining < space ? static_cast<uint16_t>(remaining) : space;
    if (io_DevWrite(c->device, e.data + e.written, n) != n) SYS_FATAL(port, n);
    e.written += n;
    if (e.written != e.length) break;
    sys_Free(e.data);
    e = PdHexTxEntry{};
    c->fifo_head = (c->fifo_head + 1) % PD_HEX_QUEUE_LIMIT;
    c->fifo_count--;
  }
  if (c->fifo_count != 0) io_DevNotifyOnTxSpace(c->device, 1, TxNotify);
}

PdHexCounts pd_HexCounts() { return g.counts; }

void pd_HexChannelTestReset() { g = Module{}; }
