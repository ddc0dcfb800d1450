#include "location/gps/sentence_relay.h"

#include <array>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "drivers/framed_link.h"
#include "location/gps/gps_engine.h"
#include "platform/hal/hal.h"

namespace {

using Fragment = std::array<uint8_t, GPS_RELAY_FRAGMENT_BYTES>;

struct Relay {
  uint32_t state = GPS_RELAY_IDLE;
  GpsSentenceRecord* buffer = nullptr;
  bool sending = false;
  uint8_t total = 0;
  uint8_t next = 0;
  bool queued[2] = {};  // per kind (0 RMC, 1 GGA): seen in this round
  bool done[2] = {};    // sent in this round
  SwTimer* timer = nullptr;
  SwStartCount count{};
  uint32_t reassembled = 0;
  uint32_t dropped = 0;
};
Relay g;

void BufferFree() {
  if (g.buffer != nullptr) sys_Free(g.buffer);
  g.buffer = nullptr;
}

void TimerDelete() {
  (void)sys_StartCountBump(&g.count);
  if (g.timer != nullptr) sys_TimerDelete(&g.timer);
  g.sending = false;
}

void SendFragment() {
  if (!g.sending) return;
  if (g.buffer == nullptr) SYS_FATAL(g.state, g.next);
  Fragment f{};
  const uint32_t i = g.next;
  const uint32_t at = GPS_RELAY_FRAGMENT_DATA * i;
  uint32_t length = GPS_RELAY_FRAGMENT_DATA;
  f[0] = static_cast<uint8_t>(g.buffer->kind);
  f[1] = static_cast<uint8_t>(i);
  if (at + GPS_RELAY_FRAGMENT_DATA >= g.total) {
    length = g.total - at;
    f[3] = 1;
    g.sending = false;
  }
  f[2] = static_cast<uint8_t>(length);
  std::memcpy(f.data() + 4, g.buffer->text + at, length);
  g.next++;
  const uint32_t r = io_LinkSendMessage(GPS_RELAY_LINK_FRAGMENT, f.data());
  if (r != IO_LINK_OK) log_Error(GPS_LOG_RELAY_SEND, HAL_HERE(), r, i);
}

void PeriodExpired() {
  sys_PostValue(
      TASK_PERS,
      [](void* a) {
        if (sys_StartCountCurrent(&g.count, sys_ValueOf<uint32_t>(a))) SendFragment();
      },
      sys_StartCountNow(&g.count));
}

void StopWork() {
  g.state = GPS_RELAY_STOPPED;
  TimerDelete();
  BufferFree();
  (void)io_LinkSendMessage(GPS_RELAY_LINK_STOP, nullptr);
}

void Drop(uint32_t index, uint32_t length) {
  g.dropped++;
  log_Error(GPS_LOG_RELAY_FRAGMENT, HAL_HERE(), index, length);
}

// The link's relay stop from the peer (CP task): handled on PERS.
void StopReceived(const uint8_t*, uint16_t) {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { gps_RelayStopIfActive(); });
}

}  // namespace

void gps_RelayStart() {
  if (g.state != GPS_RELAY_IDLE) return;
  g.state = GPS_RELAY_STARTED;
  if (g.buffer == nullptr) g.buffer = static_cast<GpsSentenceRecord*>(sys_Malloc(sizeof(GpsSentenceRecord)));
  if (g.buffer == nullptr) SYS_FATAL(sizeof(GpsSentenceRecord), 0);
  std::memset(static_cast<void*>(g.buffer), 0, sizeof(GpsSentenceRecord));
  g.sending = false;
  g.next = 0;
  g.total = 0;
  io_LinkSetTypeHandler(GPS_RELAY_LINK_FRAGMENT, gps_RelayReceive);
  io_LinkSetTypeHandler(GPS_RELAY_LINK_STOP, StopReceived);
  gps_EngineStartFromCodeplug();
}

void gps_RelayEnd() {
  if (g.state == GPS_RELAY_IDLE) return;
  g.state = GPS_RELAY_IDLE;
  TimerDelete();
  BufferFree();
}

void gps_RelayStop() {
  if (g.state == GPS_RELAY_IDLE || g.state == GPS_RELAY_STOPPED)
    log_Error(GPS_LOG_RELAY_STOP_STATE, HAL_HERE(), g.state, 0);
  StopWork();
}

void gps_RelayStopIfActive() {
  if (g.state >= GPS_RELAY_STARTED && g.state <= GPS_RELAY_SENDING) StopWork();
}

void gps_RelayReceive(const uint8_t* payload, uint16_t length) {
  if (payload == nullptr || length != GPS_RELAY_FRAGMENT_BYTES) return;
  Fragment f;
  std::memcpy(f.data(), payload, f.size());
  sys_PostValue(
      TASK_PERS,
      [](void* a) {
        const Fragment copy = sys_ValueOf<Fragment>(a);
        gps_RelayReceiveWork(copy.data(), GPS_RELAY_FRAGMENT_BYTES);
      },
      f);
}

void gps_RelayReceiveWork(const uint8_t* p, uint16_t length) {
  if (p == nullptr || length != GPS_RELAY_FRAGMENT_BYTES) return;
  if (g.state == GPS_RELAY_STARTED) {
    g.state = GPS_RELAY_RECEIVING;
  } else if (g.state == GPS_RELAY_SENDING) {
    return gps_RelayStop();  // the peer sends while this radio sends
  }
  if (g.state != GPS_RELAY_RECEIVING) return;
  const uint32_t kind = p[0], index = p[1], n = p[2], last = p[3];
  const uint32_t at = GPS_RELAY_FRAGMENT_DATA * index;
  // The length comes from the peer: beyond the data field or the text it
  // would copy past either.
  if (n == 0 || n > GPS_RELAY_FRAGMENT_DATA || at + n > GPS_SENTENCE_TEXT) return Drop(index, n);
  if (index == 0) std::memset(g.buffer->text, 0, sizeof g.buffer->text);
  std::memcpy(g.buffer->text + at, p + 4, n);
  if (last == 0) return;
  g.buffer->text[GPS_SENTENCE_TEXT - 1] = 0;
  g.buffer->kind = kind;
  g.reassembled++;
  gps_SentenceIn(kind, g.buffer->text, false);
}

void gps_RelayForward(const GpsSentenceRecord* record) {
  if (record == nullptr) return;
  if (g.state == GPS_RELAY_RECEIVING) return gps_RelayStop();  // a local receiver delivers too
  if (g.state == GPS_RELAY_STARTED) {
    g.state = GPS_RELAY_SENDING;
    if (g.timer == nullptr) g.timer = sys_TimerCreate(PeriodExpired);
    (void)sys_StartCountBump(&g.count);
    sys_TimerStartPeriodic(g.timer, GPS_RELAY_PERIOD_MS);
    g.sending = false;
  }
  if (g.state != GPS_RELAY_SENDING) return;
  if (record->kind != GPS_SENTENCE_RMC && record->kind != GPS_SENTENCE_GGA) return;
  // The two kinds take turns: a receiver sends its RMC and GGA back to back,
  // so the second always finds the first in flight. A kind already sent in
  // this round waits while the other one, seen meanwhile, has not had its
  // turn; once both went, a new round begins.
  const uint32_t k = record->kind - 1, other = 1 - k;
  g.queued[k] = true;
  if (g.sending) return;
  if (g.done[k] && g.queued[other] && !g.done[other]) return;
  g.done[k] = true;
  if (g.done[other]) {
    g.done[0] = g.done[1] = false;
    g.queued[0] = g.queued[1] = false;
  }
  if (g.buffer == nullptr) SYS_FATAL(g.state, record->kind);
  *g.buffer = *record;
  const void* end = std::memchr(g.buffer->text, '\r', GPS_SENTENCE_TEXT);
  const void* lf = std::memchr(g.buffer->text, '\n', GPS_SENTENCE_TEXT);
  if (end == nullptr || (lf != nullptr && lf < end)) end = lf;
  g.total = end == nullptr ? GPS_SENTENCE_TEXT
                           : static_cast<uint8_t>(static_cast<const char*>(end) - g.buffer->text + 1);
  g.next = 0;
  g.sending = true;
}

GpsRelayTestView gps_RelayTestView() {
  return {g.state, g.buffer != nullptr, g.sending, g.total, g.next, g.reassembled, g.dropped};
}

void gps_RelayTestReset() { g = Relay{}; }
