// Services of the neighbours used under their names in this system: the
// channel service block is the in-band data service's (cp_ServiceBlockGet,
// its length and counters), CP 0x1815/0x1816/0x1817 are cp_ModemStopPost,
// cp_ModemNopPost and cp_ModemAttachPost, the channel request 0x180A is
// call_PostRequest180A. After the mode ends reception is armed again in line
// mode, so that the next command line is read.
#include "serial_cmd/transparent_mode.h"

#include <cstddef>
#include <cstring>

#include "calls/session_objects.h"
#include "calls/short_data.h"
#include "calls/slots/request_posting.h"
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

struct Transparent {
  uint32_t escape_state;
  uint16_t escape_count;
  uint16_t guard_ms;
  SwTimer* escape_timer;
  SwStartCount escape_starts;
};
Transparent t = {SCP_ESCAPE_NONE, 0, SCP_GUARD_TIME_MS, nullptr, {}};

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

void Enter(ScpSession* s, char prefix) {
  s->transparent = 1;
  cp_ModemNopPost(1);
  s->prefix_char = prefix;
  s->start_mode = SCP_START_TRANSPARENT;
  cp_ServiceCountersClear();
  if (s->device != nullptr) scp_PortConfigure(s->device, 1);
  scp_RxModeSet(SCP_RX_TRANSPARENT_TIMEOUT_MS, 1);
  t.guard_ms = SCP_GUARD_TIME_MS;
  scp_DataStateSet(1);
  scp_DataPathUpdate();
  scp_RxRearm();
}

// Escape detection over the `total` bytes at the buffer's start (the held
// prefix characters, then the bytes just read).
void DetectEscape(const ScpSession* s, uint32_t total) {
  if (t.escape_state != SCP_ESCAPE_GUARD) {
    t.escape_state = SCP_ESCAPE_NONE;
    t.escape_count = 0;
    return;
  }
  const uint8_t* b = Buffer();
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

void AnswerDiscard(uint8_t, uint32_t, uint32_t*) {
  ScpSession* s = scp_GetSession();
  if (s != nullptr && s->device != nullptr) {
    uint8_t sink[64];
    while (io_DevGetRxCount(s->device) != 0 && io_DevRead(s->device, sink, sizeof sink) != 0) {
    }
  }
  scp_DataPathUpdate();
  scp_RxRearm();
}

void AnswerDoneA(uint8_t, uint32_t) {
  ScpSession* s = scp_GetSession();
  if (s != nullptr && s->transparent != 0 && s->device != nullptr && io_DevGetRxCount(s->device) != 0) {
    scp_DataHandOver(0);
    return;
  }
  scp_DataPathUpdate();
}

void AnswerDoneB(uint8_t, uint32_t, uint32_t*) {
  scp_DataPathUpdate();
  scp_RxRearm();
}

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
  // The held bytes were read into the block in the order they came; the
  // modem takes the block's start as data words, high byte first, so they
  // are turned into words here, whatever the host's byte order (word i holds
  // bytes 2i and 2i + 1, both read before it is written).
  uint8_t* bytes = Buffer();
  uint16_t* words = cp_ServiceBlockGet();
  if (bytes != nullptr && length <= kHeldMax) {
    for (uint32_t i = 0; 2 * i < length; ++i) {
      const uint8_t low = 2 * i + 1 < length ? bytes[2 * i + 1] : 0;
      words[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | low);
    }
  }
  scp_DataLengthSet(length, 0);
  uint8_t m[16] = {};
  auto* head = reinterpret_cast<TaskMessage*>(m);
  *head = {sizeof m, SCP_MSG_DATA_HANDOVER, MSG_KIND_PLAIN};
  m[8] = 3;
  m[9] = 1;
  m[10] = 3;
  m[11] = 1;
  const uint32_t session = hal_DataAddr32(scp_GetSession());
  std::memcpy(&m[12], &session, sizeof session);
  sys_SendCopy(TASK_PERS, head);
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
  uint8_t octets[kHeldMax] = {};
  const uint16_t* words = cp_ServiceBlockGet();
  if (words != nullptr && body.plain_count <= kHeldMax) {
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

void scp_RxRearm() {
  ScpSession* s = scp_GetSession();
  if (s == nullptr) return;
  if (scp_DataStateGet() == 3) scp_DataStateSet(4);
  ArmNotification(s);
  t.escape_count = 0;
  if (s->transparent != 0 && t.escape_state != SCP_ESCAPE_COMPLETE) {
    t.escape_state = SCP_ESCAPE_NONE;
    EscapeTimerStart(t.guard_ms);
  }
}

void scp_TransparentReceive(ScpSession* s) {
  const uint32_t state = scp_DataStateGet();
  if (state == 3 || state == 4) return;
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
    t.escape_state = SCP_ESCAPE_NONE;
    if (state == 2) {
      EscapeTimerStop();
      scp_DataHandOver(t.escape_count);
    }
  } else if (s->escape_disabled != 0 || s->data_request != 0) {
    if (t.escape_count == 0) scp_DataHandOver(static_cast<uint16_t>(total));
  } else {
    EscapeTimerStop();
    DetectEscape(s, total);
    EscapeTimerStart(t.escape_state == SCP_ESCAPE_GUARD      ? SCP_ESCAPE_PARTIAL_MS
                     : t.escape_state == SCP_ESCAPE_COMPLETE ? SCP_ESCAPE_COMPLETE_MS
                                                             : t.guard_ms);
    if (t.escape_count == 0) scp_DataHandOver(static_cast<uint16_t>(total));
  }
  const uint32_t after = scp_DataStateGet();
  if (after != 3 && after != 4) ArmNotification(s);
}

void scp_EscapeTimerExpired() {
  switch (t.escape_state) {
    case SCP_ESCAPE_NONE:
      t.escape_state = SCP_ESCAPE_GUARD;
      t.escape_count = 0;
      return;
    case SCP_ESCAPE_GUARD:
      if (t.escape_count != 0) scp_DataHandOver(t.escape_count);
      return;
    default:
      break;
  }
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

uint32_t scp_EscapeStateGet() { return t.escape_state; }
uint16_t scp_EscapeCountGet() { return t.escape_count; }
uint8_t scp_DataRequestFlagGet() {
  const ScpSession* s = scp_GetSession();
  return s != nullptr ? s->data_request : 0;
}
uint32_t scp_EscapeStaleExpiries() { return t.escape_starts.stale; }
void scp_TransparentTestReset() { t = {SCP_ESCAPE_NONE, 0, SCP_GUARD_TIME_MS, nullptr, {}}; }
