#include "trunking/isp_queue.h"

#include <cstring>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/channel_selection.h"
#include "calls/session_machine.h"
#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/heap.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/random.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "cp/core/shared_state.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/data_service.h"
#include "p25/link/tx_queue.h"
#include "pers/trunked/emergency_mode.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "trunking/site_events.h"
#include "trunking/trk_event.h"
#include "trunking/registration_records.h"
#include "trunking/trk_event_bus.h"
#include "trunking/registration_records.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_change.h"

namespace {

constexpr uint8_t kTries = 20;
constexpr uint32_t kMinSlotMs = 38;
constexpr uint32_t kRetryOffMs = 250;  // back-off outside trunked service
constexpr uint32_t kRetryBaseMs = 15;  // back-off base in trunked service; the failed-send wait
constexpr uint32_t kAckEvent = 32;
constexpr uint32_t kAckEventAlt = 0xD820;
constexpr uint8_t kTunnelMark = 0x0F;
constexpr uint16_t kTunnelMfid = 0xD8;
constexpr uint16_t kTunnelLength = 14;
constexpr uint64_t kTunnelGapMs = 450;

enum : uint32_t { kWaiting = 0, kReady = 1, kLinkSent = 2, kDataSent = 3, kCancelled = 4 };
// The arbitration client's states.
enum : uint32_t { kArbIdle = 0, kArbAwaited = 1, kArbReselecting = 2, kArbGranted = 3 };

struct Entry {
  IspRequest* request;
  uint8_t tries;
  uint8_t sends;
  uint32_t handle;
  uint32_t state;
  IspDoneFn done;
  Entry* next;
};

struct Posted {
  IspRequest* request;
  uint32_t handle;
  IspDoneFn done;
};

using SendFn = void (*)(bool granted);

void SignallingToCp(TaskMessage* m) { sys_SendMessage(TASK_CP, ISP_MSG_SIGNALLING, m); }
void QueueOnPers(IspRequest* request, uint32_t handle, IspDoneFn done);
void CancelOnPers(uint32_t handle);
void DatagramToService(uint32_t mfid, ByteStream* datagram, uint32_t kind) {
  pd_ServiceSend(ISP_DATA_SAP, mfid, datagram, kind, 0, 0);
}
constexpr IspPaths kOwnPaths = {SignallingToCp, QueueOnPers, CancelOnPers, DatagramToService};

struct State {
  Entry* head;
  uint32_t retries = 5;
  uint32_t send_wait_ms = 1000;
  uint32_t ack_wait_ms = 6000;
  uint32_t slot_ms = kMinSlotMs;
  uint32_t next_handle = 1;  // taken under the scheduler lock
  uint16_t bus_handle;
  bool subscribed;
  SwTimer* retry_timer;
  SwTimer* response_timer;
  SwStartCount retry_starts;
  SwStartCount response_starts;
  // Arbitration.
  uint32_t arb_state;
  uint32_t arb_handle;
  SendFn arb_send;
  bool reselected;
  const IspPaths* paths = &kOwnPaths;
  uint32_t endpoint_mfid;
  uint64_t tunnel_stamp_ms;
};
State g;

const RadioSharedState* Snap() { return pers_SharedStateSnapshotGet(); }
bool OnTrunkedSystem() { return Snap()->NetworkType == 3; }

void StartHead();
void Transmit(bool granted);
void ResponseExpired();

/// Timers (their expiries only post; a stale expiry is dropped) ///

template <SwStartCount State::* Count, void (*Action)()>
void TimerPosted(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (!sys_StartCountCurrent(&(g.*Count), starts)) return;
  Action();
}

template <SwStartCount State::* Count, void (*Action)()>
void TimerExpired() {
  const uint32_t starts = sys_StartCountNow(&(g.*Count));
  void* args = sys_PostCall(TASK_PERS, TimerPosted<Count, Action>, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_PERS);
}

void SendAction();

void RetryStart(uint32_t ms) {
  if (g.retry_timer == nullptr) g.retry_timer = sys_TimerCreateFn(TimerExpired<&State::retry_starts, SendAction>);
  sys_StartCountBump(&g.retry_starts);
  sys_TimerStart(g.retry_timer, ms);
}

void ResponseStart(uint32_t ms) {
  if (g.response_timer == nullptr)
    g.response_timer = sys_TimerCreateFn(TimerExpired<&State::response_starts, ResponseExpired>);
  sys_StartCountBump(&g.response_starts);
  sys_TimerStart(g.response_timer, ms);
}

// A timer of the leaving head must not act on the next one.
void StopTimers() {
  sys_StartCountBump(&g.retry_starts);
  sys_StartCountBump(&g.response_starts);
  if (g.retry_timer != nullptr) sys_TimerStopIfActive(g.retry_timer);
  if (g.response_timer != nullptr) sys_TimerStopIfActive(g.response_timer);
}

void DeleteTimers() {
  sys_StartCountBump(&g.retry_starts);
  sys_StartCountBump(&g.response_starts);
  if (g.retry_timer != nullptr) sys_TimerDelete(&g.retry_timer);
  if (g.response_timer != nullptr) sys_TimerDelete(&g.response_timer);
}

/// Arbitration ///

void ArbGranted(uint32_t tag);
void ArbRevoked(uint32_t tag);
void ArbRefused(uint32_t tag);
// The arbiter's record of the queue; its tag is the handle of the request
// that asked.
ArbiterClient g_client = {ArbGranted, ArbRevoked, ArbRefused, 0, ARBITER_NO_SLOT};

void ArbRelease() {
  g.arb_state = kArbIdle;
  if (g.reselected) {
    g.reselected = false;
    call_NotifySelectionUnusable(0);
  }
  call_ArbiterRelease(&g_client);
  const SendFn send = g.arb_send;
  g.arb_send = nullptr;
  if (send != nullptr) send(false);
}

void ArbAcquire(uint32_t priority, uint32_t handle, SendFn send) {
  if (priority == 0) SYS_FATAL(TRK_FATAL_ISP_PRIORITY, handle);
  if (g.arb_state == kArbGranted) {
    send(true);
    return;
  }
  if (g.arb_state == kArbAwaited || g.arb_state == kArbReselecting) {
    if (g.arb_handle != handle) SYS_FATAL(TRK_FATAL_ISP_HANDLE, handle);
    return;
  }
  g.arb_send = send;
  g.arb_handle = handle;
  g.arb_state = kArbAwaited;
  call_ArbiterRequestTagged(&g_client, priority, handle);
}

void ArbGrant() {
  g.arb_state = kArbGranted;
  if (g.arb_send != nullptr) g.arb_send(true);
}

void ReselectAnswer(uint32_t refused) {
  if (g.arb_state != kArbReselecting) return;
  if (refused != CALL_RESELECT_DONE) {
    ArbRelease();
    return;
  }
  g.reselected = true;
  ArbGrant();
}

// A grant for another handle (one that left the queue) is not this head's.
void ArbGranted(uint32_t tag) {
  if (g.arb_state != kArbAwaited || tag != g.arb_handle || g.head == nullptr || g.head->handle != tag) return;
  if (OnTrunkedSystem()) {
    ArbGrant();
    return;
  }
  // Off a trunked system the current channel is applied again first.
  g.arb_state = kArbReselecting;
  const uint32_t answer = call_RequestReselect(ReselectAnswer);
  if (answer != CALL_RESELECT_LATER) ReselectAnswer(answer);
}

void ArbRevoked(uint32_t tag) {
  if (tag == g.arb_handle && (g.arb_state == kArbAwaited || g.arb_state == kArbGranted)) ArbRelease();
}

void ArbRefused(uint32_t tag) {
  if (tag == g.arb_handle && g.arb_state == kArbAwaited) ArbRelease();
}

/// The queue ///

void FreeEntry(Entry* e) {
  sys_Free(e->request);
  sys_Free(e);
}

// The head leaves (completion or cancel): the arbitration is released first,
// so that a late grant finds no match and the next head may acquire.
void LeaveHead(bool complete, uint32_t status) {
  Entry* e = g.head;
  if (e == nullptr) return;
  g.head = e->next;
  StopTimers();
  if (g.arb_state != kArbIdle) {
    g.arb_send = nullptr;  // this head's send is not run again
    ArbRelease();
  }
  if (complete && e->done != nullptr) {
    const IspResult result = {e->handle, status};
    e->done(&result);
  }
  FreeEntry(e);
  if (g.head != nullptr)
    StartHead();
  else
    trk_NcPostSettled();
}

void Complete(uint32_t status) { LeaveHead(true, status); }

void SendSingleBlock(const IspRequest* r) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(ISP_SIGNALLING_BYTES));
  std::memset(m, 0, ISP_SIGNALLING_BYTES);
  m->size = ISP_SIGNALLING_BYTES;
  m->id = ISP_MSG_SIGNALLING;
  m->kind = MSG_KIND_HEAP_BUILT;  // built here, posted by sys_SendMessage
  uint8_t* b = reinterpret_cast<uint8_t*>(m);
  const uint32_t n = r->length < ISP_RAW_MAX_WORDS ? r->length : ISP_RAW_MAX_WORDS;
  sys_PutBe16(b + 8, static_cast<uint16_t>(n));
  sys_PutBe16(b + 10, static_cast<uint16_t>(r->raw));
  for (uint32_t i = 0; i < n; ++i) sys_PutBe16(b + 12 + 2 * i, r->words[i]);
  b[36] = r->linkFlag == 1 ? 1 : 0;
  b[37] = pers_GetEmergencyFlag();
  g.paths->signalling(m);
}

/// Multi-block form: a datagram through the packet data service ///

// Data kind and endpoint MFID of a transport: 1 kind 0 with MFID 0, 3 kind 1
// and 4 kind 2 with the record's MFID, any other kind 4 with MFID 0.
uint32_t DataKind(uint32_t transport) {
  switch (transport) {
    case 1:
      return 0;
    case 3:
      return 1;
    case 4:
      return 2;
    default:
      return 4;
  }
}
uint32_t EndpointMfid(const IspRequest* r) { return r->transport == 3 || r->transport == 4 ? r->mfid : 0; }

void Sent(void*);
void SendFailed(void*);

// The data service's confirm (PERS task): the datagram is freed and the
// endpoint given back before the head hears the outcome.
void PacketDone(ByteStream* datagram, uint32_t status) {
  if (g.head == nullptr) SYS_FATAL(TRK_FATAL_ISP_NO_HEAD, status);
  sys_StreamFree(datagram);
  pd_ServiceUnregister(ISP_DATA_SAP, g.endpoint_mfid);
  if (status == 0)
    Sent(nullptr);
  else
    SendFailed(nullptr);
}

// False when the endpoint could not be registered (the caller tries again).
bool SendMultiBlock(const IspRequest* r) {
  const uint32_t mfid = EndpointMfid(r);
  if (pd_ServiceRegister(ISP_DATA_SAP, mfid, TASK_PERS, PacketDone, nullptr) == 0) return false;
  g.endpoint_mfid = mfid;
  pd_ServiceStateSet(ISP_DATA_SAP, mfid, r->raw == 1 ? 1 : 0);
  const uint32_t n = r->length < ISP_PAYLOAD_BYTES ? r->length : ISP_PAYLOAD_BYTES;
  ByteStream* datagram = sys_StreamNewZeroed(n);
  (void)sys_StreamWrite(datagram, trk_IspOctets(r), n);
  g.paths->datagram(mfid, datagram, DataKind(r->transport));
  return true;
}

void Transmit(bool granted) {
  Entry* e = g.head;
  if (e == nullptr || e->request == nullptr) {
    if (g.arb_state != kArbIdle) ArbRelease();
    return;
  }
  switch (e->state) {
    case kReady:
      if (!granted) {
        Complete(ISP_STATUS_NOT_GRANTED);
        return;
      }
      if (e->request->transport == ISP_TRANSPORT_SINGLE) {
        e->state = kLinkSent;
        SendSingleBlock(e->request);
      } else if (SendMultiBlock(e->request)) {
        e->state = kDataSent;
      } else {
        RetryStart(kRetryOffMs);  // the endpoint is taken: the send runs again
      }
      return;
    case kLinkSent:
    case kDataSent:
      if (g.arb_state != kArbIdle) ArbRelease();
      return;
    case kCancelled:
      LeaveHead(false, 0);
      return;
    case kWaiting:
      return;
    default:
      SYS_FATAL(TRK_FATAL_ISP_STATE, e->state);
  }
}

void SendAction() {
  Entry* e = g.head;
  if (e == nullptr) return;
  switch (e->state) {
    case kReady:
      if (e->request->arbPriority != 0)
        ArbAcquire(e->request->arbPriority, e->handle, Transmit);
      else
        Transmit(true);
      return;
    case kCancelled:
      LeaveHead(false, 0);
      return;
    case kWaiting:
    case kLinkSent:
    case kDataSent:
      return;
    default:
      SYS_FATAL(TRK_FATAL_ISP_STATE, e->state);
  }
}

// Tunnel mode: the site events' system flag (with its unit), or their
// service report flag (with the radio's own unit).
bool TunnelMode() { return trk_HasSystemValue() || trk_GetServiceReportFlag(); }

// In tunnel mode a single-block request travels as a multi-block one: the
// tunnel (or own) unit, 0x0F, then the ten single-block octets; MFID 0xD8.
void TunnelConvert(IspRequest* r) {
  if (r->transport != ISP_TRANSPORT_SINGLE || !TunnelMode()) return;
  const bool tunnel = trk_HasSystemValue();
  const uint32_t unit = tunnel ? trk_GetSystemValue() : trk_GetActiveUnitId();
  uint8_t single[ISP_SINGLE_BLOCK_LENGTH];
  for (uint32_t i = 0; i < ISP_SINGLE_BLOCK_LENGTH; ++i) single[i] = static_cast<uint8_t>(r->words[i]);
  std::memset(r->words, 0, sizeof r->words);
  uint8_t* o = trk_IspOctets(r);
  o[0] = static_cast<uint8_t>(unit >> 16);
  o[1] = static_cast<uint8_t>(unit >> 8);
  o[2] = static_cast<uint8_t>(unit);
  o[3] = kTunnelMark;
  std::memcpy(o + 4, single, sizeof single);
  r->length = kTunnelLength;
  r->opcode = single[0] & 0x3F;
  r->transport = tunnel ? 4 : 3;
  r->mfid = kTunnelMfid;
}

void StartHead() {
  Entry* e = g.head;
  if (pers_IsTrunkedInService() && trk_GetOutOfRangeFlag()) {
    // No request can go out now: this counts as a response period.
    e->state = kWaiting;
    ResponseStart(kRetryBaseMs);
    return;
  }
  e->state = kReady;
  uint32_t delay = 0;
  if (e->sends != g.retries && e->request->raw == 0) {
    delay = kRetryOffMs;
    if (pers_IsTrunkedInService()) delay = kRetryBaseMs + sys_Random(5) * g.slot_ms;
  }
  // Shortly after the tunnel time stamp the send waits the tunnel gap.
  const uint64_t now = sys_NowMs();
  if (TunnelMode() && now > g.tunnel_stamp_ms && now - g.tunnel_stamp_ms < kTunnelGapMs) delay = kTunnelGapMs;
  if (delay == 0)
    SendAction();
  else
    RetryStart(delay);
}

void ResponseExpired() {
  Entry* e = g.head;
  if (e == nullptr) return;
  if (e->tries > 0) e->tries--;
  if (e->tries == 0 || e->sends == 0) {
    trk_ReportRequestOutcome(e->request->giveUpAction);
    Complete(ISP_STATUS_GIVEN_UP);
    return;
  }
  trk_ReportRequestOutcome(0);
  StartHead();
}

void Sent(void*) {
  Entry* e = g.head;
  if (e == nullptr) {
    log_Error(TRK_LOG_ISP_NO_HEAD, HAL_HERE(), 1, 0);
    return;
  }
  if (e->sends > 0) e->sends--;
  if (e->state == kCancelled) {
    LeaveHead(false, 0);
    return;
  }
  if (e->request->responseExpected != 0) {
    e->state = kWaiting;
    ResponseStart(g.send_wait_ms);
    return;
  }
  Complete(ISP_STATUS_SENT);
}

void SendFailed(void*) {
  Entry* e = g.head;
  if (e == nullptr) {
    log_Error(TRK_LOG_ISP_NO_HEAD, HAL_HERE(), 0, 0);
    return;
  }
  if (e->state == kCancelled) {
    LeaveHead(false, 0);
    return;
  }
  e->state = kWaiting;
  ResponseStart(kRetryBaseMs);
}

uint16_t HeadMfid(const IspRequest* r) { return r->transport == ISP_TRANSPORT_SINGLE ? r->words[1] : r->mfid; }

void AckOnPers(const TrkEvent* event) {
  const Entry* e = g.head;
  if (e == nullptr || e->request == nullptr) return;
  const uint32_t mfid = trk_EventId(event) >> 8 & 0xFF;
  const uint32_t service = trk_EventRead(event, TRK_EV_RESP_SERVICE, 1) & 0x3F;
  if (mfid != HeadMfid(e->request) || !OnTrunkedSystem() || service != e->request->opcode) return;
  ResponseStart(g.ack_wait_ms);
}

// The bus calls under its lock: only a copy is posted.
void AckHeard(const TrkEvent* event) {
  void* args = sys_PostCall(TASK_PERS, trk_EventRunCopy<AckOnPers>, TRK_EVENT_BYTES);
  std::memcpy(args, event->bytes, TRK_EVENT_BYTES);
  sys_PostCommit(TASK_PERS);
}

void Subscribe() {
  g.bus_handle = trk_EventHandleAlloc();
  if (!trk_EventSubscribe(AckHeard, kAckEvent, g.bus_handle))
    log_Error(TRK_LOG_ISP_SUBSCRIBE, HAL_HERE(), kAckEvent, 0);
  if (!trk_EventSubscribe(AckHeard, kAckEventAlt, g.bus_handle))
    log_Error(TRK_LOG_ISP_SUBSCRIBE, HAL_HERE(), kAckEventAlt, 0);
}

bool NeedsNoArbitrationAhead(const Entry* head, const Entry* e) {
  return (head->state == kWaiting || head->state == kReady) && head->request->arbPriority != 0 &&
         e->request->arbPriority == 0;
}

void EntryPosted(void* args) {
  Posted p;
  std::memcpy(&p, args, sizeof p);
  TunnelConvert(p.request);
  auto* e = static_cast<Entry*>(sys_Malloc(sizeof(Entry)));
  *e = Entry{p.request, kTries, static_cast<uint8_t>(g.retries), p.handle, kWaiting, p.done, nullptr};
  if (g.head != nullptr && NeedsNoArbitrationAhead(g.head, e)) {
    // A request that needs no channel goes ahead of a head still waiting for
    // one; the head asks again when its turn comes.
    g.arb_send = nullptr;
    if (g.arb_state != kArbIdle) ArbRelease();
    g.head->state = kWaiting;
    DeleteTimers();
    e->next = g.head;
    g.head = e;
    StartHead();
    return;
  }
  if (g.head == nullptr) {
    g.head = e;
    StartHead();
    return;
  }
  Entry* last = g.head;
  while (last->next != nullptr) last = last->next;
  last->next = e;
}

void CancelPosted(void* args) {
  uint32_t handle = 0;
  std::memcpy(&handle, args, sizeof handle);
  if (handle == 0 || g.head == nullptr) return;
  Entry* e = g.head;
  if (e->handle != handle) {
    for (Entry* prev = e; prev->next != nullptr; prev = prev->next) {
      if (prev->next->handle == handle) {
        Entry* gone = prev->next;
        prev->next = gone->next;
        FreeEntry(gone);
        return;
      }
    }
    return;
  }
  if (e->sends != g.retries) trk_ReportRequestOutcome(3);
  switch (e->state) {
    case kDataSent:
      e->state = kCancelled;  // the packet completion finishes it
      return;
    case kLinkSent: {
      e->state = kCancelled;  // the link layer's report finishes it
      const uint8_t abort = 1;
      p25_LinkEventPost(&abort);
      return;
    }
    case kReady:
      LeaveHead(false, 0);
      return;
    default:
      DeleteTimers();
      LeaveHead(false, 0);
      return;
  }
}

void OutcomeOnCp(void* args) {
  uint32_t code = 0;
  std::memcpy(&code, args, sizeof code);
  trk_OnServiceLoss(code);
}

// The own ways to the queue: the first request subscribes to the response
// events, then each is posted to the PERS task.
void QueueOnPers(IspRequest* request, uint32_t handle, IspDoneFn done) {
  bool first = false;
  {
    KernSchedLockGuard lock;
    first = !g.subscribed;
    g.subscribed = true;
  }
  if (first) Subscribe();
  void* args = sys_PostCall(TASK_PERS, EntryPosted, sizeof(Posted));
  const Posted p = {request, handle, done};
  std::memcpy(args, &p, sizeof p);
  sys_PostCommit(TASK_PERS);
}

void CancelOnPers(uint32_t handle) {
  void* args = sys_PostCall(TASK_PERS, CancelPosted, sizeof handle);
  std::memcpy(args, &handle, sizeof handle);
  sys_PostCommit(TASK_PERS);
}

}  // namespace

IspRequest* trk_IspCreate(uint16_t opcode, uint16_t mfid, uint8_t responseExpected, uint32_t arbPriority) {
  auto* r = static_cast<IspRequest*>(sys_Malloc(sizeof(IspRequest)));
  std::memset(r, 0, sizeof *r);
  r->opcode = opcode & 0x3F;
  r->mfid = mfid;
  r->responseExpected = responseExpected;
  r->arbPriority = arbPriority;
  r->linkFlag = 1;
  r->length = ISP_SINGLE_BLOCK_LENGTH;
  r->words[0] = static_cast<uint16_t>(0x80 | (opcode & 0x3F));
  r->words[1] = mfid;
  return r;
}

uint32_t trk_QueueIsp(IspRequest* request, IspDoneFn done) {
  if (request->length == 0) SYS_FATAL(TRK_FATAL_ISP_EMPTY, request->opcode);
  uint32_t handle = 0;
  {
    KernSchedLockGuard lock;
    handle = g.next_handle;
    g.next_handle = handle == 0xFFFFFFFF ? 1 : handle + 1;
  }
  g.paths->queue(request, handle, done);
  return handle;
}

void trk_CancelServiceRequest(uint32_t* handle) {
  const uint32_t h = *handle;
  *handle = 0;
  if (h == 0) return;
  g.paths->cancel(h);
}

void trk_SendShortRequest(const uint16_t* words, uint32_t count) {
  if (count == 0 || count > ISP_RAW_MAX_WORDS) {
    log_Error(TRK_LOG_ISP_SHORT_COUNT, HAL_HERE(), count, 0);
    return;
  }
  IspRequest* r = trk_IspCreate(0, 0, 0, 0);
  std::memcpy(r->words, words, count * sizeof(uint16_t));
  r->opcode = words[0] & 0x3F;
  r->length = static_cast<uint16_t>(count);
  r->raw = 1;
  trk_QueueIsp(r, nullptr);
}

bool trk_IsIspQueueBusy() { return g.head != nullptr; }

void trk_SetRequestTiming(uint32_t retries, uint32_t sendWaitMs, uint32_t ackWaitMs) {
  g.retries = retries > 0xFF ? 0xFF : retries;
  g.send_wait_ms = sendWaitMs;
  g.ack_wait_ms = ackWaitMs;
}

void trk_SetGuardTimes() {
  g.send_wait_ms = TRK_ISP_GUARD_MS;
  g.ack_wait_ms = TRK_ISP_GUARD_MS;
}

void trk_IspSlotTimePost(uint32_t ms) {
  void* args = sys_PostCall(
      TASK_PERS,
      [](void* a) {
        uint32_t v = 0;
        std::memcpy(&v, a, sizeof v);
        g.slot_ms = v < kMinSlotMs ? kMinSlotMs : v;
      },
      sizeof ms);
  std::memcpy(args, &ms, sizeof ms);
  sys_PostCommit(TASK_PERS);
}

void trk_IspTunnelStampPost(uint64_t ms) {
  void* args = sys_PostCall(
      TASK_PERS,
      [](void* a) { std::memcpy(&g.tunnel_stamp_ms, a, sizeof g.tunnel_stamp_ms); },
      sizeof ms);
  std::memcpy(args, &ms, sizeof ms);
  sys_PostCommit(TASK_PERS);
}

void trk_ReportRequestOutcome(uint32_t code) {
  void* args = sys_PostCall(TASK_CP, OutcomeOnCp, sizeof code);
  std::memcpy(args, &code, sizeof code);
  sys_PostCommit(TASK_CP);
}

void trk_InboundSignallingDone(void*) { sys_PostCallNoArgs(TASK_PERS, Sent); }
void trk_InboundSignallingFailed(void*) { sys_PostCallNoArgs(TASK_PERS, SendFailed); }

const IspPaths* trk_IspPathsOwn() { return &kOwnPaths; }

const IspPaths* trk_IspPathsTestSet(const IspPaths* paths) { return sys_HookSet(g.paths, paths, &kOwnPaths); }

void trk_IspQueuePowerUp() { g = State{}; }
void trk_IspQueueTestReset() { trk_IspQueuePowerUp(); }

void trk_IspTestSetNextHandle(uint32_t next) { g.next_handle = next; }

uint32_t trk_GetAckWaitMs() { return g.ack_wait_ms; }

IspTiming trk_IspTestTiming() { return {g.retries, g.send_wait_ms, g.ack_wait_ms}; }

uint32_t trk_IspTestHeadState() { return g.head != nullptr ? g.head->state : 0xFFFFFFFF; }
