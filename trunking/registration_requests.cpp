#include "trunking/registration_requests.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/core/shared_state.h"
#include "cp/network/crypto_machines.h"
#include "keymgmt/kmm_auth_keys.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/isp_builders.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_event_bus.h"

namespace {

constexpr uint32_t kMinuteMs = 60000;
constexpr uint32_t kFactorStep = 30;
constexpr uint32_t kExtendedClass = 0x7D;
constexpr uint8_t kExtendedAnswerClass = 0xFD;
constexpr uint32_t kAuthPriority = 26;
constexpr uint8_t kAes128 = 0x84;
constexpr uint32_t kAesBlock = 16;
constexpr uint32_t kSeedBytes = 10;
constexpr uint32_t kChallengeBytes = 5;
constexpr uint32_t kResponseBytes = 4;
constexpr uint32_t kStatusKind = 28;

// Event ids.
enum : uint32_t {
  kAck = 0x20,
  kExtendedCommand = 0x24,
  kDeny = 0x27,
  kAffiliationResponse = 0x28,
  kAffiliationQuery = 0x2A,
  kLocationResponse = 0x2B,
  kRegistrationResponse = 0x2C,
  kRegistrationCommand = 0x2D,
  kDeregistrationAck = 0x2F,
  kAuthDemand = 0x31,
  kServiceBroadcast = 0x38,
};
constexpr uint32_t kServiceEvents[] = {kRegistrationResponse, kRegistrationCommand, kLocationResponse,
                                       kAffiliationResponse,  kAffiliationQuery,    kDeregistrationAck,
                                       kAck,                  kServiceBroadcast,    kAuthDemand,
                                       kDeny,                 kExtendedCommand};
constexpr uint32_t kAuthEvents[] = {kAck, kDeny, kRegistrationResponse};

// Payload offsets this module reads.
enum : uint32_t {
  kOffValue = 58,         // response value of 0x28, 0x2B, 0x2C
  kOffGroup = 54,         // 0x28, 0x2B
  kOffAnnouncement = 56,  // 0x28
  kOffFactor = 36,        // 0x38
  kOffClass = 36,         // 0x24: function class, argument, two words of the answer
  kOffArgument = 40,
  kOffAnswerSystem = 52,
  kOffAnswerWacn = 56,
  kOffDemandWacn = 36,  // 0x31
  kOffDemandSystem = 40,
  kOffDemandUnit = 44,
  kOffSeed = 48,
  kOffChallenge = 58,
};

// Authentication states.
enum : uint32_t { kAuthIdle = 0, kAuthSessionKey = 1, kAuthResponse = 2, kAuthSent = 3 };

struct Service {
  RegResultFn result;
  uint16_t handle;  // allocated once; disabled while no result callback is installed
  uint32_t kind;    // of the request in progress
  RegDoneFn done;   // null: none in progress
  uint32_t isp_handle;
  uint32_t last_kind;  // of the most recently started request
  uint32_t factor;
  SwTimer* timer;
};

// The secrets of one authentication: zeroed at every end.
struct Work {
  uint8_t seed[kSeedBytes];
  uint8_t challenge[kChallengeBytes];
  uint8_t session_key[kAesBlock];
  uint8_t response[kResponseBytes];
  CryptoRecordKeyRequest request[2];  // the key copies of the two steps
};

struct Auth {
  uint32_t state;
  uint16_t handle;  // 0: none
  uint8_t pending;
  AuthResultFn result;
  SwTimer* timer;
  Work work;
  ByteStream* stream;   // the crypto service's data, owned here
  bool in_flight;       // the crypto service holds the stream
  ByteStream* ended[4]; // streams of ended authentications the service still holds
  uint32_t isp_handle;  // the response request
  uint32_t wacn;        // identity
  uint16_t system;
  uint32_t unit;
  uint32_t status;
};

Service g_s;
Auth g_a;
SwStartCount g_reg_starts;   // the re-registration timer's
SwStartCount g_auth_starts;  // the supervision timer's

void Report(uint32_t code, uint32_t value) {
  if (g_s.result == nullptr) return;
  const RegResult r{code, value};
  g_s.result(&r);
}

/// Posted timer expiries (a stale expiry is dropped) ///

template <SwStartCount* Count, void (*Action)()>
void TimerPosted(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (!sys_StartCountCurrent(Count, starts)) return;
  Action();
}

template <SwStartCount* Count, void (*Action)()>
void TimerExpired() {
  const uint32_t starts = sys_StartCountNow(Count);
  void* args = sys_PostCall(TASK_CP, TimerPosted<Count, Action>, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_CP);
}

template <SwStartCount* Count, void (*Action)()>
void TimerStart(SwTimer** timer, uint32_t ms) {
  if (*timer == nullptr) *timer = sys_TimerCreateFn(TimerExpired<Count, Action>);
  sys_StartCountBump(Count);
  sys_TimerStart(*timer, ms);
}

void TimerStop(SwTimer* timer, SwStartCount* count) {
  sys_StartCountBump(count);
  if (timer != nullptr) sys_TimerStopIfActive(timer);
}

/// Re-registration timer ///

void ReRegistrationExpired();

void ReArm() {
  if (g_s.factor == REG_REREGISTER_STOP_FACTOR) {
    TimerStop(g_s.timer, &g_reg_starts);
    return;
  }
  TimerStart<&g_reg_starts, ReRegistrationExpired>(&g_s.timer, g_s.factor * kMinuteMs + REG_REREGISTER_BASE_MS);
}

void ReRegistrationExpired() {
  if (cp_SharedStateGet()->NetworkType != TRK_NETWORK_P25_TRUNKED) return;
  Report(12, 0);
  ReArm();
}

/// Requests ///

// Queue completion (PERS task) -> the CP task.
void CompletedOnCp(void* args) {
  IspResult r;
  std::memcpy(&r, args, sizeof r);
  if (g_s.done == nullptr || r.handle != g_s.isp_handle) return;  // cancelled or replaced
  const RegDoneFn done = g_s.done;
  const uint32_t kind = g_s.kind;
  g_s.done = nullptr;
  g_s.isp_handle = 0;
  if (kind == REG_KIND_EXTENDED_ANSWER) {
    Report(21, 0);
    return;
  }
  done(kind, r.status == ISP_STATUS_SENT ? REG_DONE_ANSWERED
             : r.status == ISP_STATUS_GIVEN_UP ? REG_DONE_GIVEN_UP
                                               : REG_DONE_FAILED);
}

void Completed(const IspResult* result) {
  void* args = sys_PostCall(TASK_CP, CompletedOnCp, sizeof *result);
  std::memcpy(args, result, sizeof *result);
  sys_PostCommit(TASK_CP);
}

// The completion of the extended function answer: code 21 instead of a
// caller's callback.
void ExtendedAnswerDone(uint32_t, uint32_t) { Report(21, 0); }

// True when the request may start; otherwise its completion runs at once
// with status 1.
bool MayStart(RegDoneFn done, uint32_t kind) {
  if (g_s.result != nullptr && g_s.done == nullptr) return true;
  if (done != nullptr) done(kind, REG_DONE_FAILED);
  return false;
}

void Started(RegDoneFn done, uint32_t kind, uint32_t isp_handle) {
  g_s.kind = kind;
  g_s.last_kind = kind;
  g_s.done = done != nullptr ? done : ExtendedAnswerDone;
  g_s.isp_handle = isp_handle;
}

/// Answers ///

void AnswerExtendedFunction(const TrkEvent* e) {
  if (!MayStart(ExtendedAnswerDone, REG_KIND_EXTENDED_ANSWER)) return;
  const Suid target{trk_EventRead(e, kOffArgument, 4), static_cast<uint16_t>(trk_EventRead(e, kOffAnswerSystem, 4)),
                    trk_EventRead(e, kOffAnswerWacn, 4)};
  Started(ExtendedAnswerDone, REG_KIND_EXTENDED_ANSWER,
          trk_IspExtendedFunctionAnswer(target, kExtendedAnswerClass, IspSend{0, REG_PRIORITY, Completed}));
}

// The four-value answers 0x2C, 0x28 and 0x2B: codes in the order of the
// response values 0..3.
bool ValueCode(const TrkEvent* e, const uint32_t (&codes)[4], uint32_t* code) {
  const uint32_t v = trk_EventRead(e, kOffValue, 1);
  if (v > 3) return false;
  *code = codes[v];
  return true;
}

void Deny(const TrkEvent* e) {
  const uint32_t service = trk_EventRead(e, TRK_EV_RESP_SERVICE, 1) & 0x3F;
  const uint32_t reason = trk_EventRead(e, TRK_EV_RESP_REASON, 1);
  switch (reason) {
    case 0x10:
    case 0x12:
      if (service != kRegistrationResponse && service != kRegistrationCommand) Report(12, 0);
      return;
    case 0x30:
      Report(service != 0 ? 19 : 20, 0);
      return;
    case 0x60:
      Report(16, 0);
      return;
    case 0xD8:
      if (service != 0) Report(17, 0);
      return;
    default:
      if (service == kAffiliationResponse) Report(19, 0);
      return;
  }
}

void SetStatus(uint32_t status) {
  if (g_a.status == status) return;
  g_a.status = status;
  trk_AuthReportStatus();
}

// An authentication's result (its start result, or the final one).
void AuthOutcome(uint32_t result) {
  switch (result) {
    case AUTH_RESULT_ACCEPTED:
      SetStatus(6);
      break;
    case AUTH_RESULT_DENIED:
      SetStatus(4);
      Report(12, 0);
      ReArm();
      break;
    case AUTH_RESULT_REFUSED:
      SetStatus(4);
      break;
    case AUTH_RESULT_OTHER_DENIAL:
      Report(12, 0);
      ReArm();
      break;
    case AUTH_RESULT_NO_KEY:
      SetStatus(3);
      Report(2, 0);
      ReArm();
      break;
    case AUTH_RESULT_TIMEOUT:
    case AUTH_RESULT_BUSY:
    case 12:
      break;
    default:
      SetStatus(5);
      break;
  }
}

void Demand(const TrkEvent* e) {
  if (!trk_AuthMatchesIdentity(trk_EventRead(e, kOffDemandWacn, 4),
                               static_cast<uint16_t>(trk_EventRead(e, kOffDemandSystem, 2)),
                               trk_EventRead(e, kOffDemandUnit, 4)))
    return;
  uint8_t pending = 1;
  if (g_s.last_kind == REG_KIND_UNIT) {
    pending = 0;
    trk_RegCancel();
  }
  ReArm();
  const uint32_t r = trk_AuthStart(e, pending, AuthOutcome);
  if (r == AUTH_RESULT_BUSY) {
    SetStatus(1);
    return;
  }
  AuthOutcome(r);
}

void OnEvent(const TrkEvent* e) {
  if (g_s.result == nullptr) return;  // uninstalled after the copy was posted
  uint32_t code = 0;
  switch (trk_EventId(e)) {
    case kRegistrationResponse:
      if (!ValueCode(e, {0, 1, 3, 2}, &code)) return;
      Report(code, trk_EventRead(e, TRK_EV_TARGET, 4));
      ReArm();
      return;
    case kAffiliationResponse:
      if (!ValueCode(e, {4, 5, 7, 6}, &code)) return;
      Report(code, trk_RegGroupValue(static_cast<uint16_t>(trk_EventRead(e, kOffGroup, 2)),
                                     static_cast<uint16_t>(trk_EventRead(e, kOffAnnouncement, 2))));
      ReArm();
      return;
    case kLocationResponse:
      if (!ValueCode(e, {8, 9, 11, 10}, &code)) return;
      Report(code, trk_RegGroupValue(static_cast<uint16_t>(trk_EventRead(e, kOffGroup, 2)), 0));
      ReArm();
      return;
    case kAffiliationQuery:
      Report(15, 0);
      ReArm();
      return;
    case kRegistrationCommand:
      Report(12, 0);
      ReArm();
      return;
    case kDeregistrationAck:
      Report(13, 0);
      return;
    case kAck: {
      const uint32_t service = trk_EventRead(e, TRK_EV_RESP_SERVICE, 1) & 0x3F;
      if (service == 0x29) Report(14, 0);
      if (service == 0x2B) Report(13, 0);
      return;
    }
    case kDeny:
      Deny(e);
      return;
    case kExtendedCommand:
      if (trk_EventRead(e, kOffClass, 4) == kExtendedClass) AnswerExtendedFunction(e);
      return;
    case kServiceBroadcast:
      g_s.factor = trk_EventRead(e, kOffFactor, 1) * kFactorStep;
      return;
    case kAuthDemand:
      Demand(e);
      return;
    default:
      return;
  }
}

/// Authentication ///

void Zero(void* p, size_t n) { std::memset(p, 0, n); }

void FreeStream(ByteStream* stream) {
  uint8_t zero[kAesBlock] = {};
  sys_StreamPutAt(stream, 0, zero, sizeof zero);
  sys_StreamFree(stream);
}

// A stream the crypto service still holds is kept among the ended ones and
// freed when it comes back; one it does not hold is freed now.
void ReleaseStream() {
  if (g_a.stream == nullptr) return;
  if (!g_a.in_flight) {
    FreeStream(g_a.stream);
  } else {
    for (ByteStream*& slot : g_a.ended)
      if (slot == nullptr) {
        slot = g_a.stream;
        break;
      }
    // With every slot taken the stream is left to the heap rather than
    // freed under the service.
  }
  g_a.stream = nullptr;
  g_a.in_flight = false;
}

void AuthEnd(uint32_t result) {
  if (g_a.isp_handle != 0) trk_CancelServiceRequest(&g_a.isp_handle);
  g_a.isp_handle = 0;
  TimerStop(g_a.timer, &g_auth_starts);
  g_a.state = kAuthIdle;
  if (g_a.handle != 0) trk_EventHandleFree(g_a.handle);
  g_a.handle = 0;
  Zero(&g_a.work, sizeof g_a.work);
  ReleaseStream();
  const AuthResultFn fn = g_a.result;
  g_a.result = nullptr;
  if (fn != nullptr) fn(result);
}

void CryptoDone(const CryptoStreamResult* r);

// Posts one AES-128 step: key applied to the 16 bytes of the stream.
void PostStep(uint32_t step, const uint8_t* key) {
  CryptoRecordKeyRequest& q = g_a.work.request[step];
  q = CryptoRecordKeyRequest{};
  q.key.algorithm = kAes128;
  q.key.key_id = 0;
  std::memcpy(q.key.key, key, kAesBlock);
  q.key.key_length = kAesBlock;
  q.stream = g_a.stream;
  q.offset = 0;
  q.length = kAesBlock;
  q.done = CryptoDone;
  g_a.in_flight = true;
  cp_CryptoRecordKeyPost(&q);
  Zero(&q.key, sizeof q.key);  // the service took its own copy
}

void SendResponse() {
  g_a.isp_handle = trk_IspAuthenticationResponse(g_a.unit, g_a.pending != 0, g_a.work.response, kAuthPriority, nullptr);
}

void CryptoDone(const CryptoStreamResult* r) {
  for (ByteStream*& slot : g_a.ended)
    if (slot != nullptr && slot == r->stream) {  // its authentication ended while this step ran
      FreeStream(slot);
      slot = nullptr;
      return;
    }
  if (g_a.stream == nullptr || r->stream != g_a.stream) return;  // not ours
  g_a.in_flight = false;
  if (g_a.state != kAuthSessionKey && g_a.state != kAuthResponse) return;
  if (r->status != 0) {
    AuthEnd(AUTH_RESULT_ENGINE);
    return;
  }
  if (g_a.state == kAuthSessionKey) {
    if (r->length < kAesBlock ||
        sys_StreamPeekBytesAt(g_a.stream, 0, g_a.work.session_key, kAesBlock) < kAesBlock) {
      AuthEnd(AUTH_RESULT_SHORT);
      return;
    }
    uint8_t block[kAesBlock] = {};
    std::memcpy(block, g_a.work.challenge, kChallengeBytes);
    sys_StreamPutAt(g_a.stream, 0, block, kAesBlock);
    g_a.state = kAuthResponse;
    PostStep(1, g_a.work.session_key);
    return;
  }
  if (r->length < kResponseBytes ||
      sys_StreamPeekBytesAt(g_a.stream, 0, g_a.work.response, kResponseBytes) < kResponseBytes) {
    AuthEnd(AUTH_RESULT_SHORT);
    return;
  }
  g_a.state = kAuthSent;
  Zero(g_a.work.session_key, sizeof g_a.work.session_key);
  ReleaseStream();
  SendResponse();
}

void AuthTimeout() {
  if (g_a.state != kAuthIdle) AuthEnd(AUTH_RESULT_TIMEOUT);
}

void OnAuthEvent(const TrkEvent* e) {
  if (g_a.state != kAuthSent) return;
  const uint32_t service = trk_EventRead(e, TRK_EV_RESP_SERVICE, 1) & 0x3F;
  switch (trk_EventId(e)) {
    case kAck:
      if (service == kServiceBroadcast) AuthEnd(AUTH_RESULT_ACCEPTED);
      return;
    case kDeny:
      if (service == kServiceBroadcast)
        AuthEnd(trk_EventRead(e, TRK_EV_RESP_REASON, 1) == 0x22 ? AUTH_RESULT_DENIED : AUTH_RESULT_OTHER_DENIAL);
      return;
    case kRegistrationResponse: {
      const uint32_t v = trk_EventRead(e, kOffValue, 1);
      AuthEnd(v == 0 ? AUTH_RESULT_ACCEPTED : v == 3 ? AUTH_RESULT_REFUSED : AUTH_RESULT_OTHER_ANSWER);
      return;
    }
    default:
      return;
  }
}

Suid AsSuid(const OwnSuid& own) { return {own.unitId, own.systemId, own.wacnId}; }

void Subscribe(uint16_t handle, const uint32_t* ids, uint32_t count, TrkEventFn fn, uint32_t log_code) {
  for (uint32_t i = 0; i < count; ++i)
    if (!trk_EventSubscribe(fn, ids[i], handle)) log_Error(log_code, HAL_HERE(), ids[i], 0);
}

}  // namespace

/// Request service ///

void trk_RegInstall(RegResultFn fn) {
  g_s.result = fn;
  if (g_s.handle == 0) {
    g_s.handle = trk_EventHandleAlloc();
    Subscribe(g_s.handle, kServiceEvents, sizeof kServiceEvents / sizeof kServiceEvents[0],
              trk_EventDeferToCp<OnEvent>, TRK_LOG_REG_SUBSCRIBE);
    return;
  }
  (void)trk_EventHandleEnable(g_s.handle);
}

void trk_RegUninstall() {
  g_s.result = nullptr;
  if (g_s.handle != 0) (void)trk_EventHandleDisable(g_s.handle);
  trk_RegCancel();
  TimerStop(g_s.timer, &g_reg_starts);
}

RegDoneFn trk_RegSendUnitRegistration(RegDoneFn done, const OwnSuid& configured) {
  if (!MayStart(done, REG_KIND_UNIT)) return done;
  Started(done, REG_KIND_UNIT, trk_IspRegistration(AsSuid(configured), IspSend{1, REG_PRIORITY, Completed}));
  return done;
}

RegDoneFn trk_RegSendGroupAffiliation(RegDoneFn done, uint32_t unit, const TrkHomeIdentity& group) {
  if (!MayStart(done, REG_KIND_GROUP)) return done;
  const Sgid sgid{group.talkgroup, group.system_id, group.wacn};
  Started(done, REG_KIND_GROUP, trk_IspGroupAffiliation(unit, sgid, IspSend{1, REG_PRIORITY, Completed}));
  return done;
}

RegDoneFn trk_RegSendAffiliationQueryResponse(RegDoneFn done, uint32_t unit, uint16_t group, uint16_t announcement) {
  if (!MayStart(done, REG_KIND_QUERY_ANSWER)) return done;
  Started(done, REG_KIND_QUERY_ANSWER,
          trk_IspAffiliationQueryAnswer(unit, group, announcement, IspSend{1, REG_PRIORITY, Completed}));
  return done;
}

RegDoneFn trk_RegSendLocationRegistration(RegDoneFn done, const OwnSuid& configured, uint32_t unit, uint16_t group,
                                          uint16_t lra, uint16_t previousLra, uint8_t locationAreaFlag) {
  if (!MayStart(done, REG_KIND_LOCATION)) return done;
  Started(done, REG_KIND_LOCATION,
          trk_IspLocationRegistration(AsSuid(configured), unit, group, static_cast<uint8_t>(lra),
                                      static_cast<uint8_t>(previousLra), locationAreaFlag != 0,
                                      IspSend{1, REG_PRIORITY, Completed}));
  return done;
}

RegDoneFn trk_RegSendDeregistration(RegDoneFn done, const OwnSuid& configured) {
  TimerStop(g_s.timer, &g_reg_starts);
  if (!MayStart(done, REG_KIND_DEREGISTRATION)) return done;
  Started(done, REG_KIND_DEREGISTRATION, trk_IspDeregistration(AsSuid(configured), IspSend{0, REG_PRIORITY, Completed}));
  return done;
}

void trk_RegCancel() {
  if (g_s.done == nullptr) return;
  trk_CancelServiceRequest(&g_s.isp_handle);
  g_s.isp_handle = 0;
  g_s.done = nullptr;
}

/// Authentication ///

uint32_t trk_AuthStart(const TrkEvent* demand, uint8_t pending, AuthResultFn fn) {
  if (g_a.state == kAuthSent) {  // a new demand replaces the one whose answer is awaited
    if (g_a.isp_handle != 0) trk_CancelServiceRequest(&g_a.isp_handle);
    g_a.isp_handle = 0;
    TimerStop(g_a.timer, &g_auth_starts);
    g_a.state = kAuthIdle;
  }
  if (g_a.state != kAuthIdle) return AUTH_RESULT_BUSY;
  g_a.result = fn;
  g_a.pending = pending;
  if (g_a.handle == 0) {
    g_a.handle = trk_EventHandleAlloc();
    Subscribe(g_a.handle, kAuthEvents, sizeof kAuthEvents / sizeof kAuthEvents[0], trk_EventDeferToCp<OnAuthEvent>,
              TRK_LOG_AUTH_SUBSCRIBE);
  }
  for (uint32_t i = 0; i < kSeedBytes; ++i) g_a.work.seed[i] = demand->bytes[kOffSeed + i];
  for (uint32_t i = 0; i < kChallengeBytes; ++i) g_a.work.challenge[i] = demand->bytes[kOffChallenge + i];
  const uint8_t* key = nullptr;
  uint16_t length = 0;
  if (!kmm_AuthKeyLookup(g_a.unit, g_a.wacn, g_a.system, &key, &length) || key == nullptr ||
      length != kAesBlock) {
    Zero(&g_a.work, sizeof g_a.work);
    return AUTH_RESULT_NO_KEY;
  }
  ByteStream* s = sys_StreamNewZeroed(kAesBlock);
  if (s == nullptr) {
    Zero(&g_a.work, sizeof g_a.work);
    return AUTH_RESULT_SHORT;
  }
  sys_StreamPutAt(s, 0, g_a.work.seed, kSeedBytes);
  g_a.stream = s;
  g_a.state = kAuthSessionKey;
  PostStep(0, key);
  TimerStart<&g_auth_starts, AuthTimeout>(&g_a.timer, AUTH_SUPERVISION_MS);
  return AUTH_RESULT_BUSY;
}

void trk_AuthReportStatus() {
  alignas(8) uint8_t p[AUTH_STATUS_BYTES] = {};
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = AUTH_STATUS_BYTES;
  m->id = MSG_ID_MEASURE_ANSWER;
  m->kind = MSG_KIND_PLAIN;
  p[8] = p[10] = sys_LocalNodeId();
  p[9] = p[11] = sys_LocalPortId();
  sys_PutBe32(p + 12, kStatusKind);
  sys_PutBe32(p + 16, g_a.unit);
  sys_PutBe32(p + 20, g_a.wacn << 12 | (g_a.system & 0xFFFu));
  sys_PutBe32(p + 24, g_a.status);
  sys_SendCopy(TASK_PERS, m);
}

void trk_AuthChannelChanged(uint16_t channel) {
  uint32_t wacn = 0, unit = 0;
  uint16_t system = 0;
  if (cfg_GetChannelNetworkType(channel) == TRK_NETWORK_P25_TRUNKED) {
    const uint64_t suid = cfg_GetNetworkOwnSuid(cfg_GetChannelNetworkRaw(channel));
    wacn = static_cast<uint32_t>(suid >> 36);
    system = static_cast<uint16_t>(suid >> 24 & 0xFFF);
    unit = static_cast<uint32_t>(suid & 0xFFFFFF);
  }
  const bool changed = wacn != g_a.wacn || system != g_a.system || unit != g_a.unit;
  g_a.wacn = wacn;
  g_a.system = system;
  g_a.unit = unit;
  if (changed) SetStatus(0);
}

// Unit 0: no identity loaded (not a trunked network), nothing matches.
bool trk_AuthMatchesIdentity(uint32_t wacn, uint16_t system, uint32_t unit) {
  return g_a.unit != 0 && wacn == g_a.wacn && system == g_a.system && unit == g_a.unit;
}

/// Test support ///

void trk_RegRequestsPowerUp() {
  g_s = Service{};
  g_a = Auth{};
}
void trk_RegTestReset() { trk_RegRequestsPowerUp(); }
uint32_t trk_RegTestFactor() { return g_s.factor; }
uint32_t trk_RegTestTimerRemainingMs() {
  return g_s.timer != nullptr && sys_TimerActive(g_s.timer) ? sys_TimerRemainingMs(g_s.timer) : 0;
}
uint32_t trk_AuthTestStatus() { return g_a.status; }
uint32_t trk_AuthTestState() { return g_a.state; }
bool trk_AuthTestSecretsClear() {
  static const Work kZero{};
  return std::memcmp(&g_a.work, &kZero, sizeof kZero) == 0;
}
