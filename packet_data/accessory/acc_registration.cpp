#include "packet_data/accessory/acc_registration.h"

#include <cstring>

#include "calls/arbiter/activity_arbiter.h"
#include "core/bitfield.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "drivers/framed_link.h"
#include "packet_data/accessory/acc_config.h"
#include "packet_data/accessory/acc_units.h"
#include "platform/hal/hal.h"
#include "trunking/registration_machine.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_site.h"

namespace {

constexpr uint8_t kMfid = 0xD8;
constexpr uint8_t kKind0Opcode = 0x0C;
constexpr uint8_t kKind1Opcode = 0x0B;
constexpr uint8_t kNetworkStatus = 0x3B;
constexpr uint8_t kRfssStatus = 0x3A;
constexpr uint8_t kChannelOctet = 0xA0;  // identifier 10, number 0
constexpr uint8_t kClassNoUnits = 0x69;
constexpr uint8_t kClassUnits = 0x68;
constexpr uint32_t kSignalUsable = 2;
constexpr uint32_t kSignalOrder = 1;

struct Reg {
  uint32_t state;
  JitterTimer retry;
  SwTimer* access;
  SwStartCount accessStarts;
  uint8_t received;
  uint16_t kind;
  uint8_t firstPass;
  uint32_t request;
  ArbiterClient client;
  bool clientReady;
  bool signalListening;
  uint32_t failures;
  uint32_t sent;
  bool siteListening;
};
Reg g_r;

uint32_t WaitBase() { return pd_AccRemoteNacActive() ? PD_ACC_REG_WAIT_REMOTE_NAC_MS : PD_ACC_REG_WAIT_MS; }

void Set(uint8_t* o, uint32_t i, uint32_t v) { o[i] = static_cast<uint8_t>(v); }
void Put24(uint8_t* o, uint32_t v) {
  o[0] = static_cast<uint8_t>(v >> 16);
  o[1] = static_cast<uint8_t>(v >> 8);
  o[2] = static_cast<uint8_t>(v);
}

// WACN (20 bits, record byte 4) and System ID (12 bits, record byte 8).
uint32_t WacnSystem(const uint8_t* rec) {
  return (sys_GetBe32(rec + 4) & 0xFFFFF) << 12 | (sys_GetBe16(rec + 8) & 0xFFFu);
}

void ToWords(const uint8_t* octets, IspRequest* out) {
  out->length = ISP_SINGLE_BLOCK_LENGTH;
  for (uint32_t i = 0; i < ISP_SINGLE_BLOCK_LENGTH; ++i) out->words[i] = octets[i];
}

/// Arbiter ///

void Release() {
  if (g_r.clientReady) call_ArbiterRelease(&g_r.client);
}

void RequestAccess() {
  g_r.state = PD_ACC_REG_ACCESS_REQUESTED;
  call_ArbiterRequest(&g_r.client, PD_ACC_REG_PRIORITY);
}

void JitteredWait() {
  g_r.state = PD_ACC_REG_WAITING;
  g_r.request = 0;
  Release();
  pd_JitterTimerStart(&g_r.retry, WaitBase());
}

void Send();

void GrantedRun(void*) {
  if (g_r.state == PD_ACC_REG_ACCESS_REQUESTED || g_r.state == PD_ACC_REG_ACCESS_LOST)
    Send();
  else
    Release();
}

void AccessTimerStart() {
  (void)sys_StartCountBump(&g_r.accessStarts);
  sys_TimerStart(g_r.access, PD_ACC_REG_ACCESS_MS);
}

void LostRun(void*) {
  switch (g_r.state) {
    case PD_ACC_REG_SENT:
      if (g_r.request == 0) {
        JitteredWait();
        break;
      }
      g_r.state = PD_ACC_REG_ACCESS_LOST;
      AccessTimerStart();
      trk_CancelServiceRequest(&g_r.request);
      break;
    case PD_ACC_REG_ACCESS_REQUESTED:
    case PD_ACC_REG_ACCESS_LOST:
    case PD_ACC_REG_IDLE:
    case PD_ACC_REG_WAITING:
    case PD_ACC_REG_FAILED:
      Release();
      break;
    default:
      break;
  }
}

void EnsureClient() {
  if (g_r.clientReady) return;
  g_r.clientReady = true;
  call_ArbiterClientInit(
      &g_r.client, [](uint32_t) { sys_PostCallNoArgs(TASK_CP, GrantedRun); },
      [](uint32_t) { sys_PostCallNoArgs(TASK_CP, LostRun); }, [](uint32_t) {}, 0);
}

/// Timers ///

void RetryRun(void* args) {
  if (!pd_JitterTimerExpiryCurrent(&g_r.retry, *static_cast<const uint32_t*>(args))) return;
  g_r.retry.state = 0;
  if (g_r.state != PD_ACC_REG_WAITING) return;
  if (g_r.kind != 0) g_r.firstPass = 0;
  RequestAccess();
}
void RetryFired() {
  auto* n = static_cast<uint32_t*>(sys_PostCall(TASK_CP, RetryRun, sizeof(uint32_t)));
  *n = pd_JitterTimerStartCount(&g_r.retry);
  sys_PostCommit(TASK_CP);
}

void AccessRun(void* args) {
  if (!sys_StartCountCurrent(&g_r.accessStarts, *static_cast<const uint32_t*>(args))) return;
  if (g_r.state != PD_ACC_REG_ACCESS_LOST) return;
  Release();
  RequestAccess();
}
void AccessFired() {
  auto* n = static_cast<uint32_t*>(sys_PostCall(TASK_CP, AccessRun, sizeof(uint32_t)));
  *n = sys_StartCountNow(&g_r.accessStarts);
  sys_PostCommit(TASK_CP);
}

void KickRun(void*) {
  if (g_r.state != PD_ACC_REG_WAITING) return;
  pd_JitterTimerStop(&g_r.retry);
  if (g_r.kind != 0) g_r.firstPass = 0;
  RequestAccess();
}

/// Signal ///

void SignalRun(void* args) {
  if (g_r.state == PD_ACC_REG_FAILED && *static_cast<const uint32_t*>(args) == kSignalUsable) RequestAccess();
}
void SignalListener(uint32_t value) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_CP, SignalRun, sizeof(uint32_t)));
  *a = value;
  sys_PostCommit(TASK_CP);
}
void SignalAdd() {
  if (g_r.signalListening) return;
  g_r.signalListening = true;
  cp_SignalMonitorListenerAdd(SignalListener, kSignalOrder);
}
void SignalRemove() {
  if (!g_r.signalListening) return;
  g_r.signalListening = false;
  cp_SignalMonitorListenerRemove(SignalListener);
}

/// Requests ///

void ResultRun(void* args) {
  const auto* r = static_cast<const IspResult*>(args);
  // A completion of an earlier, cancelled request is not this one's.
  if (g_r.request != 0 && r->handle != g_r.request) return;
  if (g_r.state == PD_ACC_REG_ACCESS_LOST) {
    g_r.request = 0;
    Release();
    RequestAccess();
    return;
  }
  if (g_r.state != PD_ACC_REG_SENT) return;
  g_r.request = 0;
  if (r->status == ISP_STATUS_SENT) {
    if (g_r.kind == 0) {
      g_r.kind = 1;
      JitteredWait();
      return;
    }
    g_r.kind++;
    if (g_r.received != 0)
      Send();
    else
      JitteredWait();
    return;
  }
  g_r.failures++;
  g_r.state = PD_ACC_REG_FAILED;
  Release();
  if (cp_SharedStateGet()->TrunkWord4 == 1 && cp_SignalMonitorValueGet() != kSignalUsable) return;
  JitteredWait();
}

void ResultPost(const IspResult* result) {
  auto* a = static_cast<IspResult*>(sys_PostCall(TASK_CP, ResultRun, sizeof(IspResult)));
  *a = *result;
  sys_PostCommit(TASK_CP);
}

uint16_t KindLimit() {
  const bool three = pd_AccRemoteSelectGet() != 0 && pd_AccRecordGet()->bytes[0] != 0 && !pd_AccRemoteNacActive();
  return three ? 3 : 1;
}

void Send() {
  g_r.state = PD_ACC_REG_SENT;
  const uint16_t limit = KindLimit();
  if (g_r.kind >= limit) g_r.received = 0;
  if (g_r.kind > limit) g_r.kind = 1;
  IspRequest* req = trk_IspCreate(0, 0, 1, 0);
  const PdAccRegInputs in = {trk_GetLinkIdentity(), cp_GetRxFrequency(), pd_AccRecordGet()->bytes,
                             pd_AccRemoteNacActive(), pd_AccUnitCount()};
  (void)pd_AccRegEncode(g_r.kind, in, req);
  g_r.sent++;
  g_r.request = trk_QueueIsp(req, ResultPost);
}

/// Site data (mode 2) ///

void SiteSendRun(void* args) {
  if (!pd_AccIsStandardMode()) return;
  const auto* b = static_cast<const uint8_t*>(args);
  const uint8_t* last = pd_AccRecordGet()->bytes;
  if (std::memcmp(b, last, PD_ACC_SITE_BYTES) == 0 || (b[0] == 0 && last[0] == 0)) return;
  if (io_LinkSendMessage(ACC_MSG_RECORD, b) == 0) pd_AccRecordStore(b);
}

}  // namespace

bool pd_AccRegEncode(uint16_t kind, const PdAccRegInputs& in, IspRequest* out) {
  const uint8_t* rec = in.record;
  uint8_t o[PD_ACC_REG_LONG_OCTETS] = {};
  const uint8_t cls = in.units == 0 ? kClassNoUnits : kClassUnits;
  out->linkFlag = 1;
  out->responseExpected = 1;
  switch (kind) {
    case 0:
      o[0] = 0x80 | kKind0Opcode;
      o[1] = kMfid;
      Put24(o + 4, 0xFFFFFF);
      Put24(o + 7, in.linkIdentity);
      break;
    case 1: {
      if (in.remoteNac) {
        Put24(o, in.linkIdentity);
        o[3] = kKind1Opcode;
        o[4] = static_cast<uint8_t>((rec[13] != 0 ? 8 : 0) | (in.units == 0 ? 4 : 0));
        sys_PutBe16(o + 5, sys_GetBe16(rec + 16));
        sys_PutBe32(o + 7, in.rxHz / 5);
        o[11] = rec[11];
        sys_PutBe32(o + 12, WacnSystem(rec));
        o[16] = rec[10];
        o[17] = rec[12];
        out->mfid = kMfid;
        out->opcode = kKind1Opcode;
        out->transport = 4;  // multi-block with the request's MFID
        out->length = PD_ACC_REG_LONG_OCTETS;
        std::memcpy(trk_IspOctets(out), o, PD_ACC_REG_LONG_OCTETS);
        return true;
      }
      const uint32_t f = in.rxHz / 1250;
      o[0] = 0x80 | kKind1Opcode;
      o[1] = kMfid;
      Set(o, 2, f >> 16 & 0xF);
      Set(o, 3, f >> 8);
      Set(o, 4, f);
      sys_PutBe16(o + 5, sys_GetBe16(rec + 16));
      Put24(o + 7, sys_GetBe32(rec + 20));
      break;
    }
    case 2:
      o[0] = 0x80 | kNetworkStatus;
      o[2] = rec[11];
      sys_PutBe32(o + 3, WacnSystem(rec));
      o[7] = kChannelOctet;
      o[9] = cls;
      break;
    case 3: {
      const uint16_t sys = sys_GetBe16(rec + 8) & 0xFFF;
      o[0] = 0x80 | kRfssStatus;
      o[2] = rec[11];
      Set(o, 3, (rec[13] & 1) << 4 | sys >> 8);
      Set(o, 4, sys);
      o[5] = rec[10];
      o[6] = rec[12];
      o[7] = kChannelOctet;
      o[9] = cls;
      break;
    }
    default:
      return false;
  }
  out->mfid = o[1];
  out->opcode = o[0] & 0x3F;
  out->transport = ISP_TRANSPORT_SINGLE;
  ToWords(o, out);
  return true;
}

void pd_AccRegInit() {
  if (g_r.retry.timer == nullptr) g_r.retry.timer = sys_TimerCreate(RetryFired);
  if (g_r.access == nullptr) g_r.access = sys_TimerCreate(AccessFired);
  EnsureClient();
  if (pd_AccIsType6Mode()) {
    g_r.state = PD_ACC_REG_IDLE;
  } else if (!g_r.siteListening) {
    g_r.siteListening = true;
    trk_AddSiteListener(pd_AccSiteChangedPost);
  }
}

void pd_AccRegStart(uint8_t fresh) {
  if (fresh == 0) {
    JitteredWait();
    return;
  }
  g_r.state = PD_ACC_REG_WAITING;
  g_r.request = 0;
  Release();
  SignalAdd();
  g_r.kind = 0;
  g_r.received = 1;
  g_r.firstPass = 1;
  RequestAccess();
}

void pd_AccRegStop() {
  if (g_r.state < PD_ACC_REG_WAITING) return;
  g_r.state = PD_ACC_REG_IDLE;
  trk_CancelServiceRequest(&g_r.request);
  Release();
  pd_JitterTimerStop(&g_r.retry);
  SignalRemove();
}

void pd_AccRegResume() {
  if (g_r.state == PD_ACC_REG_IDLE) pd_AccRegStart(1);
}

void pd_AccRegRestart() {
  if (g_r.state < PD_ACC_REG_WAITING) return;
  trk_CancelServiceRequest(&g_r.request);
  pd_JitterTimerStop(&g_r.retry);
  pd_AccRegStart(1);
}

void pd_AccRegKickPost() { sys_PostCallNoArgs(TASK_CP, KickRun); }
bool pd_AccRegFirstPass() { return g_r.firstPass != 0; }

void pd_AccRecordRx(const uint8_t* payload) {
  if (!pd_AccIsType6Mode()) return;
  pd_AccRecordStore(payload);
  g_r.received = 1;
  if (g_r.firstPass == 0) g_r.kind = 1;
  if (payload[0] != 0) sys_PostCallNoArgs(TASK_CP, KickRun);
}

void pd_AccSiteEncode(const SiteRecord* site, uint8_t* out) {
  std::memset(out, 0, PD_ACC_SITE_BYTES);
  out[0] = site->rfssValid != 0 ? static_cast<uint8_t>(site->siteId) : 0;
  sys_PutBe32(out + 4, site->wacn);
  sys_PutBe16(out + 8, site->systemId);
  out[10] = static_cast<uint8_t>(site->rfssId);
  out[11] = static_cast<uint8_t>(site->lra);
  out[12] = static_cast<uint8_t>(site->siteId);
  out[13] = static_cast<uint8_t>(site->serviceClass);
  sys_PutBe16(out + 14, cp_SharedStateGet()->RxNac);
  sys_PutBe16(out + 16, trk_GetOwnSystemId());
  sys_PutBe32(out + 20, trk_GetOwnUnitId());
}

void pd_AccSiteChangedPost(const SiteRecord* site) {
  auto* b = static_cast<uint8_t*>(sys_PostCall(TASK_CP, SiteSendRun, PD_ACC_SITE_BYTES));
  pd_AccSiteEncode(site, b);
  sys_PostCommit(TASK_CP);
}

AccRegView pd_AccRegView() {
  return {g_r.state, g_r.kind, g_r.received, g_r.firstPass, g_r.request, g_r.failures, g_r.sent};
}

void pd_AccRegTestReset() { g_r = {}; }
