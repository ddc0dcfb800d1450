#include "cp/netscan/group_call.h"

#include <cstdio>
#include <cstring>

#include "calls/call_features.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "cp/network/radio_state.h"
#include "cp/core/shared_state.h"
#include "cp/netscan/net_scan.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "pers/trunked/emergency_mode.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldNetworkFollow = 0x1C814;  // of the current network: follow grants outside service
constexpr uint32_t kStateMs = 2000;
constexpr uint32_t kGrantWaitMs = 1300;
constexpr uint32_t kGrantWaitLongMs = 3000;
constexpr uint32_t kCheckMs = 1200;
constexpr uint32_t kIdleMinMs = 1200;
constexpr uint32_t kResponseKindLong = 2;
constexpr uint32_t kFeatureKindFirst = 1;
constexpr uint32_t kFeatureKindSecond = 2;
constexpr uint32_t kAllUnits = 0xFFFFFF;
constexpr uint32_t kGrantEntries = 3;
constexpr uint16_t kKeyRefNone = 0xFFFF;
constexpr uint16_t kKeyRefActivity = 0xFFFE;
constexpr uint16_t kNoRecord = 0xFFFF;
constexpr uint8_t kReasonAccepted = '0';
constexpr uint32_t kObserverAlias = 2;
constexpr uint32_t kObserverGroup = 1;

// Trunking event ids.
enum : uint32_t {
  EV_GRANT = 0,
  EV_GRANT_UPDATE = 2,
  EV_GRANT_EXPLICIT = 3,
  EV_RESPONSE_QUEUED = 33,
  EV_RESPONSE_DENY = 39,
  EV_COMMAND = 45,
  EV_CALL_INFO = 65,
  EV_CALL_ACTIVITY = 67,
  EV_ANNOUNCE = 73,
  EV_GRANT_INBOUND = 77,
  EV_OWN_GRANT = 0x9002,
  EV_OWN_GRANT_UPDATE = 0x9003,
  EV_RESPONSE_QUEUED_MFR = 0x9006,
  EV_RESPONSE_MFR = 0x9007,
  EV_CALL_ACTIVITY_MFR = 0x9047,
  EV_GRANT_MFR = 0x9048,
};
constexpr uint32_t kSubscribed[] = {EV_GRANT,        EV_GRANT_UPDATE,  EV_GRANT_EXPLICIT,   EV_GRANT_INBOUND,
                                    EV_GRANT_MFR,    EV_RESPONSE_DENY, EV_RESPONSE_QUEUED,  EV_RESPONSE_QUEUED_MFR,
                                    EV_RESPONSE_MFR, EV_COMMAND,       EV_CALL_ACTIVITY,    EV_CALL_ACTIVITY_MFR,
                                    EV_CALL_INFO,    EV_OWN_GRANT,     EV_OWN_GRANT_UPDATE, EV_ANNOUNCE};
static_assert(sizeof kSubscribed / sizeof kSubscribed[0] == 16);

// Payload offsets (see the header).
enum : uint32_t {
  OFF_SOURCE = 36,
  OFF_FLAG = 36,
  OFF_REASON = 37,
  OFF_KEY_ID = 44,
  OFF_ALGORITHM = 46,
  OFF_GROUP = 52,
  OFF_EXPLICIT = 78,
  OFF_MORE = 80,
};
constexpr uint32_t kEntryGroup[kGrantEntries] = {52, 54, 56};
constexpr uint32_t kEntryChannel[kGrantEntries] = {58, 66, 84};
constexpr uint32_t kEntrySecond[kGrantEntries] = {62, 70, 88};
constexpr uint32_t kEntryEmergency[kGrantEntries] = {82, 83, 81};

GroupCallState g;
SwTimer* g_timer;
bool g_activated;
GroupCallActivityFn g_done;
GroupCallActivityFn g_status;
GroupCallActivityFn g_request;
uint32_t g_index;
uint32_t g_argument;

void LogState(uint32_t code, uint32_t aux2) { log_Error(code, HAL_HERE(), g.state, aux2); }
void LogState(uint32_t code) { LogState(code, g.in_service); }

[[noreturn]] void FatalState() { SYS_FATAL(g.state, g.in_service); }

// ---- Posting to the PERS task -------------------------------------------------

template <typename T>
void PostPers(void (*run)(const T&), const T& copy) {
  struct Args {
    void (*run)(const T&);
    T copy;
  };
  const Args args = {run, copy};
  void* a = sys_PostCall(
      TASK_PERS,
      [](void* p) {
        Args copied;
        std::memcpy(&copied, p, sizeof copied);
        copied.run(copied.copy);
      },
      sizeof(Args));
  std::memcpy(a, &args, sizeof args);
  sys_PostCommit(TASK_PERS);
}

// ---- Activity layer and requesters ----------------------------------------------

void Pass(GroupCallActivityFn fn, uint32_t priority) {
  GroupCallRecord r{};
  r.words[0] = priority;
  if (fn != nullptr) fn(g_index, &r);
}
void Done() { Pass(g_done, 0); }
void Status() { Pass(g_status, 0); }
void RequestInfo(uint32_t priority) { Pass(g_request, priority); }

bool AnySlot(uint8_t state) {
  for (uint8_t s : g.slot_state)
    if (s == state) return true;
  return false;
}
bool RequesterRegistered() { return AnySlot(GROUP_SLOT_REGISTERED); }

void Notify(uint32_t type) {
  for (uint32_t i = 0; i < GROUP_CALL_SLOTS; ++i) {
    if (type != 4 && type != 5) {
      if (g.slot_state[i] == GROUP_SLOT_RELEASED) {
        g.slot_state[i] = GROUP_SLOT_FREE;
      } else if (g.slot_state[i] == GROUP_SLOT_REGISTERED) {
        g.slot_state[i] = type == 2 ? GROUP_SLOT_HELD : GROUP_SLOT_FREE;
      }
    }
    const ServiceResultFn cb = g.slots[i].callback;
    if (cb == nullptr) continue;
    if (type != 4) g.slots[i].callback = nullptr;
    const ServiceResult r = {type, i};
    cb(&r);
  }
}

// Tells one slot's call-back (when it has one) and frees the slot.
void NotifySlot(uint32_t i, uint32_t type) {
  const ServiceResultFn cb = g.slots[i].callback;
  g.slots[i].callback = nullptr;
  g.slot_state[i] = GROUP_SLOT_FREE;
  if (cb == nullptr) return;
  const ServiceResult r = {type, i};
  cb(&r);
}

// ---- Posting entries ---------------------------------------------------------------

void OnEvent(const TrkEvent& e);
void OnReportEvent(const uint32_t& kind);
void OnResponse(const TrkClientResponse& r);
void OnClientReport(const uint8_t& report);
void OnServiceResult(const uint64_t& handle_accepted);
void OnFeatureAnswer(const uint8_t& answer);
void OnFeatureResult(const uint32_t& result);
void OnTimeout(const uint8_t&);

void EventAdapter(const TrkEvent* e) { PostPers(OnEvent, *e); }
void ResponseAdapter(const TrkClientResponse* r) { PostPers(OnResponse, *r); }
void ClientReportAdapter(uint8_t report) { PostPers(OnClientReport, report); }
// The traffic channel client's operations: its status is the group call's
// response, the end of a return needs nothing, leaving the traffic channel
// is its report (released or not).
void StatusAdapter(const TrafficStatus* s) {
  const TrkClientResponse r = {s->klass, s->code, s->value};
  ResponseAdapter(&r);
}
void ReturnResultUnused(const TrafficResult*) {}
void EndedAdapter(const uint8_t* released) { ClientReportAdapter(*released); }
void ServiceResultAdapter(const IspResult* r) { PostPers(OnServiceResult, uint64_t{r->handle} << 32 | r->status); }
void FeatureAnswerAdapter(uint8_t answer) { PostPers(OnFeatureAnswer, answer); }
void FeatureResultAdapter(uint32_t result) { PostPers(OnFeatureResult, result); }
void TimerExpired() { PostPers(OnTimeout, uint8_t{0}); }
// The report hooks hand on the value they were given.
template <uint32_t kKind>
uint32_t ReportEvent(uint32_t v) {
  PostPers(OnReportEvent, kKind);
  return v;
}
constexpr TrkReportHook kReportHooks[TRK_REPORT_KINDS] = {ReportEvent<0>, ReportEvent<1>, ReportEvent<2>,
                                                         ReportEvent<3>};

void Unused() {}
void IndicateGroup() {
  const IndicationRecord r = {1, 5, 0};
  call_PostIndication(&r, 0, 0);
}
void Indicate(uint32_t kind) {
  const IndicationRecord r = {kind, 0, 0};
  call_PostIndication(&r, 0, 0);
}

constexpr TrafficClientOps kClientOps = {StatusAdapter, ReturnResultUnused, EndedAdapter};
constexpr RegistrationListenerOps kListener = {nullptr, nullptr, nullptr};  // a change needs nothing of the call
constexpr TrkGroupModuleOps kGroupOps = {Unused, IndicateGroup, EventAdapter};

// ---- Steps -----------------------------------------------------------------------

void Reset();
void End();
void SecondRequest();
void VoiceServiceRequest();
void FollowRequest();
void ChannelCheck();
void EnterGrantWait();
void EnterOnChannel();

// State 8: the channel check runs on entry.
void EnterCheck() {
  pers_GroupCallStateSet(GROUP_CALL_CHECK);
  ChannelCheck();
}

uint16_t Word16(const TrkEvent& e, uint32_t offset) { return static_cast<uint16_t>(trk_EventRead(&e, offset, 2)); }
uint32_t Word32(const TrkEvent& e, uint32_t offset) { return trk_EventRead(&e, offset, 4); }
uint8_t Byte(const TrkEvent& e, uint32_t offset) { return static_cast<uint8_t>(trk_EventRead(&e, offset, 1)); }

TrkTalkgroupKey KeyOf(uint16_t tg) { return trk_GroupKeyGet(tg); }

void ClientRequestPost(uint8_t kind) {
  // The grant's channels: R from the two words of the second channel, T
  // from the channel word ({identifier, unused, u16 number} each).
  TrafficRequest r{};
  r.slot = g.client_id;
  r.has_channel_r = kind;
  r.channel_r = {static_cast<uint8_t>(g.call.field_a >> 8), g.call.field_b};
  r.explicit_r = g.call.field_c;
  r.channel_t = {static_cast<uint8_t>(g.call.channel_word >> 24), static_cast<uint16_t>(g.call.channel_word)};
  r.kind = 0;
  trk_PostClientRequest(&r);
}

void FeatureRequest(uint32_t kind) {
  CallFeatureRequest r{};
  r.c = 1;
  r.talkgroup = g.tg_in_use;
  r.kind = kind;
  r.result = FeatureResultAdapter;
  call_FeatureRequestPost(&r);
}

uint32_t NetworkField(uint32_t id) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
  return db_ReadField(nullptr, id, trk_GetCurrentNetworkIndex(), 0, 32, 0, 0);
}

// The entry of a grant.
struct GrantEntry {
  uint16_t tg;
  uint32_t channel_word;
  uint16_t field_a;
  uint16_t field_b;
  uint8_t field_c;
  uint8_t emergency;
  uint32_t priority;
};

GrantEntry EntryOf(const TrkEvent& e, uint32_t i) {
  GrantEntry x{};
  x.tg = Word16(e, kEntryGroup[i]);
  x.channel_word = Word32(e, kEntryChannel[i]);
  x.field_a = Word16(e, kEntrySecond[i]);
  x.field_b = Word16(e, kEntrySecond[i] + 2);
  x.field_c = Byte(e, OFF_EXPLICIT);
  x.emergency = Byte(e, kEntryEmergency[i]) != 0 ? 1 : 0;
  x.priority = pers_GroupCallPriority(x.tg, x.emergency);
  return x;
}

void TakeGrant(const GrantEntry& x) {
  g.call.talkgroup = x.tg;
  g.call.channel_word = x.channel_word;
  g.call.field_a = x.field_a;
  g.call.field_b = x.field_b;
  g.call.field_c = x.field_c;
  g.call.grant_emergency = x.emergency;
  g.call.priority = x.priority;
  g.call.key = KeyOf(x.tg);
}

bool SameChannel(const GrantEntry& x) {
  return x.channel_word == g.call.channel_word && x.field_a == g.call.field_a && x.field_b == g.call.field_b &&
         x.field_c == g.call.field_c;
}

// The accepted answer to a client request: state 6 goes on channel, 7 waits
// for the grant.
void Continue() {
  if (g.state == GROUP_CALL_FOLLOW) {
    EnterOnChannel();
  } else if (g.state == GROUP_CALL_TALK) {
    EnterGrantWait();
  } else {
    LogState(PERS_LOG_GROUP_CALL_RESPONSE);
  }
}

void OnReportEvent0();
void OnReportEvent1();
void OnReportEvent3();

void OwnIds(uint8_t* info) {
  std::memset(info, 0, GROUP_CALL_INFO_BYTES);
  sys_PutBe32(info, trk_GetActiveUnitId());
}

}  // namespace

// ---- The activity layer's entries ---------------------------------------------------

void pers_GroupCallActivate(GroupCallActivityFn done, GroupCallActivityFn status, GroupCallActivityFn request,
                            uint32_t index, uint32_t argument) {
  g_done = done;
  g_status = status;
  g_request = request;
  g_index = index;
  g_argument = argument;
  if (!g_activated) {
    g_activated = true;
    for (uint32_t k = 0; k < TRK_REPORT_KINDS; ++k) trk_AddReportHook(k, kReportHooks[k]);
    g.client_id = trk_RegisterClient(&kClientOps);
    trk_AddRegistrationListener(&kListener);
    g_timer = sys_TimerCreateFn(TimerExpired);
    g.event_handle = trk_EventHandleAlloc();
    for (uint32_t id : kSubscribed)
      if (!trk_EventSubscribe(EventAdapter, id, g.event_handle))
        log_Error(PERS_LOG_GROUP_CALL_SUBSCRIBE, HAL_HERE(), id, g.event_handle);
    for (uint32_t i = 0; i < GROUP_CALL_SLOTS; ++i) {
      g.slots[i] = {nullptr, i, 0};
      g.slot_state[i] = GROUP_SLOT_FREE;
    }
    trk_GroupModuleRegister(&kGroupOps);
  }
  if (g.state == GROUP_CALL_SECOND) g.state = GROUP_CALL_ENDING;
  if (g.state != GROUP_CALL_IDLE && g.state != GROUP_CALL_ENDING) End();
  g.call.report_hold = 0;
  g.call.emergency = 0;
  pers_NetScanSessionClientRegister();
  pers_NetScanCacheClear();
}

uint32_t pers_ScanRowStart(const GroupCallRecord*) {
  switch (g.state) {
    case GROUP_CALL_ARMED:
    case GROUP_CALL_ACCEPTED:
      pers_GroupCallTalkRequest();
      return 1;
    case GROUP_CALL_GRANT_WAIT:
    case GROUP_CALL_FOLLOW:
    case GROUP_CALL_TALK:
      return 0;
    default:
      if (g.state >= GROUP_CALL_STATES) {
        LogState(PERS_LOG_GROUP_CALL_START);
        return 0;
      }
      Notify(3);
      Reset();
      return 0;
  }
}

void pers_ScanRowStop(uint32_t arg) {
  g.second_request = 0;
  switch (g.state) {
    case GROUP_CALL_ARMED:
    case GROUP_CALL_CHECK:
    case GROUP_CALL_NETWORK_WAIT:
      Reset();
      break;
    case GROUP_CALL_REQUESTED:
      trk_CancelServiceRequest(&g.handle);
      End();
      break;
    case GROUP_CALL_ACCEPTED:
    case GROUP_CALL_GRANT_WAIT:
    case GROUP_CALL_ON_CHANNEL:
    case GROUP_CALL_FOLLOW:
    case GROUP_CALL_TALK:
    case GROUP_CALL_HANG:
      End();
      break;
    case GROUP_CALL_ENDING:
      if (arg != 0) LogState(PERS_LOG_GROUP_CALL_STOP, arg);
      break;
    case GROUP_CALL_SECOND:
      g.own_request = 0;
      break;
    default:
      break;
  }
}

void pers_ScanRowSlot(const ServiceSlot* slot, uint32_t reg) {
  const uint32_t i = slot->slot;
  if (i >= GROUP_CALL_SLOTS) {
    // The index comes from the activity layer's service request.
    log_Error(PERS_LOG_GROUP_CALL_SLOT, HAL_HERE(), i, g.state);
    return;
  }
  if (reg == 0) {
    if (g.slot_state[i] == GROUP_SLOT_REGISTERED) g.slot_state[i] = GROUP_SLOT_RELEASED;
    switch (g.state) {
      case GROUP_CALL_ON_CHANNEL:
        NotifySlot(i, 3);
        if (g.transmitted == 0) pers_GroupCallStateSet(GROUP_CALL_HANG);
        break;
      case GROUP_CALL_IDLE:
      case GROUP_CALL_ARMED:
      case GROUP_CALL_ACCEPTED:
      case GROUP_CALL_GRANT_WAIT:
      case GROUP_CALL_TALK:
      case GROUP_CALL_CHECK:
      case GROUP_CALL_HANG:
      case GROUP_CALL_ENDING:
      case GROUP_CALL_SECOND:
        NotifySlot(i, 3);
        break;
      default:
        break;
    }
    return;
  }
  if (g.slots[i].callback != nullptr && g.slots[i].callback != slot->callback) NotifySlot(i, 3);
  g.slots[i] = {slot->callback, i, slot->tag};
  if (g.slot_state[i] != GROUP_SLOT_HELD) g.slot_state[i] = GROUP_SLOT_REGISTERED;
  switch (g.state) {
    case GROUP_CALL_IDLE:
    case GROUP_CALL_ARMED:
      g.arg = slot->tag;
      g.arg_remembered = slot->tag != 0 ? 1 : 0;
      EnterCheck();
      break;
    case GROUP_CALL_GRANT_WAIT:
      if (trk_RenewFlagGet()) {
        Notify(1);
      } else {
        if (g.call.priority == GROUP_CALL_PRIORITY_EMERGENCY) g.call.emergency = 1;
        SecondRequest();
      }
      break;
    case GROUP_CALL_ON_CHANNEL:
      if (AnySlot(GROUP_SLOT_HELD)) {
        EnterOnChannel();
      } else {
        SecondRequest();
      }
      break;
    case GROUP_CALL_ACCEPTED:
      SecondRequest();
      break;
    case GROUP_CALL_TALK:
    case GROUP_CALL_ENDING:
      Notify(5);
      break;
    case GROUP_CALL_HANG:
      if (g.in_service == 0 && pers_IsTrunkedInService()) {
        EnterCheck();
      } else {
        SecondRequest();
      }
      break;
    case GROUP_CALL_NETWORK_WAIT:
      VoiceServiceRequest();
      break;
    default:
      break;
  }
}

bool pers_GroupCallIsHang() { return g.state == GROUP_CALL_HANG; }

// ---- Priority and reports ---------------------------------------------------------

uint32_t pers_GroupCallPriority(uint16_t tg, uint8_t emergency) {
  if (tg == 0) return 0;
  if (pers_TalkgroupInScan(tg)) return emergency != 0 ? GROUP_CALL_PRIORITY_EMERGENCY : pers_TalkgroupPriority(tg);
  if (pers_IsTrunkedInService()) return 0;
  return NetworkField(kFieldNetworkFollow) != 0 ? GROUP_CALL_PRIORITY_NORMAL : 0;
}

namespace {

uint32_t SourceOf(const uint8_t* info) { return sys_GetBe32(info); }

// The alias of a unit of the own system on the current channel.
void UnitAlias(uint32_t unit, char* text, uint32_t size) {
  const Suid who{unit, 0, 0};
  uint8_t length = 0;
  (void)trk_FormatSuid(&who, trk_GetCurrentChannelIndex(), size, text, &length, nullptr);
}

void Aliases(CallReport* r, const TrkTalkgroupKey& key, uint32_t source) {
  uint8_t length = 0;
  (void)trk_FindGroupAlias(&key, 0, 1, r->talkgroup_alias, sizeof r->talkgroup_alias, &length);
  UnitAlias(source, r->source_alias, sizeof r->source_alias);
}

}  // namespace

void pers_GroupCallInfoReport(const TrkTalkgroupKey& key, const uint8_t* info, uint8_t emergency) {
  CallReport r{};
  const uint32_t source = SourceOf(info);
  Aliases(&r, key, source);
  sys_FormatHexN(source & kAllUnits, 6, r.source);
  r.source_unit = source & kAllUnits;
  r.group = trk_KeyGroupGet(key);
  r.emergency = emergency;
  r.node = sys_LocalNodeId();
  r.port = sys_LocalPortId();
  call_CallReportSend(&r);
}

void pers_GroupCallAnnounce(const TrkTalkgroupKey& key, const uint8_t* info, uint8_t mark, uint8_t second,
                            uint8_t own_only) {
  CallReport r{};
  const uint16_t tg = trk_KeyGroupGet(key);
  const uint32_t source = SourceOf(info);
  if (!call_CallReportTemplate(&r)) log_Error(PERS_LOG_GROUP_CALL_TEMPLATE, HAL_HERE(), tg, source);
  Aliases(&r, key, source);
  std::snprintf(r.talkgroup, sizeof r.talkgroup, "%u", static_cast<unsigned>(tg));
  std::snprintf(r.source, sizeof r.source, "%u", static_cast<unsigned>(source));
  r.group = tg;
  r.source_unit = source;
  if (mark != 0) r.mark = 1;
  r.mark_second = (mark != 0 && second != 0) ? 1 : 0;
  if (own_only == 0) {
    pers_ObserverCallNote(trk_GroupIsAlias(tg) ? kObserverAlias : kObserverGroup, mark, source);
    r.own_unit = trk_GetActiveUnitId();
    UnitAlias(r.own_unit, r.own_alias, sizeof r.own_alias);
  }
  call_CallReportSend(&r);
}

// ---- State setting and the time-out --------------------------------------------------

void pers_GroupCallStateSet(uint32_t state) {
  const uint32_t previous = g.state;
  const uint32_t remaining = sys_TimerActive(g_timer) ? sys_TimerRemainingMs(g_timer) : 0;
  sys_TimerStopIfActive(g_timer);
  g.state = state;
  uint32_t ms = 0;
  bool at_once = false;
  switch (state) {
    case GROUP_CALL_ARMED:
    case GROUP_CALL_FOLLOW:
    case GROUP_CALL_TALK:
    case GROUP_CALL_ENDING:
    case GROUP_CALL_SECOND:
      ms = kStateMs;
      break;
    case GROUP_CALL_ACCEPTED:
      ms = remaining;
      break;
    case GROUP_CALL_ON_CHANNEL:
      cp_SeqToneHookPost(1);
      break;
    case GROUP_CALL_GRANT_WAIT:
      if (!trk_GrantWaitFlagGet()) ms = g.response_kind == kResponseKindLong ? kGrantWaitLongMs : kGrantWaitMs;
      break;
    case GROUP_CALL_CHECK:
      ms = kCheckMs;
      break;
    case GROUP_CALL_HANG:
      trk_ApplySelectedGroup(trk_GetSelectedGroupRecord());
      if (pers_NetScanHasTalkgroup()) {
        at_once = g.in_service == 0;
      } else if (pers_GetEmergencyFlag() != 0) {
        at_once = true;
      } else {
        ms = g.on_channel != 0 ? pers_NetScanHoldTimeGet() : pers_NetScanDwellTimeGet();
        at_once = ms == 0;
      }
      break;
    case GROUP_CALL_NETWORK_WAIT:
      ms = trk_GetNetworkResponseWaitMs();
      break;
    case GROUP_CALL_IDLE:
      if ((previous == GROUP_CALL_REQUESTED || previous == GROUP_CALL_FOLLOW || previous == GROUP_CALL_CHECK ||
           previous == GROUP_CALL_NETWORK_WAIT || previous == GROUP_CALL_SECOND) &&
          RequesterRegistered()) {
        const uint32_t hold = pers_NetScanHoldTimeGet();
        ms = hold > kIdleMinMs ? hold : kIdleMinMs;
      }
      break;
    default:
      break;
  }
  if (ms != 0) sys_TimerStart(g_timer, ms);
  if (at_once) TimerExpired();
}

namespace {

void OnTimeout(const uint8_t&) {
  if (g.state != GROUP_CALL_GRANT_WAIT) g.call.report_hold = 0;
  switch (g.state) {
    case GROUP_CALL_GRANT_WAIT:
      if (g.call_up == 0 && pers_SharedStateSnapshotGet()->NetFlag == 0) End();
      break;
    case GROUP_CALL_ACCEPTED:
    case GROUP_CALL_FOLLOW:
    case GROUP_CALL_TALK:
      End();
      break;
    case GROUP_CALL_REQUESTED:
      pers_GroupCallHangStart();
      break;
    case GROUP_CALL_ON_CHANNEL:
      break;
    case GROUP_CALL_CHECK:
      Notify(1);
      pers_GroupCallReevaluate();
      break;
    case GROUP_CALL_HANG:
      // Never left without a timer: every branch ends or resets.
      if (g.in_service != 0) {
        pers_NetScanRelease();
        if (!pers_TalkgroupInScan(g.call.talkgroup) && !pers_TalkgroupInScan(g.tg_in_use)) {
          End();
        } else {
          Reset();
        }
      } else {
        Reset();
      }
      break;
    case GROUP_CALL_NETWORK_WAIT:
      VoiceServiceRequest();
      break;
    case GROUP_CALL_IDLE:
    case GROUP_CALL_ARMED:
    case GROUP_CALL_ENDING:
    case GROUP_CALL_SECOND:
      Reset();
      break;
    default:
      FatalState();
  }
}

void Reset() {
  pers_GroupCallStateSet(GROUP_CALL_IDLE);
  g.last_emergency = 0;
  g.on_channel = 0;
  g.in_service = 0;
  g.response_kind = 0;
  g.second_request = 0;
  Done();
  call_FeatureReleasePost(0);
  if (!sys_TimerActive(g_timer)) {
    g.tg_in_use = 0;
    g.call = {};
    trk_CancelServiceRequest(&g.handle);
    pers_NetScanRelease();
  }
  if (RequesterRegistered()) {
    trk_CancelServiceRequest(&g.handle);
    Notify(5);
  }
}

// From states 3 and 10 the request asks for kind 1, else kind 2.
void End() {
  const uint32_t kind =
      (g.state == GROUP_CALL_REQUESTED || g.state == GROUP_CALL_NETWORK_WAIT) ? kFeatureKindFirst : kFeatureKindSecond;
  pers_GroupCallStateSet(GROUP_CALL_ENDING);
  FeatureRequest(kind);
}

void SecondRequest() {
  pers_GroupCallStateSet(GROUP_CALL_SECOND);
  g.own_request = 1;
  FeatureRequest(kFeatureKindSecond);
}

void OnFeatureResult(const uint32_t& result) {
  if (result == 3) log_Error(PERS_LOG_GROUP_CALL_RESULT, HAL_HERE(), result, g.state);
  if (g.state == GROUP_CALL_SECOND && g.own_request != 0) {
    EnterCheck();
  } else {
    Reset();
  }
}

void OnFeatureAnswer(const uint8_t& answer) {
  if (g.state == GROUP_CALL_ARMED && answer != 0) pers_GroupCallStateSet(GROUP_CALL_ACCEPTED);
}

// ---- Requests --------------------------------------------------------------------

void VoiceServiceRequest() {
  pers_GroupCallStateSet(GROUP_CALL_REQUESTED);
  if (!pers_IsTrunkedInService()) {
    const uint16_t offered = trk_OfferedGroupGet();
    g.tg_in_use = offered != 0 ? offered : pers_NetScanTalkgroupGet();
    trk_PendingGroupForget();
    pers_GroupCallClientRequest(0);
    return;
  }
  g.tg_in_use = trk_GetActiveGroupId();
  if (trk_BlockedModeGet()) {
    Notify(1);
    pers_GroupCallHangStart();
    return;
  }
  if (!RequesterRegistered()) {
    pers_GroupCallHangStart();
    return;
  }
  pers_NetScanLand(g.tg_in_use, 0);
  uint32_t handle = trk_GroupVoiceRequest(ServiceResultAdapter, g.tg_in_use);
  if (handle == 0) handle = trk_GroupVoiceRequestAlt(ServiceResultAdapter, g.tg_in_use);
  g.handle = handle;
}

// A request given up or not granted (status non-zero) ends the wait.
void OnServiceResult(const uint64_t& handle_status) {
  const auto handle = static_cast<uint32_t>(handle_status >> 32);
  const auto status = static_cast<uint32_t>(handle_status);
  if (handle != g.handle || status == 0) return;
  Notify(1);
  g.handle = 0;
  if (g.state == GROUP_CALL_REQUESTED) {
    pers_GroupCallHangStart();
  } else {
    Reset();
  }
}

void FollowRequest() {
  pers_GroupCallStateSet(GROUP_CALL_FOLLOW);
  trk_PostScanGroup(g.tg_in_use);
  trk_GroupTargetPost(g.tg_in_use);
  if (!pers_IsTrunkedInService()) {
    Continue();
    return;
  }
  pers_NetScanTalkgroupNote(g.tg_in_use);
  pers_GroupCallSelectKey(trk_GetAffiliatedSgid(), 0, 0);
  RequestInfo(GROUP_CALL_PRIORITY_NORMAL);
  ClientRequestPost(1);
}

void OnResponse(const TrkClientResponse& r) {
  if (r.result != 0) {
    Notify(1);
    Reset();
    return;
  }
  g.in_service = 1;
  g.response_kind = r.kind;
  Continue();
}

void OnClientReport(const uint8_t&) {
  g.in_service = 0;
  g.response_kind = 0;
  switch (g.state) {
    case GROUP_CALL_HANG:
      Done();
      if (!sys_TimerActive(g_timer)) Reset();
      break;
    case GROUP_CALL_ON_CHANNEL:
      OnReportEvent3();
      break;
    case GROUP_CALL_GRANT_WAIT:
      OnReportEvent1();
      break;
    default:
      break;
  }
}

// ---- State entries ------------------------------------------------------------------

void EnterOnChannel() {
  pers_GroupCallStateSet(GROUP_CALL_ON_CHANNEL);
  g.on_channel = 1;
  g.transmitted = 0;
  Status();
  g.call.talkgroup = 0;
  uint8_t own[GROUP_CALL_INFO_BYTES];
  OwnIds(own);
  pers_GroupCallAnnounce(KeyOf(g.tg_in_use), own, pers_GetEmergencyFlag(), 0, 1);
  if (trk_IsP25DigitalActive()) {
    char alias[CALL_ALIAS_CHARS + 1];
    uint8_t length = 0;
    const TrkTalkgroupKey key = KeyOf(g.tg_in_use);
    (void)trk_FindGroupAlias(&key, 0, 1, alias, sizeof alias, &length);
    if (!call_GroupAliasSuppressed(alias)) Indicate(4);
    pers_NetScanLand(g.tg_in_use, 0);
  }
  Indicate(2);
  Notify(2);
}

void EnterGrantWait() {
  pers_GroupCallStateSet(GROUP_CALL_GRANT_WAIT);
  if (pers_IsTrunkedInService()) g.in_service = 1;
  RequestInfo(g.call.priority != 0 ? g.call.priority : GROUP_CALL_PRIORITY_NORMAL);
  Status();
  if (g.call.talkgroup != 0) pers_NetScanLand(g.call.talkgroup, 1);
  Indicate(2);
  g.tg_in_use = 0;
}

// The talkgroup the radio should use while trunking has a registration
// pending.
uint16_t PendingTalkgroup() {
  uint16_t tg = trk_PendingGroupGet();
  if (tg == 0) {
    tg = pers_NetScanTalkgroupGet();
    if (trk_GroupIsAlias(tg)) tg = trk_GroupAliasImage(tg);
  }
  const uint16_t mapped = trk_GroupMapGet(tg);
  if (mapped != 0 && trk_GroupAliasImage(mapped) != 0) tg = trk_GroupAliasImage(mapped);
  return tg;
}

void ChannelCheck() {
  if (!pers_IsTrunkedInService()) {
    pers_GroupCallChannelRequest();
    return;
  }
  // A registration held goes on like one under way: a registered radio asks
  // for its channel (waiting here would let every own call time out).
  if (!trk_PendingRegistration() && !trk_HasRegistration()) {
    if (pers_NetScanTrunkedSide()) return;
    Notify(1);
    pers_GroupCallReevaluate();
    return;
  }
  const uint16_t tg = PendingTalkgroup();
  const bool record_differs =
      g.call.talkgroup != 0 && tg != g.call.talkgroup && trk_GroupMapGet(tg) != g.call.talkgroup;
  const bool use_differs = g.tg_in_use != 0 && tg != g.tg_in_use;
  if (record_differs || use_differs) pers_NetScanRelease();
  const bool remembered = g.arg_remembered != 0;
  g.arg_remembered = 0;
  if (!remembered) {
    const TrkTalkgroupKey key = {tg, trk_GetRegisteredField2(), trk_GetRegisteredField3()};
    if (pers_NetScanGroupMatch(key)) {
      Notify(1);
      pers_GroupCallReevaluate();
      return;
    }
  }
  if (tg == trk_GetAffiliationGroup()) {
    pers_GroupCallChannelRequest();
    return;
  }
  if (tg == 0) {
    pers_GroupCallReevaluate();
    return;
  }
  TrkTalkgroupKey key = trk_GetAffiliatedSgid();
  key.group = tg;
  trk_SelectGroup(&key, 0);
}

// ---- Report events -------------------------------------------------------------------

void OnReportEvent0() {
  g.call_up = 1;
  g.call.reported = 0;
  if (pers_SharedStateSnapshotGet()->CallType != 1) return;
  switch (g.state) {
    case GROUP_CALL_IDLE:
      if (pers_IsTrunkedInService()) g.second_request = 1;
      pers_GroupCallArm(0);
      break;
    case GROUP_CALL_GRANT_WAIT:
      Status();
      if (g.call.talkgroup != 0) pers_NetScanLand(g.call.talkgroup, 1);
      break;
    case GROUP_CALL_HANG:
      if (g.call.talkgroup != 0) EnterGrantWait();
      break;
    case GROUP_CALL_ARMED:
    case GROUP_CALL_ACCEPTED:
    case GROUP_CALL_ENDING:
      break;
    default:
      LogState(PERS_LOG_GROUP_CALL_REPORT_EVENT, 0);
  }
}

void SendOnTraffic() { call_SendMessage1C2A(); }

void OnReportEvent1() {
  g.call_up = 0;
  g.call.report_hold = 0;
  switch (g.state) {
    case GROUP_CALL_GRANT_WAIT:
      SendOnTraffic();
      pers_GroupCallStateSet(GROUP_CALL_HANG);
      break;
    case GROUP_CALL_ON_CHANNEL:
      if (pers_SharedStateSnapshotGet()->NetworkType == 3) LogState(PERS_LOG_GROUP_CALL_REPORT_EVENT, 1);
      break;
    case GROUP_CALL_FOLLOW:
    case GROUP_CALL_CHECK:
    case GROUP_CALL_NETWORK_WAIT:
      LogState(PERS_LOG_GROUP_CALL_REPORT_EVENT, 1);
      break;
    default:
      break;
  }
}

void OnReportEvent3() {
  switch (g.state) {
    case GROUP_CALL_ON_CHANNEL:
      if (g.transmitted != 0) {
        pers_GroupCallStateSet(GROUP_CALL_HANG);
      } else {
        End();
      }
      break;
    case GROUP_CALL_GRANT_WAIT:
    case GROUP_CALL_FOLLOW:
    case GROUP_CALL_TALK:
    case GROUP_CALL_CHECK:
      LogState(PERS_LOG_GROUP_CALL_REPORT_EVENT, 3);
      break;
    default:
      break;
  }
}

void OnReportEvent(const uint32_t& kind) {
  switch (kind) {
    case 0:
      OnReportEvent0();
      break;
    case 1:
      OnReportEvent1();
      break;
    case 2:
      if (g.state == GROUP_CALL_ON_CHANNEL) g.transmitted = 1;
      break;
    default:
      OnReportEvent3();
      break;
  }
}

// ---- Trunking events -------------------------------------------------------------------

bool ForThisUnit(const TrkEvent& e) {
  return (Word32(e, TRK_EV_TARGET) & kAllUnits) == (trk_GetActiveUnitId() & kAllUnits);
}

void OnRequestResponse(const TrkEvent& e, uint32_t id) {
  if (g.state >= GROUP_CALL_STATES) FatalState();
  if (g.state != GROUP_CALL_REQUESTED && g.state != GROUP_CALL_NETWORK_WAIT) return;
  if (id == EV_COMMAND) {
    const uint32_t target = Word32(e, TRK_EV_TARGET) & kAllUnits;
    if (target != kAllUnits && !ForThisUnit(e)) return;
    trk_CancelServiceRequest(&g.handle);
    Notify(0);
    pers_GroupCallHangStart();
    return;
  }
  if (!ForThisUnit(e) || Byte(e, OFF_FLAG) != 0) return;
  trk_CancelServiceRequest(&g.handle);
  const bool queued = id == EV_RESPONSE_QUEUED || id == EV_RESPONSE_QUEUED_MFR;
  if (queued && Byte(e, OFF_REASON) != kReasonAccepted) {
    pers_GroupCallStateSet(GROUP_CALL_NETWORK_WAIT);
    Notify(4);
    return;
  }
  Notify(0);
  pers_GroupCallHangStart();
}

// Announcement (73) and call activity (67, 0x9047: the decoders' voice-user
// words, trunking/trk_event.h).
void OnTalkgroupEvent(const TrkEvent& e, bool activity) {
  const uint16_t tg = Word16(e, activity ? uint32_t{TRK_EV_LC_GROUP} : uint32_t{OFF_GROUP});
  if (tg == 0) return;
  if (activity && Byte(e, TRK_EV_LC_ACTIVE) == 0) return;
  const bool changed = tg != g.call.talkgroup && tg != g.tg_in_use;
  if (changed) {
    g.call.reported = 0;
    g.call.report_hold = 0;
  }
  const uint8_t emergency = activity && (Byte(e, TRK_EV_LC_OPTIONS) & 0x80) != 0 ? 1 : 0;
  g.call.talkgroup = tg;
  g.call.key = KeyOf(tg);
  g.call.priority = pers_GroupCallPriority(tg, emergency);
  if (activity) g.call.grant_emergency = emergency;
  if (g.call.priority == 0) {
    g.call.talkgroup = 0;
    pers_NetScanTalkgroupNote(0);
    pers_ScanRowStop(1);
    return;
  }
  pers_NetScanTalkgroupNote(tg);
  if (!activity) {
    if (g.call.selected == 0) {
      const uint8_t algorithm = Byte(e, OFF_ALGORITHM);
      uint16_t key_ref = 0;
      if (algorithm != KMM_ALGORITHM_CLEAR) {
        uint32_t found = 0;
        const bool held =
            kmm_KeyRefFindByAlgKey(&found, algorithm, Word16(e, OFF_KEY_ID), KEY_TYPE_TRAFFIC, KEYSET_STATE_ANY);
        key_ref = held ? static_cast<uint16_t>(found) : kKeyRefNone;
      }
      pers_GroupCallSelectKey(g.call.key, 1, key_ref);
    }
  } else {
    if ((g.call.selected == 0 && g.state == GROUP_CALL_GRANT_WAIT) || changed)
      pers_GroupCallSelectKey(g.call.key, 1, kKeyRefActivity);
    std::memcpy(g.call.info, e.bytes + TRK_EV_LC_CALL_INFO, GROUP_CALL_INFO_BYTES);
    if (g.call_up != 0) {
      if (g.state == GROUP_CALL_REQUESTED) {
        trk_CancelServiceRequest(&g.handle);
        Notify(0);
        pers_GroupCallHangStart();
      }
      if (Byte(e, TRK_EV_LC_CLOSING) != 1) pers_GroupCallReportStep(emergency);
      return;
    }
  }
  if (g.state == GROUP_CALL_IDLE) {
    pers_GroupCallArm(0);
  } else if (g.state == GROUP_CALL_HANG && changed) {
    pers_GroupCallTalkRequest();
  }
}

void OnEvent(const TrkEvent& e) {
  const uint32_t id = trk_EventId(&e);
  switch (id) {
    case EV_GRANT:
    case EV_GRANT_UPDATE:
    case EV_GRANT_EXPLICIT:
    case EV_GRANT_INBOUND:
    case EV_GRANT_MFR:
    case EV_OWN_GRANT:
    case EV_OWN_GRANT_UPDATE:
      pers_GroupCallGrant(&e);
      break;
    case EV_RESPONSE_QUEUED:
    case EV_RESPONSE_DENY:
    case EV_RESPONSE_QUEUED_MFR:
    case EV_RESPONSE_MFR:
    case EV_COMMAND:
      OnRequestResponse(e, id);
      break;
    case EV_CALL_ACTIVITY:
    case EV_CALL_ACTIVITY_MFR:
      OnTalkgroupEvent(e, true);
      break;
    case EV_ANNOUNCE:
      OnTalkgroupEvent(e, false);
      break;
    case EV_CALL_INFO:
      std::memcpy(g.call.info, e.bytes + TRK_EV_LC_CALL_INFO, GROUP_CALL_INFO_BYTES);
      if (g.call_up != 0) pers_GroupCallReportStep(g.call.grant_emergency);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Named steps ------------------------------------------------------------------------

namespace {

// States 2 and 9 end the call, 4 and 5 log the code first and end; false in
// the other states.
bool EndInCallStates(uint32_t code) {
  switch (g.state) {
    case GROUP_CALL_ACCEPTED:
    case GROUP_CALL_HANG:
      End();
      return true;
    case GROUP_CALL_GRANT_WAIT:
    case GROUP_CALL_ON_CHANNEL:
      LogState(code);
      End();
      return true;
    default:
      return false;
  }
}

}  // namespace

void pers_GroupCallReevaluate() {
  if (EndInCallStates(PERS_LOG_GROUP_CALL_REEVALUATE)) return;
  switch (g.state) {
    case GROUP_CALL_IDLE:
    case GROUP_CALL_REQUESTED:
    case GROUP_CALL_ENDING:
    case GROUP_CALL_SECOND:
      break;
    default:
      Reset();
  }
}

void pers_GroupCallClientRequest(uint32_t reg) {
  switch (g.state) {
    case GROUP_CALL_IDLE:
      pers_GroupCallArm(reg);
      break;
    case GROUP_CALL_REQUESTED:
    case GROUP_CALL_NETWORK_WAIT:
      FollowRequest();
      break;
    case GROUP_CALL_GRANT_WAIT:
    case GROUP_CALL_HANG:
      pers_GroupCallTalkRequest();
      break;
    case GROUP_CALL_ON_CHANNEL:
      LogState(PERS_LOG_GROUP_CALL_FOLLOW);
      break;
    default:
      if (g.state >= GROUP_CALL_STATES) FatalState();
      break;
  }
}

void pers_GroupCallTalkRequest() {
  pers_GroupCallStateSet(GROUP_CALL_TALK);
  if (!pers_IsTrunkedInService()) {
    Continue();
    return;
  }
  bool local = false;
  if (g.call_up != 0 && trk_HasRegistration() && (g.second_request != 0 || trk_RenewFlagGet())) {
    g.second_request = 0;
    local = true;
  } else if (!trk_RequestTest()) {
    Reset();
    return;
  }
  pers_NetScanTalkgroupNote(g.call.talkgroup);
  trk_GroupTargetPost(g.call.talkgroup != 0 ? g.call.talkgroup : g.tg_in_use);
  RequestInfo(g.call.priority);
  if (local) {
    const TrkClientResponse r = {0, 3, 0};
    ResponseAdapter(&r);
  } else {
    ClientRequestPost(0);
  }
}

void pers_GroupCallGrant(const TrkEvent* event) {
  const TrkEvent& e = *event;
  const uint32_t id = trk_EventId(&e);
  uint32_t kind = id;
  if (id == EV_OWN_GRANT) kind = EV_GRANT;
  if (id == EV_OWN_GRANT_UPDATE) kind = EV_GRANT_UPDATE;
  uint32_t entries = 1 + Byte(e, OFF_MORE);
  if (entries > kGrantEntries) entries = kGrantEntries;
  GrantEntry best = EntryOf(e, 0);
  for (uint32_t i = 1; i < entries; ++i) {
    const GrantEntry x = EntryOf(e, i);
    if (x.priority > best.priority) best = x;
  }
  const GrantEntry first = EntryOf(e, 0);
  const bool own = kind == EV_GRANT && (Word32(e, OFF_SOURCE) & kAllUnits) == (trk_GetActiveUnitId() & kAllUnits);
  if (own && (g.state == GROUP_CALL_REQUESTED || g.state == GROUP_CALL_NETWORK_WAIT)) {
    trk_CancelServiceRequest(&g.handle);
    g.tg_in_use = first.tg;
    TakeGrant(first);
    pers_GroupCallClientRequest(0);
    return;
  }
  if (best.priority == 0) return;
  switch (g.state) {
    case GROUP_CALL_ARMED:
    case GROUP_CALL_ACCEPTED:
      if (best.priority > g.call.priority) TakeGrant(best);
      break;
    case GROUP_CALL_GRANT_WAIT:
      if (best.priority > g.call.priority) {
        TakeGrant(best);
        pers_GroupCallTalkRequest();
      }
      break;
    case GROUP_CALL_HANG: {
      const bool ours = best.tg == g.call.talkgroup || best.tg == g.tg_in_use;
      const bool outranks = best.priority > g.call.priority && g.call.talkgroup != 0;
      if (!ours && !outranks) break;
      if (best.tg == g.call.talkgroup && SameChannel(best) && g.in_service != 0) break;
      TakeGrant(best);
      Done();
      if (g.in_service != 0) {
        pers_GroupCallTalkRequest();
      } else {
        pers_GroupCallArm(0);
      }
      break;
    }
    case GROUP_CALL_IDLE:
    case GROUP_CALL_ENDING:
      if (trk_IsAffiliated() && !own) {
        TakeGrant(best);
        pers_GroupCallClientRequest(id == EV_GRANT_INBOUND ? 1 : 0);
      }
      break;
    default:
      break;
  }
}

void pers_GroupCallSelectKey(const TrkTalkgroupKey& key, uint8_t force, uint16_t key_ref) {
  if (force != 0 || trk_PendingGroupGet() == 0) {
    TrkTalkgroupKey mapped = key;
    const uint16_t image = trk_GroupMapGet(trk_KeyGroupGet(key));
    if (image != 0) mapped.group = image;
    const uint16_t record = pers_NetScanGroupRecordOf(mapped);
    if (record == kNoRecord) return;
    trk_TalkgroupSelect(0, record, key_ref);
  } else {
    trk_TalkgroupSelect(2, trk_KeyGroupGet(key), key_ref);
  }
  g.call.selected = 1;
}

void pers_GroupCallReportStep(uint8_t emergency) {
  const bool emergency_call = g.call.priority == GROUP_CALL_PRIORITY_EMERGENCY;
  if (g.call.reported == 0 && g.call.report_hold == 0) {
    g.call.reported = 1;
    pers_GroupCallAnnounce(g.call.key, g.call.info, emergency_call ? 1 : 0, g.last_emergency == 0 ? 1 : 0, 0);
    g.last_emergency = emergency_call ? 1 : 0;
  }
  if (g.state == GROUP_CALL_IDLE || g.state == GROUP_CALL_HANG) {
    const bool was_reported = g.call.reported != 0;
    OnReportEvent0();
    g.call.reported = 1;
    if (!was_reported) pers_GroupCallInfoReport(g.call.key, g.call.info, emergency);
  } else if (g.state == GROUP_CALL_GRANT_WAIT) {
    pers_GroupCallInfoReport(g.call.key, g.call.info, emergency);
  }
}

void pers_GroupCallHangStart() {
  switch (g.state) {
    case GROUP_CALL_REQUESTED:
    case GROUP_CALL_CHECK:
    case GROUP_CALL_NETWORK_WAIT:
      break;
    case GROUP_CALL_FOLLOW:
    case GROUP_CALL_TALK:
      LogState(PERS_LOG_GROUP_CALL_HANG);
      break;
    default:
      FatalState();
  }
  if (g.call.emergency != 0) {
    g.call.emergency = 0;
    g.call.report_hold = 0;
  }
  pers_GroupCallStateSet(GROUP_CALL_HANG);
}

void pers_GroupCallArm(uint32_t reg) {
  pers_GroupCallStateSet(GROUP_CALL_ARMED);
  if (g.call.priority == 0) g.call.priority = GROUP_CALL_PRIORITY_NORMAL;
  RequestInfo(g.call.priority);
  if (reg != 0) {
    const CallFeatureOwner owner = {FeatureAnswerAdapter, static_cast<uint8_t>(g_index)};
    call_FeatureOwnerRegister(&owner);
  }
}

void pers_GroupCallReport(uint8_t report) { OnClientReport(report); }

void pers_GroupCallChannelRequest() {
  if (EndInCallStates(PERS_LOG_GROUP_CALL_CHANNEL)) return;
  switch (g.state) {
    case GROUP_CALL_IDLE:
    case GROUP_CALL_ENDING:
    case GROUP_CALL_SECOND:
      break;
    case GROUP_CALL_CHECK:
      if (pers_IsTrunkedInService() && PendingTalkgroup() != trk_GetAffiliationGroup()) {
        ChannelCheck();
      } else {
        VoiceServiceRequest();
      }
      break;
    default:
      Reset();
  }
}

// ---- Test access ----------------------------------------------------------------------------

GroupCallState* pers_GroupCallTestState() { return &g; }

void pers_GroupCallTestReset() {
  g_timer = nullptr;  // the timer went with the previous test's kernel
  g = {};
  g_activated = false;
  g_done = g_status = g_request = nullptr;
  g_index = g_argument = 0;
}

bool pers_GroupCallTimerRunning() { return sys_TimerActive(g_timer); }
uint32_t pers_GroupCallTimerRemainingMs() { return sys_TimerActive(g_timer) ? sys_TimerRemainingMs(g_timer) : 0; }

void pers_GroupCallEventPost(const TrkEvent* event) { EventAdapter(event); }
void pers_GroupCallReportEventPost(uint32_t kind) {
  if (kind < TRK_REPORT_KINDS) (void)kReportHooks[kind](0);
}
void pers_GroupCallResponsePost(const TrkClientResponse* response) { ResponseAdapter(response); }
void pers_GroupCallClientReportPost(uint8_t report) { ClientReportAdapter(report); }
void pers_GroupCallServiceResultPost(uint32_t handle, uint32_t status) {
  const IspResult r = {handle, status};
  ServiceResultAdapter(&r);
}
void pers_GroupCallFeatureAnswerPost(uint8_t answer) { FeatureAnswerAdapter(answer); }
void pers_GroupCallFeatureResultPost(uint32_t result) { FeatureResultAdapter(result); }
void pers_GroupCallTestTimeoutPost() { TimerExpired(); }
void pers_GroupCallTestNotify(uint32_t type) { Notify(type); }
