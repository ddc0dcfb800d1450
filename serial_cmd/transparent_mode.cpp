// Services of the neighbours used under their names in this system: the
// channel service block is the in-band data service's (cp_ServiceBlockGet,
// its length and counters), CP 0x1815/0x1816/0x1817 are cp_ModemStopPost,
// cp_ModemNopPost and cp_ModemAttachPost, the channel request 0x180A is
// call_PostRequest180A. After the mode ends reception is armed again in line
// mode, so that the next command line is read.
#include "serial_cmd/transparent_mode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "calls/session_objects.h"
#include "calls/short_data.h"
#include "calls/slots/request_posting.h"
#include "core/msg_forms.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/inband_modem.h"
#include "cp/network/inband_service.h"
#include "drivers/dev_object.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/transparent_mode_test_hooks.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint32_t kFieldDataFlag = 0x11541;  // per network: the data path's flag F
constexpr uint16_t kSubtypeStopOnly = 4;      // sub-types 4 and 7 only switch the path on or off
constexpr uint32_t kHeldMax = SCP_PREFIX_COUNT + 1;
// Bytes read while a hand-over is outstanding wait for its answer: an
// escape's characters and what came after them, at most one in-band frame.
constexpr uint16_t kHoldMax = CP_INBAND_RAW_MAX;

struct Transparent {
  uint32_t escape_state;
  uint16_t escape_count;  // prefix characters held: at the block's start, or the hold's last ones
  uint16_t guard_ms;
  SwTimer* escape_timer;
  SwStartCount escape_starts;
  uint16_t seen;        // bytes waiting at the last look while a hand-over is outstanding
  uint16_t hold_count;  // bytes in hold, in the order they came
  uint8_t end_due;      // the escape is complete: the mode ends once the held bytes went
  uint8_t hold[kHoldMax];
};
Transparent t = {SCP_ESCAPE_NONE, 0, SCP_GUARD_TIME_MS, nullptr, {}, 0, 0, 0, {}};

uint8_t* Buffer() { return reinterpret_cast<uint8_t*>(cp_ServiceBlockGet()); }

void EscapeStep(uint32_t* arg) {
  if (!sys_StartCountCurrent(&t.escape_starts, *arg)) return;
  scp_EscapeTimerExpired();
}

void EscapeExpired() {
  auto* arg = static_cast<uint32_t*>(
      sys_PostCall(TASK_PERS, [](void* a) { EscapeStep(static_cast<uint32_t*>(a)); }, sizeof(uint32_t)));
  *arg = sys_StartCountNow(&t.escape_starts);
  sys_PostCommit(TASK_PERS);
}

void EscapeTimerStop() {
  sys_StartCountBump(&t.escape_starts);
  if (t.escape_timer != nullptr) sys_TimerStop(t.escape_timer);
}

void EscapeTimerStart(uint32_t ms) {
  if (t.escape_timer == nullptr) t.escape_timer = sys_TimerCreateFn(EscapeExpired);
  sys_TimerStop(t.escape_timer);
  sys_StartCountBump(&t.escape_starts);
  sys_TimerStart(t.escape_timer, ms);
}

// The receive notification with the mode's minimum and time-out.
void ArmNotification(ScpSession* s) {
  scp_RxArm(s);
}

bool HandingOver() {
  const uint32_t state = scp_DataStateGet();
  return state == 3 || state == 4;
}

// The escape timer after a look at arrived bytes: the silence each escape
// state waits for, counted from the last byte.
void EscapeTimerFollow() {
  EscapeTimerStart(t.escape_state == SCP_ESCAPE_GUARD      ? SCP_ESCAPE_PARTIAL_MS
                   : t.escape_state == SCP_ESCAPE_COMPLETE ? SCP_ESCAPE_COMPLETE_MS
                                                           : t.guard_ms);
}

// Bytes that cannot start or continue an escape: the guard time starts again
// from them, and held prefix characters are data.
void NotAnEscape() {
  t.escape_state = SCP_ESCAPE_NONE;
  t.escape_count = 0;
  EscapeTimerStart(t.guard_ms);
}

void Enter(ScpSession* s, char prefix) {
  s->transparent = 1;
  cp_ModemNopPost(1);
  s->prefix_char = prefix;
  s->start_mode = SCP_START_TRANSPARENT;
  cp_ServiceCountersClear();
  if (s->device != nullptr) scp_PortConfigure(s->device, 1);
  scp_RxModeSet(SCP_RX_TRANSPARENT_TIMEOUT_MS, 1);
  t.guard_ms = SCP_GUARD_TIME_MS;
  t.hold_count = 0;
  t.seen = 0;
  t.end_due = 0;
  scp_DataStateSet(1);
  scp_DataPathUpdate();
  scp_RxRearm();
  // The guard time counts from the entry.
  t.escape_count = 0;
  if (t.escape_state != SCP_ESCAPE_COMPLETE) {
    t.escape_state = SCP_ESCAPE_NONE;
    EscapeTimerStart(t.guard_ms);
  }
}

// Escape detection over `total` bytes (the held prefix characters, then the
// bytes just read).
void DetectEscape(const ScpSession* s, const uint8_t* b, uint32_t total) {
  if (t.escape_state != SCP_ESCAPE_GUARD) {
    t.escape_state = SCP_ESCAPE_NONE;
    t.escape_count = 0;
    return;
  }
  const auto prefix = static_cast<uint8_t>(s->prefix_char);
  uint32_t k = 0;
  while (k < total && b[k] == prefix) k++;
  if (k < total) {
    const bool cr_after_escape = k + 1 == total && b[k] == '\r' && k == s->prefix_count;
    t.escape_state = cr_after_escape ? SCP_ESCAPE_COMPLETE : SCP_ESCAPE_NONE;
  } else if (k == s->prefix_count) {
    t.escape_state = SCP_ESCAPE_COMPLETE;
  } else {
    t.escape_state = k < s->prefix_count ? SCP_ESCAPE_GUARD : SCP_ESCAPE_NONE;
  }
  t.escape_count = t.escape_state == SCP_ESCAPE_GUARD ? static_cast<uint16_t>(k) : 0;
}

void EndMode() {
  t.end_due = 0;
  ScpSession* s = scp_GetSession();
  if (s != nullptr && s->transparent != 0) {
    s->transparent = 0;
    s->start_mode = SCP_START_LINE;
    scp_RxModeSet(0, 1);
    if (s->device != nullptr) scp_PortConfigure(s->device, 0);
    scp_DataPathUpdate();
    cp_ModemNopPost(0);
    scp_SendLineEnd(s);
    scp_SendIdleMarker(s);
    ArmNotification(s);
  }
  t.escape_state = SCP_ESCAPE_NONE;
  t.escape_count = 0;
}

// At a hand-over's answer the bytes read while it was outstanding go first;
// the prefix characters of an escape still open stay held (back at the
// block's start once nothing goes before them). True when a hand-over
// started.
bool HandOverHeld() {
  if (t.hold_count == 0) return false;
  // A byte waiting behind the held ones ends an escape still open.
  const ScpSession* s = scp_GetSession();
  if (s != nullptr && s->device != nullptr && io_DevGetRxCount(s->device) != 0 && t.escape_state == SCP_ESCAPE_GUARD &&
      t.escape_count != 0)
    NotAnEscape();
  const uint16_t partial = t.escape_state == SCP_ESCAPE_GUARD ? std::min(t.escape_count, t.hold_count) : 0;
  const auto data = static_cast<uint16_t>(t.hold_count - partial);
  uint8_t* block = Buffer();
  if (block == nullptr) {
    t.hold_count = 0;
    return false;
  }
  if (data == 0) {
    std::memcpy(block, t.hold, partial);
    t.hold_count = 0;
    return false;
  }
  std::memcpy(block, t.hold, data);
  std::memmove(t.hold, t.hold + data, partial);
  t.hold_count = partial;
  scp_DataHandOver(data);
  return true;
}

void AnswerDiscard(uint8_t, uint32_t, uint32_t*) {
  ScpSession* s = scp_GetSession();
  if (s != nullptr && s->device != nullptr) {
    uint8_t sink[64];
    while (io_DevGetRxCount(s->device) != 0 && io_DevRead(s->device, sink, sizeof sink) != 0) {
    }
  }
  // What the device sent meanwhile is discarded, the bytes held here too; an
  // escape already seen still ends the mode.
  if (t.hold_count != 0 && t.escape_state == SCP_ESCAPE_GUARD) t.escape_count = 0;
  t.hold_count = 0;
  if (t.end_due != 0) {
    EndMode();
    return;
  }
  scp_DataPathUpdate();
  scp_RxRearm();
}

void AnswerDoneA(uint8_t, uint32_t) {
  if (HandOverHeld()) return;
  if (t.end_due != 0) {
    EndMode();
    return;
  }
  ScpSession* s = scp_GetSession();
  if (s != nullptr && s->transparent != 0 && s->device != nullptr && io_DevGetRxCount(s->device) != 0) {
    scp_DataHandOver(0);
    return;
  }
  scp_DataPathUpdate();
}

void AnswerDoneB(uint8_t, uint32_t, uint32_t*) {
  if (HandOverHeld()) return;
  if (t.end_due != 0) {
    EndMode();
    return;
  }
  scp_DataPathUpdate();
  scp_RxRearm();
}

// An arrival while a hand-over is outstanding (n bytes waiting, more than at
// the last look). The CP side reads the port itself then, so the bytes are
// left to it, unless they may start or continue an escape (the guard time of
// silence passed before them) or bytes are held already: then everything
// waiting is read and held for the answer, so the escape is seen and no byte
// overtakes another.
void ArrivalWhileHandingOver(ScpSession* s, uint16_t n) {
  const auto fresh = static_cast<uint16_t>(n - t.seen);
  const bool detect = s->escape_disabled == 0 && s->data_request == 0;
  const bool candidate = detect && t.escape_state == SCP_ESCAPE_GUARD && t.escape_count + fresh <= kHeldMax;
  if ((candidate || t.hold_count != 0) && t.hold_count + n <= kHoldMax) {
    const uint16_t got = io_DevRead(s->device, t.hold + t.hold_count, n);
    t.hold_count = static_cast<uint16_t>(t.hold_count + got);
    t.seen = static_cast<uint16_t>(n - got);
    if (candidate && got == n) {
      const uint32_t tail = t.escape_count + fresh;
      EscapeTimerStop();
      DetectEscape(s, t.hold + t.hold_count - tail, tail);
      EscapeTimerFollow();
      return;
    }
  } else {
    t.seen = n;
  }
  NotAnEscape();
}

// Arms the watch for the next arrival while a hand-over is outstanding.
void WatchArm(ScpSession* s) { scp_RxArmAbove(s, t.seen); }

}  // namespace

const RequestSlotOps ScpDataRequestOps = {nullptr, AnswerDiscard, AnswerDoneA, AnswerDoneB, nullptr};

uint32_t scp_CmdTransparent(ScpSession* s, uint16_t length, const char* payload) {
  if (scp_Config()->transparent_allowed == 0) return SCP_RESULT_NOT_ALLOWED;
  if (length == 2 && payload[1] != '0') {
    if (payload[1] != 'H') return SCP_RESULT_FORMAT;
    if (!trk_IsP25DigitalActive() || pers_IsTrunkedScope()) return SCP_RESULT_NOT_ALLOWED;
    scp_TransparentEnter(s);
    s->prefix_char = payload[0];
    return SCP_RESULT_OK;
  }
  if (trk_IsP25DigitalActive()) return SCP_RESULT_NOT_ALLOWED;
  Enter(s, payload[0]);
  return SCP_RESULT_OK;
}

void scp_TransparentEnter(ScpSession* s) {
  if (s != nullptr) Enter(s, '+');
}

void scp_DataLengthSet(uint16_t length, uint8_t flag) {
  cp_ServiceLengthSet(length);
  if (ScpSession* s = scp_GetSession(); s != nullptr) s->data_request = flag;
  scp_DataStateSet(3);
}

void scp_DataPathBusySet(uint32_t value) {
  if (ScpSession* s = scp_GetSession(); s != nullptr) s->data_request = static_cast<uint8_t>(value);
}

void scp_DataHandOver(uint16_t length) {
  // Held prefix characters go with the bytes handed over.
  if (t.escape_state != SCP_ESCAPE_GUARD || t.hold_count == 0) t.escape_count = 0;
  // The held bytes were read into the block in the order they came; the
  // modem takes the block's start as data words, high byte first, so they
  // are turned into words here, whatever the host's byte order (word i holds
  // bytes 2i and 2i + 1, both read before it is written).
  uint8_t* bytes = Buffer();
  uint16_t* words = cp_ServiceBlockGet();
  if (bytes != nullptr && length <= kHoldMax) {
    for (uint32_t i = 0; 2 * i < length; ++i) {
      const uint8_t low = 2 * i + 1 < length ? bytes[2 * i + 1] : 0;
      words[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | low);
    }
  }
  scp_DataLengthSet(length, 0);
  alignas(8) uint8_t m[SCP_DATA_HANDOVER_BYTES];
  sys_AddressedPut(m, sizeof m, SCP_MSG_DATA_HANDOVER, MSG_KIND_PLAIN, {3, 1, 3, 1});
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m));
  // The device's bytes still arrive meanwhile: they are watched from here.
  ScpSession* s = scp_GetSession();
  if (s != nullptr && s->transparent != 0 && s->device != nullptr) {
    t.seen = io_DevGetRxCount(s->device);
    WatchArm(s);
  }
}

// The data request: the service block is the modem's attached buffer, so
// for the in-band modem the request names only its length; the held bytes
// also ride as the request's octets (high byte of each word first), which
// the P25 data bridge sends (the modem reads them only in its block form).
// The session's transparent and data request flags ride in their own bytes
// (the modem leaves them alone).
void cp_DataRequestStart() {
  const ScpSession* s = scp_GetSession();
  CallDataBody body{};
  body.plain_count = cp_ServiceLengthGet();
  body.transparent = s != nullptr ? s->transparent : 0;
  body.data_request = s != nullptr ? s->data_request : 0;
  uint8_t octets[kHoldMax] = {};
  const uint16_t* words = cp_ServiceBlockGet();
  if (words != nullptr && body.plain_count <= kHoldMax) {
    for (uint32_t i = 0; i < body.plain_count; ++i)
      octets[i] = static_cast<uint8_t>(i % 2 == 0 ? words[i / 2] >> 8 : words[i / 2] & 0xFF);
    body.octet_count = body.plain_count;
  }
  (void)call_PostRequest180A(SCP_MSG_DATA_HANDOVER, &ScpDataRequestOps, false, body, octets, 0, false);
}

void scp_DataPathUpdate() {
  uint16_t subtype = SCP_DATA_SUBTYPE_NONE;
  uint8_t flag = 0;
  uint16_t network = 0;
  if (call_GetPendingAddress(&network)) {
    subtype = static_cast<uint16_t>(cfg_GetNetworkSubtype(network));
    flag = static_cast<uint8_t>(db_ReadField(nullptr, kFieldDataFlag, network, 0, 1, 0, 0));
  }
  const uint8_t on = static_cast<uint8_t>(1 - flag);
  ScpSession* s = scp_GetSession();
  if (s == nullptr) {
    if (subtype == kSubtypeStopOnly) {
      cp_ModemStopPost(on);
    } else {
      cp_ModemAttachPost(cp_ServiceBlockGet(), cp_ServiceCountGet(), nullptr);
    }
    return;
  }
  if (s->transparent == 0 && msg_GetDataPathMode() == 0) {
    cp_ModemStopPost(0);
    scp_DataStateSet(1);
    return;
  }
  ArmNotification(s);
  if (scp_DataStateGet() == 2) return;
  if (subtype == kSubtypeStopOnly || subtype == SCP_DATA_SUBTYPE_NONE) {
    cp_ModemStopPost(on);
  } else {
    cp_ModemAttachPost(cp_ServiceBlockGet(), cp_ServiceCountGet(), s->device);
  }
  scp_DataStateSet(2);
}

// The escape's silences are the device's own: the escape timer follows the
// bytes' arrivals (also while a hand-over is outstanding), so a re-arm after
// an answer leaves it running.
void scp_RxRearm() {
  ScpSession* s = scp_GetSession();
  if (s == nullptr) return;
  if (scp_DataStateGet() == 3) scp_DataStateSet(4);
  ArmNotification(s);
}

void scp_TransparentReceive(ScpSession* s) {
  const uint32_t state = scp_DataStateGet();
  if (state == 3 || state == 4) {
    const uint16_t waiting = io_DevGetRxCount(s->device);
    if (waiting > t.seen) {
      ArrivalWhileHandingOver(s, waiting);
    } else {
      t.seen = waiting;  // the CP side took bytes, or only the time-out came
    }
    if (HandingOver()) WatchArm(s);
    return;
  }
  const uint16_t n = io_DevGetRxCount(s->device);
  if (n == 0) {
    ArmNotification(s);
    return;
  }
  uint32_t total = n;
  if (n <= kHeldMax) {
    // The held characters stay at the buffer's start (at most 3 of them).
    total = t.escape_count + io_DevRead(s->device, Buffer() + t.escape_count, n);
  }
  if (total > kHeldMax) {
    // The silence counts from these bytes; the held characters go first.
    t.escape_state = SCP_ESCAPE_NONE;
    EscapeTimerStart(t.guard_ms);
    if (state == 2) scp_DataHandOver(t.escape_count);
  } else if (s->escape_disabled != 0 || s->data_request != 0) {
    if (t.escape_count == 0) scp_DataHandOver(static_cast<uint16_t>(total));
  } else {
    EscapeTimerStop();
    DetectEscape(s, Buffer(), total);
    EscapeTimerFollow();
    if (t.escape_count == 0) scp_DataHandOver(static_cast<uint16_t>(total));
  }
  if (!HandingOver()) ArmNotification(s);
}

void scp_EscapeTimerExpired() {
  switch (t.escape_state) {
    case SCP_ESCAPE_NONE:
      t.escape_state = SCP_ESCAPE_GUARD;
      t.escape_count = 0;
      return;
    case SCP_ESCAPE_GUARD:
      // The silence after a partial escape: its characters are data. Held
      // while a hand-over is outstanding, they go at its answer.
      if (t.hold_count != 0) {
        t.escape_count = 0;
      } else if (t.escape_count != 0) {
        scp_DataHandOver(t.escape_count);
      }
      return;
    default:
      break;
  }
  // The escape's characters still go as data before the mode ends: at the
  // outstanding hand-over's answer, or now.
  if (t.hold_count != 0 && (HandingOver() || HandOverHeld())) {
    t.end_due = 1;
    return;
  }
  EndMode();
}

uint32_t scp_EscapeStateGet() { return t.escape_state; }
uint16_t scp_EscapeCountGet() { return t.escape_count; }
uint8_t scp_DataRequestFlagGet() {
  const ScpSession* s = scp_GetSession();
  return s != nullptr ? s->data_request : 0;
}
uint32_t scp_EscapeStaleExpiries() { return t.escape_starts.stale; }
void scp_TransparentTestReset() { t = {SCP_ESCAPE_NONE, 0, SCP_GUARD_TIME_MS, nullptr, {}, 0, 0, 0, {}}; }
