#include "trunking/traffic_hold.h"

#include <cstring>

#include "calls/arbiter/activity_arbiter.h"
#include "core/msg.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "cp/netscan/net_scan_queries.h"
#include "storage/codeplug_db.h"
#include "trunking/channel_table.h"
#include "trunking/hunt_controller.h"
#include "trunking/operation_state.h"
#include "trunking/site_evaluation.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_setup.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldHoldUsesGroupPair = 0x1D204;       // record 0: the talkgroup channel pair may be used
constexpr uint32_t kFieldHoldChannelGroup = 0x10525;  // of the current channel
constexpr uint32_t kFieldHoldGroupRx = 0x1CA0A;     // 32 bits
constexpr uint32_t kFieldHoldGroupTx = 0x1CA0B;     // 32 bits
constexpr uint32_t kHoldTalkgroupTable = 0x1CAFF;
constexpr uint32_t kHoldChannelTable = 0x105FF;

constexpr uint32_t kActivityEvents[] = {0x9049, 0x1849};
constexpr uint32_t kKeepAliveEvents[] = {0x43, 0x9047, 0x44};
constexpr uint32_t kEntryFailed = 4;
constexpr uint32_t kMarkHoldChannel = 6;
constexpr uint32_t kDemotedRating = 3;
constexpr uint32_t kRoamingFlagHold = 1;  // RoamingParameters.flags bit 0
constexpr uint32_t kFirstFlagByte = TRK_EV_RAW + 2;
constexpr uint32_t kSecondFlagByte = TRK_EV_RAW + 3;

struct State {
  TrafficHoldView v;
  SwTimer* window;
  SwTimer* retry;
  SwTimer* verify;
  SwStartCount retryStarts;
  SwStartCount verifyStarts;
};
State g = {{0, 0, 0, 0, 0, 0, 0, 0, TRK_NO_ENTRY, 1, 0, 0, 0, 0, 0, 0, 0}, nullptr, nullptr, nullptr, {}, {}};

void ArbGranted(uint32_t tag);
void ArbPreempt(uint32_t tag);
void ArbEnded(uint32_t) {}
ArbiterClient g_client = {ArbGranted, ArbPreempt, ArbEnded, 0, ARBITER_NO_SLOT};
void StateNoticeOwn(uint32_t) {}
TrkHoldStateNoticeFn g_state_notice = StateNoticeOwn;

void SetState(uint32_t state) {
  g.v.holdState = state;
  g_state_notice(state);
}

/// Posting ///

void PostNoArgs(void (*fn)()) {
  void* args = sys_PostCall(TASK_CP, [](void* a) {
    void (*f)();
    std::memcpy(&f, a, sizeof f);
    f();
  }, sizeof fn);
  std::memcpy(args, &fn, sizeof fn);
  sys_PostCommit(TASK_CP);
}

void ArbGranted(uint32_t) { PostNoArgs(trk_HoldGranted); }
void ArbPreempt(uint32_t) { PostNoArgs(trk_HoldWithdrawn); }

struct Pair {
  uint32_t rx, tx;
};

void PostGroupChannel(Pair p) {
  void* args = sys_PostCall(TASK_CP, [](void* a) {
    Pair q;
    std::memcpy(&q, a, sizeof q);
    trk_HoldGroupChannel(q.rx, q.tx);
  }, sizeof p);
  std::memcpy(args, &p, sizeof p);
  sys_PostCommit(TASK_CP);
}

void AskPersSide() { sys_PostCallNoArgs(TASK_PERS, [](void*) { pers_HoldTalkgroupChannel(); }); }

// Tuning completion: posted, the hold acts on the CP task.
void TuneDone(uint32_t done, uint32_t) {
  void* args = sys_PostCall(TASK_CP, [](void* a) {
    uint32_t ok;
    std::memcpy(&ok, a, sizeof ok);
    trk_HoldTuned(ok);
  }, sizeof done);
  std::memcpy(args, &done, sizeof done);
  sys_PostCommit(TASK_CP);
}

/// Timers ///

void WindowExpired() {}

// Timer context: only posts the expiry with the count it was started with.
void PostExpiry(SwStartCount* starts, void (*fn)(uint32_t)) {
  struct Args {
    void (*fn)(uint32_t);
    uint32_t count;
  } a{fn, sys_StartCountNow(starts)};
  void* args = sys_PostCall(TASK_CP, [](void* p) {
    Args b;
    std::memcpy(&b, p, sizeof b);
    b.fn(b.count);
  }, sizeof a);
  std::memcpy(args, &a, sizeof a);
  sys_PostCommit(TASK_CP);
}

void RetryPosted(uint32_t count) {
  if (sys_StartCountCurrent(&g.retryStarts, count)) trk_HoldRetryExpired();
}
void VerifyPosted(uint32_t count) {
  if (sys_StartCountCurrent(&g.verifyStarts, count)) trk_HoldVerifyExpired();
}
void RetryExpired() { PostExpiry(&g.retryStarts, RetryPosted); }
void VerifyExpired() { PostExpiry(&g.verifyStarts, VerifyPosted); }

void StopTimer(SwTimer* timer, SwStartCount* starts) {
  sys_StartCountBump(starts);
  sys_TimerStopIfActive(timer);
}

void DeleteTimer(SwTimer** timer, SwStartCount* starts) {
  if (starts != nullptr) sys_StartCountBump(starts);
  if (*timer != nullptr) sys_TimerDelete(timer);
  *timer = nullptr;
}

bool WindowOver() { return g.window != nullptr && !sys_TimerActive(g.window); }

/// Channel table ///

uint32_t CurrentRx() { return cp_GetRxFrequency(); }
uint32_t CurrentTx() { return cp_GetTxFrequency(); }

// An entry with rating 0 on this receive frequency.
bool IsPreferred(uint32_t rx) {
  if (rx == 0) return false;
  for (uint16_t i = 0; i < trk_ChannelTableCount(); ++i)
    if (trk_EntryRxFrequency(i) == rx && trk_EntryRating(i) == 0) return true;
  return false;
}

bool HoldEntryUsable() {
  return trk_IsValidChannelEntry(g.v.holdEntry) && trk_ControlStateUsable(g.v.holdEntry) &&
         trk_SecondaryStateUsable(g.v.holdEntry);
}

bool HoldEntryFailed() {
  return trk_GetEntryControlState(g.v.holdEntry) == kEntryFailed ||
         trk_GetEntrySecondaryState(g.v.holdEntry) == kEntryFailed;
}

void DemoteFrequency(uint32_t rx) {
  if (rx == 0) return;
  for (uint16_t i = 0; i < trk_ChannelTableCount(); ++i)
    if (trk_EntryRxFrequency(i) == rx) trk_RateEntry(i, kDemotedRating);
}

/// Arbiter ///

void Release() {
  g.v.granted = 0;
  g.v.withdrawn = 0;
  call_ArbiterRelease(&g_client);
}

void Request(uint32_t priority) { call_ArbiterRequest(&g_client, priority); }

/// Shared state ///

void SetSharedHoldFlag(uint8_t on) { cp_SharedStateModify()->RoamHold = on; }

/// State entries ///

void GiveUp() {
  trk_HoldReset(1);
  trk_HuntControlChannelLost();
}

void EnterHolding();

void EnterVerifying() {
  SetState(TRK_HOLD_VERIFYING);
  if (g.v.withdrawn != 0) {
    Release();
  } else {
    Request(TRK_HOLD_PRIORITY_VERIFY);
  }
  trk_SetOperationIdle();
  trk_StopSupervision();
  trk_SetHuntState(TRK_HUNT_GOTO_TRAFFIC);
  if (g.verify == nullptr) g.verify = sys_TimerCreate(VerifyExpired);
  sys_StartCountBump(&g.verifyStarts);
  sys_TimerStart(g.verify, TRK_HOLD_VERIFY_MS);
}

void EnterTuning() {
  SetState(TRK_HOLD_TUNING);
  trk_SetOperationIdle();
  if (g.v.holdRx != 0 && g.v.holdTx != 0 && trk_TuneTraffic(1, g.v.holdRx, g.v.holdTx, 0, 0, TuneDone) != 0) return;
  EnterHolding();
}

void EnterHolding() {
  SetState(TRK_HOLD_HOLDING);
  g.v.lastTried = 0;
  g.v.holdRx = CurrentRx();
  g.v.holdTx = CurrentTx();
  trk_SetNextHuntFrequencies(g.v.holdRx, g.v.holdTx);
  trk_ClearSecondaryControlChannels();
  if (g.v.keepAliveHandle == 0) {
    g.v.keepAliveHandle = trk_EventHandleAlloc();
    for (uint32_t id : kKeepAliveEvents)
      (void)trk_EventSubscribe(trk_EventDeferToCp<trk_HoldKeepAlive>, id, g.v.keepAliveHandle);
  } else {
    (void)trk_EventHandleEnable(g.v.keepAliveHandle);
  }
  StopTimer(g.verify, &g.verifyStarts);
  StopTimer(g.retry, &g.retryStarts);
  trk_SetOperationIdle();
  trk_SetHuntState(TRK_HUNT_ON_TRAFFIC);
  trk_HuntTrafficChannel();
  trk_SetServiceHold(g.v.reportedByte);
  Release();
  trk_SendSiteLostReport();
  if (!IsPreferred(g.v.holdRx)) {
    trk_RateCurrentFrequency(kDemotedRating);
    trk_SetOperationAvoidance();
  }
  const uint32_t unit = trk_ConfigGetOwnUnitId();
  trk_EventSetOwnUnitId(unit);
  RadioSharedState* shared = cp_SharedStateModify();
  shared->OwnUnitId = unit;
  shared->RoamHold = 1;
}

// Deferred until the running search has stopped.
void EnterWaiting() {
  SetState(TRK_HOLD_WAITING);
  g.v.entryPending = 0;
  trk_SetOperationIdle();
  trk_SetHuntState(TRK_HUNT_GOTO_TRAFFIC);
  if (HoldEntryFailed()) {
    PostNoArgs(trk_HoldGiveUp);
    return;
  }
  Request(TRK_HOLD_PRIORITY_START);
  if (g.v.granted != 0) AskPersSide();
}

void DeferWaiting() {
  if (g.v.entryPending != 0) return;
  g.v.entryPending = 1;
  trk_DeferUntilStopped(EnterWaiting);
}

void TryChannel() {
  if (g.retry == nullptr) g.retry = sys_TimerCreate(RetryExpired);
  if (!sys_TimerActive(g.retry)) {
    sys_StartCountBump(&g.retryStarts);
    sys_TimerStart(g.retry, TRK_HOLD_RETRY_MS);
  }
  if (g.v.useGroupChannel != 0) {
    g.v.useGroupChannel = 0;
    g.v.lastTried = 0;
  }
  const uint32_t rx = CurrentRx();
  if (IsPreferred(rx) || rx == g.v.lastTried || trk_RoamingFlag(kRoamingFlagHold)) {
    EnterTuning();
    return;
  }
  g.v.lastTried = rx;
  SetState(TRK_HOLD_SEARCHING);
  trk_OperationHuntEvent(TRK_HUNT_EVENT_HOLD_NOT_PREFERRED);
}

void MarkAndLose() {
  trk_MarkCurrentFrequency(kMarkHoldChannel);
  trk_HuntControlChannelLost();
}

/// Activity by state ///

void ActivityStep(const TrkEvent* event) {
  switch (g.v.holdState) {
    case TRK_HOLD_IDLE:
      if (trk_GetTrunkingOperation() == TRK_OP_AVOIDANCE) {
        trk_HuntControlChannelLost();
        return;
      }
      if (trk_RoamingFlag(kRoamingFlagHold)) trk_MarkCurrentFrequency(kMarkHoldChannel);
      if (g.v.useGroupChannel != 0) {
        DeferWaiting();
      } else {
        trk_DeferUntilStopped(EnterVerifying);
      }
      return;
    case TRK_HOLD_VERIFYING:
      if (CurrentRx() == g.v.holdRx && CurrentTx() == g.v.holdTx) {
        EnterHolding();
        return;
      }
      trk_MarkCurrentFrequency(kMarkHoldChannel);
      TryChannel();
      return;
    case TRK_HOLD_GIVEN_UP:
      trk_RateCurrentFrequency(kDemotedRating);
      MarkAndLose();
      return;
    case TRK_HOLD_HOLDING: {
      if (trk_GetHuntState() == TRK_HUNT_ON_TRAFFIC) trk_HuntTrafficChannel();
      if (trk_EventRead(event, kFirstFlagByte, 1) != 0) {
        trk_RequestSiteMeasurement();
        if (g.v.activityFlag != 0) {
          g.v.activityFlag = 0;
          trk_SetHuntState(TRK_HUNT_GOTO_TRAFFIC);
          trk_SetHuntState(TRK_HUNT_ON_TRAFFIC);
        }
      } else {
        g.v.activityFlag = 1;
      }
      const uint8_t second = static_cast<uint8_t>(trk_EventRead(event, kSecondFlagByte, 1));
      if ((second != 0) != (g.v.reportedByte != 0)) {
        g.v.reportedByte = second;
        trk_SetServiceHold(second);
      }
      return;
    }
    default:  // 1, 2, 3: the hold is on its way
      return;
  }
}

}  // namespace

/// Entry points ///

void trk_HoldInstall() {
  if (g.v.activityHandle != 0) return;
  g.v.activityHandle = trk_EventHandleAlloc();
  for (uint32_t id : kActivityEvents)
    (void)trk_EventSubscribe(trk_EventDeferToCp<trk_HoldActivity>, id, g.v.activityHandle);
}

bool trk_HoldActive() {
  const uint32_t s = g.v.holdState;
  return s != TRK_HOLD_IDLE && s != TRK_HOLD_GIVEN_UP;
}

bool trk_HoldStarting() { return g.v.holdState >= TRK_HOLD_WAITING && g.v.holdState <= TRK_HOLD_VERIFYING; }

uint32_t trk_HoldEnd() {
  if (g.v.holdState != TRK_HOLD_IDLE && g.v.holdState != TRK_HOLD_GIVEN_UP) trk_HoldReset(1);
  return 1;
}

// Frees only the keep-alive handle of state 6: the install handle must
// outlive every reset, or the hold would be blind after its first one.
void trk_HoldReset(uint8_t clearFirst) {
  SetState(TRK_HOLD_IDLE);
  g.v.useGroupChannel = 1;
  g.v.lastTried = 0;
  g.v.reportedByte = 0;
  if (clearFirst != 0) {
    g.v.firstRx = 0;
    g.v.firstTx = 0;
  }
  Release();
  trk_ClearServiceHold();
  if (g.v.keepAliveHandle != 0) {
    trk_EventHandleFree(g.v.keepAliveHandle);
    g.v.keepAliveHandle = 0;
  }
  DeleteTimer(&g.verify, &g.verifyStarts);
  SetSharedHoldFlag(0);
}

void trk_HoldStartWindow(uint8_t start) {
  if (g.window == nullptr) g.window = sys_TimerCreate(WindowExpired);
  if (start != 0) sys_TimerStart(g.window, TRK_HOLD_WINDOW_MS);
  trk_HoldReset(0);
}

void trk_HoldForget() {
  DeleteTimer(&g.window, nullptr);
  DeleteTimer(&g.retry, &g.retryStarts);
  g.v.holdEntry = trk_CurrentChannelEntry();
  trk_HoldReset(1);
}

void trk_HoldInterrupt() {
  if (g.v.holdState == TRK_HOLD_SEARCHING || g.v.holdState == TRK_HOLD_VERIFYING) return;
  (void)trk_HoldEnd();
  MarkAndLose();
}

void trk_HoldSearchDone(uint8_t again) {
  switch (g.v.holdState) {
    case TRK_HOLD_IDLE:
      if (again != 0) g.v.useGroupChannel = 1;
      return;
    case TRK_HOLD_GIVEN_UP:
      if (again != 0) {
        g.v.useGroupChannel = 1;
        trk_HoldReset(0);
      }
      return;
    default:
      break;
  }
  if (again == 0) {
    Request(TRK_HOLD_PRIORITY_START);
    if (g.v.granted != 0) EnterVerifying();
    return;
  }
  trk_ApplyAnnouncedPriorities();
  DemoteFrequency(g.v.holdRx);
  g.v.useGroupChannel = 1;
  DeferWaiting();
}

void trk_HoldActivity(const TrkEvent* event) {
  if (cp_SharedStateGet()->NetworkType != 3) return;
  const uint32_t rx = CurrentRx();
  const uint32_t tx = CurrentTx();
  if (g.v.firstRx == 0 && g.v.firstTx == 0) {
    g.v.firstRx = rx;
    g.v.firstTx = tx;
  }
  if (!WindowOver()) {
    const bool entryMatches = trk_RoamingFlag(kRoamingFlagHold) && HoldEntryUsable() &&
                              trk_EntryRxFrequency(g.v.holdEntry) == rx && trk_EntryTxFrequency(g.v.holdEntry) == tx;
    if (!IsPreferred(rx) && !entryMatches) {
      MarkAndLose();
      return;
    }
    if (g.window != nullptr) sys_TimerStopIfActive(g.window);
  }
  ActivityStep(event);
}

void trk_HoldKeepAlive(const TrkEvent*) {
  if (g.v.holdState == TRK_HOLD_HOLDING) trk_RestartSupervision();
}

void trk_HoldGranted() {
  switch (g.v.holdState) {
    case TRK_HOLD_IDLE:
    case TRK_HOLD_GIVEN_UP:
      return;
    case TRK_HOLD_WAITING:
      g.v.granted = 1;
      AskPersSide();
      return;
    default:
      g.v.granted = 1;
      EnterVerifying();
      return;
  }
}

// The claim goes back at once in every state: the arbiter stops the radio
// when a pre-empted client keeps it past its limit.
void trk_HoldWithdrawn() {
  if (g.v.granted == 0) return;
  g.v.withdrawn = 1;
  g.v.granted = 0;
  call_ArbiterRelease(&g_client);
  if (g.v.holdState == TRK_HOLD_VERIFYING && g.v.holdRx != 0 && CurrentRx() != g.v.holdRx) EnterTuning();
}

void trk_HoldGroupChannel(uint32_t rx, uint32_t tx) {
  g.v.groupRx = rx;
  g.v.groupTx = tx;
  if (g.v.holdState != TRK_HOLD_WAITING) return;
  if (g.v.useGroupChannel == 0) {
    EnterVerifying();
    return;
  }
  if (rx != 0 || tx != 0) {
    g.v.holdRx = rx;
    g.v.holdTx = tx;
  } else if (HoldEntryUsable()) {
    g.v.holdRx = trk_EntryRxFrequency(g.v.holdEntry);
    g.v.holdTx = trk_EntryTxFrequency(g.v.holdEntry);
  } else {
    g.v.holdRx = g.v.firstRx;
    g.v.holdTx = g.v.firstTx;
  }
  TryChannel();
}

void trk_HoldGiveUp() {
  if (g.v.holdState != TRK_HOLD_WAITING) return;
  SetState(TRK_HOLD_GIVEN_UP);
  Release();
  trk_HuntControlChannelLost();
  SetSharedHoldFlag(0);
}

void trk_HoldTuned(uint32_t ok) {
  if (g.v.holdState != TRK_HOLD_TUNING) return;
  if (ok == 0) {
    EnterHolding();
    return;
  }
  EnterVerifying();
  if (g.v.withdrawn != 0) Release();
}

void trk_HoldVerifyExpired() {
  if (g.v.holdState != TRK_HOLD_VERIFYING) return;
  const uint32_t rx = CurrentRx();
  if (g.v.groupRx != 0 || g.v.groupTx != 0) {
    if (rx != g.v.groupRx) {
      TryChannel();
    } else {
      GiveUp();
    }
    return;
  }
  if (rx == g.v.firstRx) {
    GiveUp();
    return;
  }
  if (rx == g.v.holdRx) {
    g.v.holdRx = g.v.firstRx;
    g.v.holdTx = g.v.firstTx;
  }
  TryChannel();
}

void trk_HoldRetryExpired() {
  if (g.retry == nullptr || !WindowOver()) return;
  sys_TimerStart(g.window, TRK_HOLD_WINDOW_MS);
  GiveUp();
}

/// The PERS side ///

void pers_HoldTalkgroupChannel() {
  if (!pers_IsTrunkedScope() || !db_IsInstanceOpen(kInstance) ||
      db_ReadField(nullptr, kFieldHoldUsesGroupPair, 0, 0, 32, 0, 0) == 0) {
    PostNoArgs(trk_HoldGiveUp);
    return;
  }
  // A channel or talkgroup record the codeplug does not hold gives no pair:
  // reading it would stop the radio.
  const uint16_t holdChannelIndex = trk_GetCurrentChannelIndex();
  if (holdChannelIndex >= db_GetRecordCount(nullptr, kHoldChannelTable)) {
    PostNoArgs(trk_HoldGiveUp);
    return;
  }
  const uint32_t holdGroupRecord = db_ReadField(nullptr, kFieldHoldChannelGroup, holdChannelIndex, 0, 32, 0, 0);
  if (holdGroupRecord >= db_GetRecordCount(nullptr, kHoldTalkgroupTable)) {
    PostNoArgs(trk_HoldGiveUp);
    return;
  }
  const uint16_t holdGroup = static_cast<uint16_t>(holdGroupRecord);
  PostGroupChannel({db_ReadField(nullptr, kFieldHoldGroupRx, holdGroup, 0, 32, 0, 0),
                    db_ReadField(nullptr, kFieldHoldGroupTx, holdGroup, 0, 32, 0, 0)});
}

/// Tests ///

TrafficHoldView* trk_HoldTestEdit() { return &g.v; }
bool trk_HoldTestWindowRunning() { return sys_TimerActive(g.window); }
bool trk_HoldTestRetryRunning() { return sys_TimerActive(g.retry); }
bool trk_HoldTestVerifyRunning() { return sys_TimerActive(g.verify); }
TrkHoldStateNoticeFn trk_HoldStateNoticeOwn() { return StateNoticeOwn; }

TrkHoldStateNoticeFn trk_HoldStateNoticeTestSet(TrkHoldStateNoticeFn fn) {
  return sys_HookSet(g_state_notice, fn, StateNoticeOwn);
}

void trk_HoldPowerUp() {
  g = {};
  g.v.holdEntry = TRK_NO_ENTRY;
  g.v.useGroupChannel = 1;
}
void trk_HoldTestPowerUp() { trk_HoldPowerUp(); }
