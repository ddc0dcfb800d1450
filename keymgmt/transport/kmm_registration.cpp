#include "keymgmt/transport/kmm_registration.h"

#include "calls/call_requests.h"
#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/network/data_service.h"
#include "location/loc_data_link.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/registration_records.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint8_t kCodeplugInstance = 1;
constexpr uint32_t kLinkKind = PD_BEARER_KIND_CONVENTIONAL;  // the only link kind acted on
constexpr uint32_t kOptionConnect = 3;
constexpr uint32_t kOptionOther = 0;
constexpr uint32_t kStatusDelivered = 0;
constexpr uint32_t kStatusRetryA = 1;
constexpr uint32_t kStatusRetryB = 4;
constexpr uint32_t kArmFields[] = {KMM_FIELD_REG_DATA, KMM_FIELD_REG_ENABLED, KMM_FIELD_REG_ANNOUNCE};

struct Registration {
  uint8_t accepted;
  uint32_t state;                      // KmmRegState
  ByteStream* pending;                 // the message sent last, until its confirmation
  ByteStream* held[KMM_REG_HELD];      // every message handed over and not yet confirmed
  SwTimer* timer;                      // created at the first arming, never deleted
  SwStartCount starts;                 // an expiry posted before a restart or stop is stale
};
Registration g;

bool NetworkTypeServed(uint32_t type) { return type == 0 || type == 6; }

void ArmAgain(uint32_t ms) { kmm_RegArm(trk_GetCurrentNetworkType(), trk_GetCurrentNetworkIndex(), ms); }

void LinkUpOnPers(void* args) { kmm_RegLinkUp(sys_ValueOf<uint32_t>(args)); }
void LinkReleaseOnPers(void* args) { kmm_RegLinkRelease(sys_ValueOf<uint32_t>(args)); }
void TimerOnPers(void* args) {
  if (!sys_StartCountCurrent(&g.starts, sys_ValueOf<uint32_t>(args))) return;
  kmm_RegSendConnect();
}

// The slot holding datagram (null: the first free slot); KMM_REG_HELD when
// there is none.
uint32_t HeldSlot(const ByteStream* datagram) {
  for (uint32_t i = 0; i < KMM_REG_HELD; ++i)
    if (g.held[i] == datagram) return i;
  return KMM_REG_HELD;
}

const PdBearerClientOps kClientOps = {kmm_RegLinkUpPost, kmm_RegLinkReleasePost, kmm_RegLinkDownPost};

}  // namespace

void kmm_TransportStart() {
  pd_BearerClientRegister(&kClientOps);
  if (pd_ServiceRegister(KMM_REG_SAP, KMM_REG_MFID, TASK_PERS, kmm_RegConfirm, kmm_RegReceive) == 0)
    log_Error(KMM_LOG_REG_REFUSED, HAL_HERE(), KMM_REG_SAP, KMM_REG_MFID);
}

void kmm_RegLinkUpPost(const PdBearerUpInfo* up) { sys_PostValue(TASK_PERS, LinkUpOnPers, up->kind); }
void kmm_RegLinkReleasePost(const uint32_t* kind) { sys_PostValue(TASK_PERS, LinkReleaseOnPers, *kind); }
// The bearer gone changes nothing here: the release already reset the
// registration, and a bearer lost without a release leaves it armed until
// the next link event, as a failed delivery does.
void kmm_RegLinkDownPost() {}

void kmm_RegTimerExpired() { sys_PostValue(TASK_PERS, TimerOnPers, sys_StartCountNow(&g.starts)); }

void kmm_RegLinkUp(uint32_t kind) {
  if (kind != kLinkKind) return;
  SessionSummary s{};
  if (call_GetSessionSummary(&s) == 0) return;
  if (s.trunked != 0 && s.holdFlag == 0) return;
  kmm_RegReset();
  ArmAgain(KMM_REG_START_MS);
}

void kmm_RegArm(uint32_t network_type, uint16_t network, uint32_t ms) {
  if (!db_IsInstanceOpen(kCodeplugInstance)) return;
  for (uint32_t field : kArmFields) {
    uint8_t v = 0;
    if (db_ReadArray(nullptr, field, network, 1, DB_ARRAY_BYTES, &v, 0) != 1 || v == 0) return;
  }
  if (g.state != KMM_REG_IDLE || !NetworkTypeServed(network_type)) return;
  g.state = KMM_REG_ARMED;
  SwTimer* t = sys_TimerEnsureFn(&g.timer, kmm_RegTimerExpired);
  sys_StartCountBump(&g.starts);
  sys_TimerStart(t, ms);
}

void kmm_RegSendConnect() {
  if (g.state != KMM_REG_ARMED) return;
  SessionSummary s{};
  const uint8_t first = call_GetSessionSummary(&s) != 0 ? s.holdFlag : 0;
  (void)kmm_RegSend(first);
}

bool kmm_RegSend(uint8_t first) {
  const uint32_t slot = HeldSlot(nullptr);
  if (slot == KMM_REG_HELD) {
    log_Error(KMM_LOG_REG_FULL, HAL_HERE(), first, 0);
    return false;
  }
  ByteStream* m = sys_StreamNewZeroed(KMM_REG_MESSAGE_BYTES);
  const uint32_t unit = trk_GetActiveUnitId();
  const uint8_t bytes[4] = {first, static_cast<uint8_t>(unit >> 16), static_cast<uint8_t>(unit >> 8),
                            static_cast<uint8_t>(unit)};
  (void)sys_StreamWrite(m, bytes, sizeof bytes);
  g.held[slot] = m;
  g.pending = m;
  loc_PostLinkRequest(KMM_REG_SAP, KMM_REG_MFID, m, first <= 1 ? kOptionConnect : kOptionOther, 0, 0, 0);
  return true;
}

void kmm_RegReceive(ByteStream* datagram, uint32_t, uint32_t, uint32_t) {
  if (g.state == KMM_REG_ARMED) {
    uint8_t first = 0;
    if (sys_StreamReadBytes(datagram, &first, 1) == 1 && (first & 0xFE) == KMM_REG_ACCEPT) g.accepted = 1;
  }
  pd_DatagramRelease(datagram, 0);
}

void kmm_RegConfirm(ByteStream* datagram, uint32_t status) {
  const uint32_t slot = datagram != nullptr ? HeldSlot(datagram) : KMM_REG_HELD;
  if (slot == KMM_REG_HELD) {
    log_Error(KMM_LOG_REG_UNKNOWN, HAL_HERE(), status, 0);
  } else {
    // The datagram named is the one freed, also when a later one replaced it
    // as the pending message: that one is still with the data service.
    if (datagram != g.pending) log_Error(KMM_LOG_REG_OTHER, HAL_HERE(), status, slot);
    if (datagram == g.pending) g.pending = nullptr;
    g.held[slot] = nullptr;
    sys_StreamFree(datagram);
  }
  switch (g.state) {
    case KMM_REG_DISCONNECTING:
      kmm_RegReset();
      pd_BearerClientDone();
      return;
    case KMM_REG_ARMED:
      if (status == kStatusDelivered) {
        g.state = KMM_REG_IDLE;
        ArmAgain(KMM_REG_REFRESH_MS);
      } else if (status == kStatusRetryA || status == kStatusRetryB) {
        kmm_RegReset();
        ArmAgain(KMM_REG_RETRY_MS);
      }
      return;
    default:
      return;
  }
}

void kmm_RegLinkRelease(uint32_t kind) {
  if (kind == kLinkKind && NetworkTypeServed(trk_GetCurrentNetworkType()) && g.accepted != 0) {
    if (g.state != KMM_REG_IDLE) kmm_RegReset();
    g.accepted = 0;
    // A disconnect that cannot be sent gets no confirmation to wait for.
    if (kmm_RegSend(KMM_REG_DISCONNECT)) {
      g.state = KMM_REG_DISCONNECTING;
      return;
    }
  }
  kmm_RegReset();
  pd_BearerClientDone();
}

void kmm_RegReset() {
  g.accepted = 0;
  g.state = KMM_REG_IDLE;
  if (g.timer != nullptr) {
    sys_StartCountBump(&g.starts);
    (void)sys_TimerStop(g.timer);
  }
}

KmmRegView kmm_RegTestView() {
  KmmRegView v{g.state, g.accepted, 0, false, 0};
  for (ByteStream* d : g.held)
    if (d != nullptr) ++v.held;
  if (g.timer != nullptr) {
    v.timerRunning = sys_TimerIsRunning(g.timer) != 0;
    v.remainingMs = v.timerRunning ? sys_TimerRemainingMs(g.timer) : 0;
  }
  return v;
}

// A test's machine is booted afresh: the timer and the datagrams of an
// earlier test are dropped, and the count moves on so that an expiry of that
// timer is stale.
void kmm_RegTestReset() {
  const uint32_t count = g.starts.count;
  g = {};
  g.starts = {count + 1, 0};
}
