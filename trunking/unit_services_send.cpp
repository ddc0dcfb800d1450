#include "trunking/unit_services_send.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "calls/channel_selection.h"
#include "calls/indications.h"
#include "calls/slots/record_tracker.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "messages/pers.h"
#include "core/node_id.h"
#include "core/task.h"
#include "core/time_base.h"
#include "cp/netscan/net_scan_queries.h"
#include "keymgmt/kmm_inhibit.h"
#include "pers/pers_post.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_hooks.h"
#include "trunking/cfg_network.h"
#include "trunking/identity_texts.h"
#include "trunking/registration_records.h"
#include "trunking/report_hooks.h"
#include "trunking/selected_group.h"
#include "trunking/isp_builders.h"
#include "trunking/trk_channel_context.h"
#include "trunking/regroup.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/scan_queries.h"
#include "trunking/unit_monitor.h"

namespace {

UnitServicesState g;

constexpr uint32_t kBroadcast = 0xFFFFFF;
constexpr uint32_t kGroupBase = 0xFEF000;
constexpr uint32_t kPriorityAnswer = 8;
constexpr uint32_t kPriorityUser = 20;
constexpr uint32_t kPriorityUrgent = 23;
constexpr uint32_t kMinOverallMs = 500;
constexpr uint32_t kAlarmPollMs = 100;
constexpr uint32_t kAlarmGroupWaitMs = 600;
constexpr uint32_t kAlarmChannelWaitMs = 300000;

// Network fields of the services.
constexpr uint32_t kFieldStatusSend = 0x11547;
constexpr uint32_t kFieldConfiguredKind = 0x11549;
constexpr uint32_t kFieldConfiguredUnit = 0x1154A;
constexpr uint32_t kFieldUnitCall = 0x1154B;
constexpr uint32_t kFieldAlertSend = 0x11557;
constexpr uint32_t kFieldCheckSend = 0x11559;
constexpr uint32_t kFieldMonitorSend = 0x1155C;
constexpr uint32_t kFieldInhibitClear = 0x1155D;
constexpr uint32_t kFieldUninhibitClear = 0x1155E;
constexpr uint32_t kFieldExtendedSend = 0x1155F;
constexpr uint32_t kFieldMessageSend = 0x11568;
constexpr uint32_t kFieldSecondUnit = 0x1156D;
constexpr uint32_t kFieldAdvertisedA = 0x1156E;
constexpr uint32_t kFieldAdvertisedB = 0x1156F;
constexpr uint32_t kFieldSubtypeRaw = 0x11527;
constexpr uint32_t kFieldQuerySend = 0x1C803;
constexpr uint32_t kFieldAlarmSend = 0x1C805;
constexpr uint32_t kFieldDigitalType2 = 0x1C815;
constexpr uint32_t kFieldConfiguredCode = 0x1C823;
constexpr uint32_t kFieldInhibitSet = 0x1C830;
constexpr uint32_t kFieldUninhibitSet = 0x1C831;
constexpr uint32_t kFieldAckOption = 0x1DD00;
constexpr uint32_t kMessageTable = 0x1CEFF;
constexpr uint32_t kFieldMessageCode = 0x1CE00;
constexpr uint32_t kStatusTable = 0x1D0FF;

uint16_t Net() { return trk_GetCurrentNetworkIndex(); }

uint32_t NetField(uint32_t id, uint32_t bits) { return cfg_Read(id, Net(), bits); }

void Post(uint8_t node, uint8_t port, uint32_t kind, uint32_t code, uint32_t value = 0) {
  const IndicationRecord r = {kind, code, value};
  call_PostIndicationFrom(&r, node, port, 0, 0);
}

bool OwnIdentity(uint32_t unit, uint16_t systemId, uint32_t wacn) {
  return unit == trk_GetOwnUnitId() && (systemId == 0 || systemId == trk_GetOwnSystemId()) &&
         (wacn == 0 || wacn == trk_GetOwnWacnId());
}

// The target's display text (at most 45 characters), remembered for the
// frame.
void RememberTargetText(const Suid& s) {
  uint8_t length = 0;
  char text[46] = {};
  if (!trk_FormatSuid(&s, trk_GetCurrentChannelIndex(), sizeof text, text, &length, nullptr) || length == 0) {
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(s.unitId & 0xFFFFFF));
    length = static_cast<uint8_t>(std::strlen(text));
  }
  length = std::min<uint8_t>(length, 45);
  std::memcpy(g.targetText, text, length);
  g.targetText[length] = 0;
}

/// Result mapper ///

void MapResult(uint8_t result, uint8_t node, uint8_t port) {
  switch (result) {
    case USV_RESULT_ACKNOWLEDGED:
      call_SendMessage1C1D(1, node, port);
      pers_PostUnitReply1C48(0, node, port);
      Post(node, port, 1, 8);
      break;
    case USV_RESULT_FAILED:
      call_SendMessage1C1D(0, node, port);
      pers_PostUnitReply1C48(1, node, port);
      Post(node, port, 1, 26);
      break;
    case USV_RESULT_NOT_ALLOWED:
      pers_PostUnitReply1C48(2, node, port);
      Post(node, port, 7, 0);
      break;
    case USV_RESULT_DENIED:
      Post(node, port, 7, 23);
      break;
    case USV_RESULT_DENIED_REFUSED:
      Post(node, port, 7, port == 7 ? 26 : 23);
      break;
    case USV_RESULT_SENT:
      pers_PostUnitReply1C48(0, node, port);
      Post(node, port, 1, 8);
      break;
    case USV_RESULT_QUERY_ANSWERED:
      Post(node, port, 1, 8);
      break;
    case 7:
      Post(node, port, 1, 26);
      break;
    case USV_RESULT_BUSY:
      pers_PostUnitReply1C48(4, node, port);
      break;
    case USV_RESULT_DENIED_BUSY:
      Post(node, port, 7, 28);
      break;
    default:
      break;
  }
  g.indicationClaimed = false;
}

void Mapper(uint8_t result) { MapResult(result, g.requesterNode, g.requesterPort); }

// Messages also tell the location service of an acknowledgement.
void MessageMapper(uint8_t result) { Mapper(result); }

/// Timers (expiries only post) ///

void PostStarts(SwStartCount* starts, void (*fn)(void*)) {
  const uint32_t now = sys_StartCountNow(starts);
  void* args = sys_PostCall(TASK_PERS, fn, sizeof now);
  std::memcpy(args, &now, sizeof now);
  sys_PostCommit(TASK_PERS);
}

bool Current(SwStartCount* starts, void* args) {
  uint32_t posted = 0;
  std::memcpy(&posted, args, sizeof posted);
  return sys_StartCountCurrent(starts, posted);
}

void StartOneShot(SwTimer** timer, SwStartCount* starts, SwTimerFn expired, uint32_t ms) {
  if (*timer == nullptr) *timer = sys_TimerCreateFn(expired);
  sys_StartCountBump(starts);
  sys_TimerStart(*timer, ms);
}

void DeleteTimer(SwTimer** timer, SwStartCount* starts) {
  sys_StartCountBump(starts);
  if (*timer != nullptr) sys_TimerDelete(timer);
  *timer = nullptr;
}

void MessageTimeoutPosted(void* args) {
  if (Current(&g.messageStarts, args)) trk_MessageEnd(USV_RESULT_FAILED);
}
void MessageTimeout() { PostStarts(&g.messageStarts, MessageTimeoutPosted); }

void StatusTimeoutPosted(void* args) {
  if (Current(&g.statusStarts, args)) trk_StatusEnd(USV_RESULT_FAILED);
}
void StatusTimeout() { PostStarts(&g.statusStarts, StatusTimeoutPosted); }

void CallOnce(UnitResultFn* fn, uint32_t result) {
  UnitResultFn f = *fn;
  *fn = nullptr;
  if (f != nullptr && result != USV_NO_RESULT) f(static_cast<uint8_t>(result));
}

/// Acknowledgement matching ///

// The answering unit's full identity is absent: not the extended form, and
// the additional information absent or given with an explicit address.
bool NoFullIdentity(const TrkEvent* e) {
  return trk_EvU8(e, 12) == 0 && (trk_EvU8(e, 39) == 0 || trk_EvU8(e, 42) != 0);
}

bool IdentityIs(const TrkEvent* e, const Suid& target) {
  const Suid answered = trk_UnitFullSuid({trk_EvU32(e, 56) & 0xFFFFFF, trk_EvU16(e, 60), trk_EvU32(e, 64)});
  const Suid want = trk_UnitFullSuid(target);
  return answered.unitId == want.unitId && answered.systemId == want.systemId && answered.wacnId == want.wacnId;
}

// Messages and statuses: the answer's service type is the request's opcode.
bool CountsForExchange(const TrkEvent* e, uint8_t opcode, const Suid& target) {
  if (trk_EvU8(e, 36) != opcode) return false;
  if (NoFullIdentity(e) || IdentityIs(e, target)) return true;
  const uint32_t answering = trk_EvU32(e, 48) & 0xFFFFFF;
  return answering == 0 || (trk_GetSelectedGroupId() != 0 && answering == kGroupBase + trk_GetSelectedGroupId());
}

/// Prepared service ///

void Prepare(uint32_t type, uint8_t node, uint8_t port) {
  static constexpr struct {
    uint32_t type, kind;
  } kKinds[] = {{8, 1}, {16, 10}, {7, 2}, {2, 3}, {4, 4}, {5, 5}, {9, 6}, {10, 7}, {3, 8}, {19, 9}};
  for (const auto& k : kKinds) {
    if (k.type != type) continue;
    g.prepared.kind = k.kind;
    g.prepared.indicationCode = type;
    g.prepared.node = node;
    g.prepared.port = port;
    g.prepared.fn = type == 2 ? MessageMapper : Mapper;
    return;
  }
}

void StartPrepared(uint32_t unit, uint16_t systemId, uint32_t wacn) {
  PreparedService& p = g.prepared;
  p.unitId = unit;
  p.systemId = systemId;
  p.wacnId = wacn;
  const uint32_t kind = p.kind;
  p.kind = 0;
  if (unit == 0) {
    log_Error(TRK_LOG_USV_NO_TARGET, HAL_HERE(), kind, 0);
    return;
  }
  if (OwnIdentity(unit, systemId, wacn)) return;
  if (kind == 9 || kind > 10) {
    log_Error(TRK_LOG_USV_KIND, HAL_HERE(), kind, 0);
    return;
  }
  g.requesterNode = static_cast<uint8_t>(p.node);
  g.requesterPort = static_cast<uint8_t>(p.port);
  Suid target = {unit, systemId, wacn};
  if (kind == 10) {
    trk_UnitCallStart(unit, systemId, wacn);
    return;
  }
  const char* text = kind == 3 ? p.text : nullptr;
  char status[45] = {};
  if (kind == 1) {
    trk_GetCurrentStatusText(status, sizeof status);
    text = status;
  }
  if (!trk_BeginServiceIndication(p.indicationCode, text, &target, g.requesterNode, g.requesterPort)) {
    if (p.fn != nullptr) p.fn(USV_RESULT_BUSY);
    return;
  }
  switch (kind) {
    case 1:
      trk_StatusUpdateSend(&target, trk_GetCurrentStatusCode(), false, false, 0, p.fn);
      break;
    case 2:
      trk_StatusQuerySend(unit, p.fn);
      break;
    case 3:
      trk_MessageSend(&target, p.messageCode, false, 0, p.fn);
      break;
    case 4:
      trk_RadioUnitMonitorRequest(unit, p.fn);
      break;
    case 5:
      trk_CallAlertSend(&target, p.fn);
      break;
    case 6:
      trk_InhibitSend(unit, p.fn);
      break;
    case 7:
      trk_UninhibitSend(unit, p.fn);
      break;
    case 8:
      trk_RadioCheckSend(unit, p.fn);
      break;
    default:
      break;  // kind 0: the indication frame only
  }
}

/// Configured status ///

void ConfiguredDone(uint8_t result) {
  if (g.configuredDoneFn != nullptr) g.configuredDoneFn(result == 0 || result == 5 || result == 6 ? 1 : 0);
}

}  // namespace

bool trk_ConfiguredStatusTarget(Suid* target) {
  const uint32_t kind = NetField(kFieldConfiguredKind, 32);
  *target = {0, 0, 0};
  if (kind == 1) {
    target->unitId = NetField(kFieldConfiguredUnit, 32);
  } else if (kind == 0 && trk_GetSelectedGroupId() != 0) {
    target->unitId = kGroupBase + trk_GetSelectedGroupId();
  } else {
    return false;
  }
  return true;
}

namespace {

void SendConfiguredStatus() {
  auto started = [](uint32_t v) {
    if (g.configuredStartedFn != nullptr) g.configuredStartedFn(v);
  };
  if (!trk_IsUnitServiceFieldEnabled(kFieldStatusSend)) {
    started(0);
    return;
  }
  Suid target = {0, 0, 0};
  if (!trk_ConfiguredStatusTarget(&target)) {
    started(0);
    return;
  }
  started(1);
  trk_StatusUpdateSend(&target, static_cast<uint16_t>(NetField(kFieldConfiguredCode, 8)), true, false, 0,
                       ConfiguredDone);
}

/// Emergency alarm ///

void AlarmProceed();

void AlarmHuntNotice(const HuntNotice* n) {
  // CP task: hand the notice to the PERS task.
  const uint32_t usable = n != nullptr && n->in_service != 0 && n->state == TRK_HUNT_ON_CONTROL ? 1 : 0;
  void* args = sys_PostCall(
      TASK_PERS,
      [](void* a) {
        uint32_t ok = 0;
        std::memcpy(&ok, a, sizeof ok);
        if (!g.alarmListening) return;
        g.alarmListening = false;
        const TrkHuntListenerRequest req = {0, AlarmHuntNotice};
        trk_RemoveHuntListener(&req);
        DeleteTimer(&g.alarmWait, &g.alarmWaitStarts);
        if (ok != 0) {
          AlarmProceed();
        } else {
          trk_AlarmEnd(USV_RESULT_NOT_ALLOWED);
        }
      },
      sizeof usable);
  std::memcpy(args, &usable, sizeof usable);
  sys_PostCommit(TASK_PERS);
}

void AlarmWaitPosted(void* args) {
  if (!Current(&g.alarmWaitStarts, args) || !g.alarmListening) return;
  g.alarmListening = false;
  const TrkHuntListenerRequest req = {0, AlarmHuntNotice};
  trk_RemoveHuntListener(&req);
  trk_AlarmEnd(USV_RESULT_NOT_ALLOWED);
}
void AlarmWaitExpired() { PostStarts(&g.alarmWaitStarts, AlarmWaitPosted); }

void AlarmWaitForChannel() {
  const bool groupActive = trk_GetActiveGroupId() != 0;
  if (!trk_IsUnitServiceAllowed(6) || !groupActive) {
    trk_AlarmEnd(pers_IsTrunkedInService() && !groupActive ? USV_RESULT_FAILED : USV_RESULT_NOT_ALLOWED);
    return;
  }
  if (!pers_IsTrunkedScope()) {
    AlarmProceed();
    return;
  }
  g.alarmListening = true;
  StartOneShot(&g.alarmWait, &g.alarmWaitStarts, AlarmWaitExpired, kAlarmChannelWaitMs);
  const TrkHuntListenerRequest req = {1, AlarmHuntNotice};
  trk_AddHuntListener(&req);
}

void AlarmPollPosted(void* args) {
  if (!Current(&g.alarmPollStarts, args) || !g.alarmActive) return;
  if (trk_GetActiveGroupId() == 0 && sys_NowMs() - g.alarmStartMs < kAlarmGroupWaitMs) {
    StartOneShot(&g.alarmPoll, &g.alarmPollStarts, [] { PostStarts(&g.alarmPollStarts, AlarmPollPosted); },
                 kAlarmPollMs);
    return;
  }
  DeleteTimer(&g.alarmPoll, &g.alarmPollStarts);
  AlarmWaitForChannel();
}

void AlarmProceed() {
  g.alarmAwaited = 39;
  g.alarmRequest =
      trk_IspEmergencyAlarm({static_cast<uint8_t>(g.alarmAwaitGroup ? 1 : 0), kPriorityUrgent, trk_AlarmDone});
}

/// Inbound text of 0x1C49 ///

uint16_t MsgSize(const TaskMessage* m) { return m->size; }
const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

bool LongEnough(const TaskMessage* m, uint32_t need) {
  if (MsgSize(m) >= need) return true;
  log_Error(TRK_LOG_USV_SHORT, HAL_HERE(), m->id, MsgSize(m));
  return false;
}

}  // namespace

UnitServicesState& trk_UnitServicesState() { return g; }

namespace {
uint32_t g_signal_strength;
}  // namespace

void trk_UnitSignalStrengthSet(uint32_t value) { g_signal_strength = value; }
uint32_t trk_UnitSignalStrengthGet() { return g_signal_strength; }

void trk_UnitServicesPowerUp() {
  g = {};
  g_signal_strength = 0;
}
void trk_UnitServicesTestReset() { trk_UnitServicesPowerUp(); }

void trk_UnitServicesTestRestart() {
  trk_UnitDropAnswers(g.alertHandle, &g.alertSubscribed);
  trk_UnitDropAnswers(g.messageHandle, &g.messageSubscribed);
  trk_UnitDropAnswers(g.statusHandle, &g.statusSubscribed);
  const UnitServicesState old = g;
  g = {};
  g.alertHandle = old.alertHandle;
  g.messageHandle = old.messageHandle;
  g.statusHandle = old.statusHandle;
  g.inhibitHandle = old.inhibitHandle;
  g.checkHandle = old.checkHandle;
  g.emergencyHandle = old.emergencyHandle;
}

/// Shared helpers ///

uint32_t trk_EvU32(const TrkEvent* e, uint32_t at) { return sys_GetBe32(e->bytes + at); }
uint16_t trk_EvU16(const TrkEvent* e, uint32_t at) {
  return static_cast<uint16_t>(e->bytes[at] << 8 | e->bytes[at + 1]);
}
uint8_t trk_EvU8(const TrkEvent* e, uint32_t at) { return e->bytes[at]; }

bool trk_IsSelectedGroupAddress(uint32_t address) {
  return static_cast<uint16_t>(address + 0x1000) == trk_GetSelectedGroupId();
}

bool trk_UnitAckOption() {
  if (pers_IsTrunkedScope()) return false;
  if (g.ackOption < 0) {
    cfg_CheckOpen(kFieldAckOption);
    const bool has = db_GetRecordCount(nullptr, kFieldAckOption | 0xFF) > 0;
    g.ackOption = has && cfg_Read(kFieldAckOption, 0, 8) != 0 ? 1 : 0;
  }
  return g.ackOption == 1;
}

Suid trk_UnitFullSuid(Suid s) {
  if (s.systemId == 0) s.systemId = trk_GetOwnSystemId();
  if (s.wacnId == 0) s.wacnId = trk_GetOwnWacnId();
  return s;
}

uint64_t trk_UnitSuidKey(const Suid& s) {
  return static_cast<uint64_t>(s.wacnId & 0xFFFFF) << 36 | static_cast<uint64_t>(s.systemId & 0xFFF) << 24 |
         (s.unitId & 0xFFFFFF);
}

void trk_UnitPostEvent(void (*run)(void* args), const TrkEvent* e) {
  void* args = sys_PostCall(TASK_PERS, run, TRK_EVENT_BYTES);
  std::memcpy(args, e->bytes, TRK_EVENT_BYTES);
  sys_PostCommit(TASK_PERS);
}

void trk_UnitDropAnswers(uint16_t handle, bool* subscribed) {
  if (!*subscribed) return;
  trk_EventUnsubscribe(32, handle);
  trk_EventUnsubscribe(39, handle);
  *subscribed = false;
}

void trk_UnitTakeAnswers(uint16_t handle, bool* subscribed, void (*ack)(const TrkEvent*),
                         void (*deny)(const TrkEvent*)) {
  if (*subscribed || handle == 0) return;
  trk_EventSubscribeFiltered(ack, 32, handle, [](uint32_t) { return true; });
  trk_EventSubscribeFiltered(deny, 39, handle, [](uint32_t) { return true; });
  *subscribed = true;
}

uint8_t trk_DenyReasonToResult(uint8_t reason) {
  if (reason == 0x25 || reason == 0x27) return USV_RESULT_DENIED_BUSY;
  if (reason == 0x2F || reason == 0x50) return USV_RESULT_DENIED_REFUSED;
  return USV_RESULT_DENIED;
}

/// Permissions ///

bool trk_IsUnitServiceFieldEnabled(uint32_t fieldId) {
  cfg_CheckOpen(fieldId);
  const uint16_t network = Net();
  if (cfg_Read(fieldId, network, 16) == 0) return false;
  const uint16_t type = cfg_GetNetworkType(network);
  switch (type) {
    case 0:
    case 3:
    case 6:
      return true;
    case 1:
      return false;
    case 2:
      return cfg_Read(kFieldDigitalType2, network, 16) == 1;
    default:
      log_Error(TRK_LOG_USV_NETWORK_TYPE, HAL_HERE(), type, fieldId);
      return false;
  }
}

bool trk_IsUnitServiceAllowed(uint32_t type) {
  if (type == 16) return trk_IsUnitServiceFieldEnabled(kFieldUnitCall);
  if (type == 19) return !pers_IsTrunkedScope() || trk_GetDataTunnelFlag();
  if (call_IsChannelHeld() && trk_GetCurrentNetworkType() != TRK_NETWORK_P25_TRUNKED) return false;
  if (pers_IsTrunkedScope() && !pers_IsTrunkedInService()) return false;
  static constexpr struct {
    uint32_t type, field;
  } kFields[] = {{2, kFieldMessageSend},  {3, kFieldCheckSend},    {4, kFieldMonitorSend},
                 {5, kFieldAlertSend},    {6, kFieldAlarmSend},    {7, kFieldQuerySend},
                 {8, kFieldStatusSend},   {9, kFieldExtendedSend}, {10, kFieldExtendedSend},
                 {12, kFieldStatusSend}};
  for (const auto& f : kFields)
    if (f.type == type) return trk_IsUnitServiceFieldEnabled(f.field);
  return false;
}

uint32_t trk_GetUnitServiceMask() {
  uint32_t mask = 0;
  const uint16_t network = Net();
  const uint16_t type = cfg_GetNetworkType(network);
  const bool trunked = pers_IsTrunkedScope();
  if (!(call_IsChannelHeld() && type != TRK_NETWORK_P25_TRUNKED)) {
    static constexpr struct {
      uint32_t bit, field;
    } kFirst[] = {{0x80, kFieldMessageSend}, {0x400000, kFieldAdvertisedA}, {0x800000, kFieldAdvertisedB},
                  {0x40, kFieldStatusSend},  {0x20, kFieldAlertSend}};
    for (const auto& b : kFirst)
      if (trk_IsUnitServiceFieldEnabled(b.field)) mask |= b.bit;
    if (trk_UnitAckOption()) {
      static constexpr struct {
        uint32_t bit, field;
      } kAcked[] = {{0x10, kFieldQuerySend}, {0x08, kFieldCheckSend}, {0x04, kFieldMonitorSend},
                    {0x02, kFieldExtendedSend}};
      for (const auto& b : kAcked)
        if (trk_IsUnitServiceFieldEnabled(b.field)) mask |= b.bit;
    }
  }
  if (!trunked || trk_GetDataTunnelFlag()) mask |= 0x1000;
  switch (type) {
    case 0:
    case 3:
      mask |= cfg_Read(kFieldSubtypeRaw, network, 16) == 3 ? 0x80300 : 0x300;
      break;
    case 2:
      mask |= cfg_Read(kFieldDigitalType2, network, 16) == 1 ? 0x300 : 0x200;
      break;
    case 6:
      if (trk_GetSwitchableMode() != 2) mask &= ~0xC0u;
      mask |= 0x300;
      break;
    default:
      break;
  }
  if (trunked && trk_GetServiceMaskFlag()) mask |= 0x400;
  return mask;
}

void trk_LoadInhibitPermissions(uint16_t network) {
  const uint32_t fields[4] = {kFieldInhibitClear, kFieldUninhibitClear, kFieldInhibitSet, kFieldUninhibitSet};
  for (uint32_t i = 0; i < 4; ++i) {
    cfg_CheckOpen(fields[i]);
    g.permissions[i] = static_cast<uint8_t>(cfg_Read(fields[i], network, 8) != 0 ? 1 : 0);
  }
  g.ackOption = -1;
  // Key management keeps its own flags of 0x1C830 / 0x1C831 for its accept test.
  kmm_ExtFunctionLoadPermissions();
}

/// Indication frame ///

bool trk_BeginServiceIndication(uint32_t type, const char* text, const Suid* target, uint8_t node, uint8_t port) {
  if (type != 14 && type != 18 && g.indicationClaimed && g.indicationNode != node && g.indicationPort != port)
    return false;
  uint8_t slot = 0;
  if (!call_IsIndicationOwner(1, &slot) && !call_ClaimIndication(1, &slot)) return false;
  CallMessageFrame f = {};
  uint8_t* b = f.bytes;
  const uint32_t unit = target != nullptr ? target->unitId : 0;
  sys_PutBe16(b + 0, trk_GetRegisteredField0());
  sys_PutBe32(b + 16, 8);
  sys_PutBe32(b + 20, type);
  sys_PutBe16(b + 28, unit > 0xFEEFFF ? 0x20 : 0);
  b[36] = slot;
  const uint32_t own = trk_GetActiveUnitId();
  sys_PutBe32(b + 108, own);
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(own));
  b[112] = static_cast<uint8_t>(std::min(n, 15));
  std::memcpy(b + 113, digits, b[112]);
  if (target != nullptr) RememberTargetText(*target);
  const size_t tl = std::min<size_t>(std::strlen(g.targetText), 45);
  b[244] = static_cast<uint8_t>(tl);
  std::memcpy(b + 245, g.targetText, tl);
  sys_PutBe32(b + 292, unit);
  if (text != nullptr) {
    const size_t xl = strnlen(text, 45);
    b[428] = static_cast<uint8_t>(xl);
    std::memcpy(b + 429, text, xl);
  }
  sys_PutBe16(b + 604, slot);
  sys_PutBe32(b + 616, 4);
  call_SendCallFrameFrom(&f, node, port);
  g.indicationClaimed = true;
  g.indicationNode = node;
  g.indicationPort = port;
  Post(node, port, 3, 0);
  return true;
}

/// Dispatch ///

void trk_SubmitUnitService(uint32_t target, uint32_t type, uint32_t auxA, uint32_t auxB, uint32_t auxC,
                           uint16_t code, uint32_t timeoutMs, uint8_t node, uint8_t port) {
  g.requesterNode = node;
  g.requesterPort = port;
  const Suid suid = {target, 0, 0};
  bool claimed = false;
  if (target != 0) RememberTargetText(suid);
  if (type == 16) {
    if (!trk_IsUnitServiceAllowed(16) || target == trk_GetOwnUnitId()) {
      pers_PostUnitReply1C48(2, node, port);
      return;
    }
    Prepare(16, node, port);
    g.unitCallArmed = true;
    claimed = true;
  } else if (target != 0) {
    // A message or status sent with its code claims the indication as every
    // other service does: the requester's call/message frame of that type is
    // what tells it the request is on its way (its result then ends it).
    if (!trk_BeginServiceIndication(type, nullptr, &suid, node, port)) {
      pers_PostUnitReply1C48(4, node, port);
      return;
    }
    claimed = true;
  }
  // A request to the radio itself or to every unit is refused before any
  // packet is queued.
  if (claimed && target == trk_GetActiveUnitId()) {
    pers_PostUnitReply1C48(3, node, port);
    trk_CancelAllUnitServices(false);
    return;
  }
  if (claimed && target == kBroadcast) {
    pers_PostUnitReply1C48(2, node, port);
    trk_CancelAllUnitServices(false);
    return;
  }
  switch (type) {
    case 16:
      if (target != 0) StartPrepared(target, 0, 0);
      break;
    case 2:
    case 8:
      if (target != 0 && code != 0) {
        Suid t = suid;
        if (type == 2)
          trk_MessageSend(&t, code, port == 7, timeoutMs, MessageMapper);
        else
          trk_StatusUpdateSend(&t, code, false, port == 7, timeoutMs, Mapper);
        break;
      }
      [[fallthrough]];
    case 3:
    case 4:
    case 5:
    case 7:
    case 9:
    case 10:
    case 19:
      Prepare(type, node, port);
      if (type == 19) {
        g.prepared.auxA = auxA;
        g.prepared.auxB = auxB;
      }
      if (target != 0) StartPrepared(target, 0, 0);
      break;
    case 1:
      if (target != 0) StartPrepared(target, 0, 0);
      break;
    case 6:
      trk_RequestServiceType6(false, true, Mapper);
      break;
    case 12:
      SendConfiguredStatus();
      break;
    case 13:
      trk_StartUnitQuery(Mapper);
      break;
    case 14:
    case 18:
      trk_CancelAllUnitServices(type == 18);
      break;
    case 22:
      log_Error(TRK_LOG_USV_DATA_PATH, HAL_HERE(), auxA, auxC);
      break;
    case 11:
    case 15:
    case 17:
    case 20:
    case 21:
      break;
    default:
      log_Error(TRK_LOG_USV_TYPE, HAL_HERE(), type, 0);
      break;
  }
}

void trk_SendPreparedService(uint32_t unit, uint16_t systemId, uint32_t wacn) {
  if (g.prepared.kind == 0) {
    const IndicationRecord r = {7, 0, 0};
    call_PostIndication(&r, 0, 0);
    return;
  }
  if (unit == 0 || OwnIdentity(unit, systemId, wacn)) return;
  StartPrepared(unit, systemId, wacn);
}

void trk_HandleServiceCommand(const TaskMessage* m) {
  if (!LongEnough(m, 30)) return;
  const uint8_t* b = Bytes(m);
  const uint8_t node = b[8], port = b[9];
  const uint32_t type = sys_GetBe32(b + 12);
  uint32_t target = sys_GetBe32(b + 20);
  const bool group = b[24] != 0;
  const uint16_t code = static_cast<uint16_t>(b[26] << 8 | b[27]);
  const uint16_t timeout = static_cast<uint16_t>(b[28] << 8 | b[29]);
  if (group) {
    if (target == 0 && port == 7) target = trk_GetActiveGroupId();
    if (target < 1 || target > 0xFFFF) {
      pers_PostUnitReply1C48(2, node, port);
      return;
    }
    target += kGroupBase;
  }
  trk_SubmitUnitService(target, type, 0, 0, 0, code, timeout, node, port);
}

void trk_HandleUiServiceRequest(const TaskMessage* m) {
  if (!LongEnough(m, UNIT_SERVICE_NEEDS)) return;
  const uint8_t* b = Bytes(m);
  const uint8_t node = b[8], port = b[9];
  const uint32_t auxC = sys_GetBe32(b + UNIT_SERVICE_AT_AUX_C);
  const uint32_t type = sys_GetBe32(b + UNIT_SERVICE_AT_TYPE);
  const uint32_t auxA = sys_GetBe32(b + UNIT_SERVICE_AT_AUX_A);
  uint32_t target = sys_GetBe32(b + UNIT_SERVICE_AT_TARGET);
  const uint16_t channel = sys_GetBe16(b + UNIT_SERVICE_AT_CHANNEL);
  const uint16_t auxB = sys_GetBe16(b + UNIT_SERVICE_AT_AUX_B);
  // The typed text: only the bytes the message holds, at most 8 characters.
  char text[UNIT_SERVICE_TEXT_MAX + 1] = {};
  const uint32_t room = std::min<uint32_t>(MsgSize(m) - UNIT_SERVICE_AT_TEXT, UNIT_SERVICE_TEXT_MAX);
  for (uint32_t i = 0; i < room && b[UNIT_SERVICE_AT_TEXT + i] != 0; ++i)
    text[i] = static_cast<char>(b[UNIT_SERVICE_AT_TEXT + i]);
  if (cfg_ChannelPrefixHook(channel) != 0 && text[0] != 0) {
    uint32_t parsed = 0;
    const uint32_t rc = cfg_ParseUnitIdText(channel, text, &parsed, 0);
    if (rc != 0) {
      pers_PostUnitReply1C48(rc == 2 ? 13 : 0, node, port);
      return;
    }
    target = parsed;
  }
  trk_SubmitUnitService(target, type, auxA, auxB, auxC, 0, 0, node, port);
}

void trk_HandlePreparedSendRequest(const TaskMessage* m) {
  if (!LongEnough(m, UNIT_IDENTITY_NEEDS)) return;
  const uint8_t* b = Bytes(m);
  const UnitIdentityMessage u = msg_UnitIdentityGet(m);
  if (u.type != 0) trk_SubmitUnitService(0, u.type, 0, 0, 0, 0, 0, b[8], b[9]);
  trk_SendPreparedService(u.unit, u.system, u.wacn);
}

void trk_SendPreparedToConfigured(const TaskMessage* m) {
  if (!LongEnough(m, UNIT_SEND_AT_MODE + 4) || g.prepared.kind == 0) return;
  const uint8_t* b = Bytes(m);
  const uint32_t flag = sys_GetBe32(b + UNIT_SEND_AT_FLAG);
  const uint32_t mode = sys_GetBe32(b + UNIT_SEND_AT_MODE);
  if (mode == 1) {
    if (trk_GetSelectedGroupId() == 0) {
      pers_PostUnitReply1C48(2, 4, 2);
      return;
    }
    trk_SendPreparedService(kGroupBase + trk_GetSelectedGroupId(), 0, 0);
  } else if (mode == 2) {
    const uint32_t unit = NetField(flag != 0 ? kFieldSecondUnit : kFieldConfiguredUnit, 32);
    if (unit == trk_GetActiveUnitId()) {
      pers_PostUnitReply1C48(3, 4, 2);
      return;
    }
    trk_RecordCaller(0, trk_UnitSuidKey(trk_UnitFullSuid({unit, 0, 0})), trk_GetCurrentChannelIndex());
    trk_SendPreparedService(unit, 0, 0);
  }
}

void trk_HandleUnitCallStart(const TaskMessage* m) {
  if (!LongEnough(m, UNIT_IDENTITY_NEEDS)) return;
  const UnitIdentityMessage u = msg_UnitIdentityGet(m);
  trk_UnitCallStart(u.unit, u.system, u.wacn);
}

bool trk_UnitCallStart(uint32_t unit, uint16_t systemId, uint32_t wacn) {
  RememberTargetText({unit, systemId, wacn});
  if (unit == trk_GetOwnUnitId()) {
    pers_PostUnitReply1C48(3, 4, 2);
    return false;
  }
  if (g.unitCallArmed) {
    g.unitCallArmed = false;
    trk_SendUnitCall(unit, systemId, wacn, 0);
  }
  return true;
}

/// Status and message selection ///

void trk_HandleSelectStatus(const TaskMessage* m) {
  if (!LongEnough(m, 14)) return;
  trk_SelectStatus(static_cast<uint16_t>(Bytes(m)[12] << 8 | Bytes(m)[13]));
}

void trk_SelectStatus(uint16_t record) {
  cfg_CheckOpen(kStatusTable);
  if (record >= db_GetRecordCount(nullptr, kStatusTable)) {
    log_Error(TRK_LOG_USV_RECORD, HAL_HERE(), 0x2806, record);
    return;
  }
  const uint16_t code = call_TrackedRecordSelect(record);
  if (g.statusChangeFn != nullptr) g.statusChangeFn(code);
}

void trk_HandleSelectMessage(const TaskMessage* m) {
  if (!LongEnough(m, 14)) return;
  trk_SelectMessage(static_cast<uint16_t>(Bytes(m)[12] << 8 | Bytes(m)[13]));
}

void trk_SelectMessage(uint16_t record) {
  cfg_CheckOpen(kMessageTable);
  if (record >= db_GetRecordCount(nullptr, kMessageTable)) {
    log_Error(TRK_LOG_USV_RECORD, HAL_HERE(), 0x2807, record);
    return;
  }
  if (g.prepared.kind != 3) return;
  g.prepared.messageCode = static_cast<uint16_t>(cfg_Read(kFieldMessageCode, record, 16));
  // The text behind the record's text index comes from the screens' list
  // providers, not offered yet: empty.
  std::memset(g.prepared.text, 0, sizeof g.prepared.text);
}

uint16_t trk_GetCurrentStatusCode() { return call_TrackedRecordState().value; }

// The status texts belong to the screens' list providers, which this radio
// does not offer yet: the text is empty.
uint32_t trk_GetCurrentStatusText(char* text, uint32_t size) {
  if (size != 0) text[0] = 0;
  return 0;
}

void trk_SetConfiguredStatusCallbacks(void (*startedFn)(uint32_t), void (*doneFn)(uint32_t)) {
  struct Args {
    void (*started)(uint32_t);
    void (*done)(uint32_t);
  };
  const Args a = {startedFn, doneFn};
  void* args = sys_PostCall(
      TASK_PERS,
      [](void* p) {
        Args x;
        std::memcpy(&x, p, sizeof x);
        g.configuredStartedFn = x.started;
        g.configuredDoneFn = x.done;
      },
      sizeof a);
  std::memcpy(args, &a, sizeof a);
  sys_PostCommit(TASK_PERS);
}

void trk_SetStatusChangeCallback(void (*fn)(uint16_t)) { g.statusChangeFn = fn; }

/// Start operations ///

void trk_CallAlertSend(const Suid* target, UnitResultFn fn) {
  if (!trk_IsUnitServiceAllowed(5)) {
    if (fn != nullptr) fn(USV_RESULT_NOT_ALLOWED);
    return;
  }
  g.alertTarget = trk_UnitFullSuid(*target);
  g.alertFn = fn;
  trk_UnitTakeAnswers(g.alertHandle, &g.alertSubscribed, trk_UnitDefer<trk_CallAlertAck>,
                      trk_UnitDefer<trk_CallAlertDeny>);
  g.alertRequest = trk_IspCallAlert(g.alertTarget, {1, kPriorityUser, trk_CallAlertDone});
}

void trk_MessageSend(const Suid* target, uint16_t code, bool priorityFlag, uint32_t timeoutMs, UnitResultFn fn) {
  if (!trk_IsUnitServiceAllowed(2)) {
    if (fn != nullptr) fn(USV_RESULT_NOT_ALLOWED);
    return;
  }
  g.messageTarget = trk_UnitFullSuid(*target);
  g.messageFn = fn;
  trk_UnitTakeAnswers(g.messageHandle, &g.messageSubscribed, trk_UnitDefer<trk_MessageAck>,
                      trk_UnitDefer<trk_MessageDeny>);
  g.messageRequest = trk_IspMessageUpdate(g.messageTarget, code,
                                          {1, priorityFlag ? kPriorityAnswer : kPriorityUser, trk_MessageDone});
  if (timeoutMs != 0)
    StartOneShot(&g.messageTimer, &g.messageStarts, MessageTimeout, std::max(timeoutMs, kMinOverallMs));
}

void trk_StatusUpdateSend(const Suid* target, uint16_t code, bool configured, bool priorityFlag,
                          uint32_t timeoutMs, UnitResultFn fn) {
  if (g.statusPending != USV_STATUS_NONE) {
    if (fn != nullptr) fn(USV_RESULT_BUSY);
    return;
  }
  if (code < 1 || code > 239 || !trk_IsUnitServiceAllowed(8)) {
    if (fn != nullptr) fn(USV_RESULT_NOT_ALLOWED);
    return;
  }
  const uint32_t priority = configured ? kPriorityUrgent : priorityFlag ? kPriorityAnswer : kPriorityUser;
  g.statusTarget = trk_UnitFullSuid(*target);
  g.statusFn = fn;
  trk_UnitTakeAnswers(g.statusHandle, &g.statusSubscribed, trk_UnitDefer<trk_StatusAck>,
                      trk_UnitDefer<trk_StatusDeny>);
  g.statusPending = USV_STATUS_UPDATE_SENT;
  g.statusRequest =
      trk_IspStatusUpdate(g.statusTarget, static_cast<uint16_t>(code << 8), {1, priority, trk_StatusDone});
  if (timeoutMs != 0)
    StartOneShot(&g.statusTimer, &g.statusStarts, StatusTimeout, std::max(timeoutMs, kMinOverallMs));
}

void trk_StatusQuerySend(uint32_t unit, UnitResultFn fn) {
  if (!trk_IsUnitServiceAllowed(7)) {
    if (fn != nullptr) fn(USV_RESULT_NOT_ALLOWED);
    return;
  }
  g.statusTarget = trk_UnitFullSuid({unit, 0, 0});
  g.statusFn = fn;
  g.statusPending = USV_STATUS_QUERY_SENT;
  g.statusRequest = trk_IspStatusQuery(unit, {1, kPriorityUser, trk_StatusDone});
}

void trk_RadioCheckSend(uint32_t unit, UnitResultFn fn) {
  if (!trk_IsUnitServiceAllowed(3)) {
    if (fn != nullptr) fn(USV_RESULT_NOT_ALLOWED);
    return;
  }
  g.checkFn = fn;
  g.checkUnit = unit;
  g.checkState = USV_CHECK_OWN_SENT;
  g.checkRequest = trk_IspExtendedFunction(unit, 0x0000, {1, kPriorityUser, trk_RadioCheckDone});
}

namespace {
void ExtendedSend(uint32_t type, uint16_t function, uint32_t unit, UnitResultFn fn) {
  if (!trk_IsUnitServiceAllowed(type)) {
    if (fn != nullptr) fn(USV_RESULT_NOT_ALLOWED);
    return;
  }
  g.extendedFn = fn;
  g.extendedOwnFunction = function;
  g.extendedRequest = trk_IspExtendedFunction(unit, function, {1, kPriorityUser, trk_ExtendedDone});
}
}  // namespace

void trk_InhibitSend(uint32_t unit, UnitResultFn fn) { ExtendedSend(9, 0x7F, unit, fn); }
void trk_UninhibitSend(uint32_t unit, UnitResultFn fn) { ExtendedSend(10, 0x7E, unit, fn); }

bool trk_ExtendedFunctionRequest(uint32_t unit, uint32_t function) {
  if (unit > 0xFFFFFF || function > 0xFF || !trk_IsUnitServiceAllowed(9)) return false;
  ExtendedSend(9, static_cast<uint16_t>(function), unit, nullptr);
  return true;
}

void trk_RequestServiceType6(bool awaitGroup, bool sendLocation, UnitResultFn fn) {
  if (!trk_IsUnitServiceAllowed(6)) {
    if (fn != nullptr) fn(USV_RESULT_NOT_ALLOWED);
    return;
  }
  trk_AlarmEnd(USV_NO_RESULT);
  g.alarmActive = true;
  g.alarmFn = fn;
  g.alarmAwaitGroup = awaitGroup;
  g.alarmSendLocation = sendLocation;
  g.alarmStartMs = sys_NowMs();
  if (awaitGroup && pers_IsTrunkedScope() && trk_GetActiveGroupId() == 0) {
    StartOneShot(&g.alarmPoll, &g.alarmPollStarts, [] { PostStarts(&g.alarmPollStarts, AlarmPollPosted); },
                 kAlarmPollMs);
    return;
  }
  AlarmWaitForChannel();
}

void trk_CancelServiceType6() { trk_AlarmEnd(USV_NO_RESULT); }

/// End operations ///

void trk_CallAlertEnd(uint32_t result) {
  trk_CancelServiceRequest(&g.alertRequest);
  trk_UnitDropAnswers(g.alertHandle, &g.alertSubscribed);
  CallOnce(&g.alertFn, result);
}

void trk_MessageEnd(uint32_t result) {
  trk_CancelServiceRequest(&g.messageRequest);
  trk_UnitDropAnswers(g.messageHandle, &g.messageSubscribed);
  DeleteTimer(&g.messageTimer, &g.messageStarts);
  CallOnce(&g.messageFn, result);
}

void trk_StatusEnd(uint32_t result) {
  trk_CancelServiceRequest(&g.statusRequest);
  trk_UnitDropAnswers(g.statusHandle, &g.statusSubscribed);
  DeleteTimer(&g.statusTimer, &g.statusStarts);
  g.statusPending = USV_STATUS_NONE;
  CallOnce(&g.statusFn, result);
}

void trk_RadioCheckEnd(uint32_t result) {
  trk_CancelServiceRequest(&g.checkRequest);
  g.checkState = USV_CHECK_IDLE;
  CallOnce(&g.checkFn, result);
}

void trk_ExtendedEnd(uint32_t result) {
  trk_CancelServiceRequest(&g.extendedRequest);
  g.extendedOwnFunction = 0;
  CallOnce(&g.extendedFn, result);
}

void trk_AlarmEnd(uint32_t result) {
  trk_CancelServiceRequest(&g.alarmRequest);
  DeleteTimer(&g.alarmPoll, &g.alarmPollStarts);
  DeleteTimer(&g.alarmWait, &g.alarmWaitStarts);
  if (g.alarmListening) {
    g.alarmListening = false;
    const TrkHuntListenerRequest req = {0, AlarmHuntNotice};
    trk_RemoveHuntListener(&req);
  }
  g.alarmActive = false;
  g.alarmAwaited = 0;
  CallOnce(&g.alarmFn, result);
}

void trk_CancelAllUnitServices(bool flag) {
  trk_AlarmEnd(USV_NO_RESULT);
  trk_StatusEnd(USV_NO_RESULT);
  trk_MessageEnd(USV_NO_RESULT);
  trk_ExtendedEnd(USV_NO_RESULT);
  trk_CallAlertEnd(USV_NO_RESULT);
  trk_RadioCheckEnd(USV_NO_RESULT);
  trk_RadioUnitMonitorRequestEnd();
  trk_CancelUnitQuery();
  g.indicationClaimed = false;
  const IndicationRecord r = {1, 25, flag ? 0u : 4u};
  call_PostIndication(&r, 0, 0);
}

/// Completions ///

// A request of a module that failed ends its exchange with 1; an answer
// that went out leaves the exchange as it is.
void trk_CallAlertDone(const IspResult* r) {
  if (r->handle != g.alertRequest) return;
  if (r->status != ISP_STATUS_SENT) {
    trk_CallAlertEnd(USV_RESULT_FAILED);
    return;
  }
  if (g.alertFn == nullptr) g.alertRequest = 0;  // the acknowledgement of a received alert went out
}

void trk_MessageDone(const IspResult* r) {
  if (r->handle != g.messageRequest) return;
  if (r->status != ISP_STATUS_SENT) {
    trk_MessageEnd(USV_RESULT_FAILED);
    return;
  }
  if (g.messageFn == nullptr) g.messageRequest = 0;
}

void trk_StatusDone(const IspResult* r) {
  if (r->handle != g.statusRequest) return;
  if (r->status != ISP_STATUS_SENT) {
    trk_StatusEnd(USV_RESULT_FAILED);
    return;
  }
  // An answer of ours went out: the module is free again.
  if (g.statusPending == USV_STATUS_REPLY_SENDING || g.statusPending == USV_STATUS_ACK_SENDING) {
    g.statusPending = USV_STATUS_NONE;
    g.statusRequest = 0;
  }
}

void trk_RadioCheckDone(const IspResult* r) {
  if (r->handle != g.checkRequest) return;
  if (r->status != ISP_STATUS_SENT) {
    trk_RadioCheckEnd(USV_RESULT_FAILED);
    return;
  }
  if (g.checkState == USV_CHECK_ANSWERING) {
    g.checkState = USV_CHECK_IDLE;
    g.checkRequest = 0;
  }
}

void trk_ExtendedDone(const IspResult* r) {
  if (r->handle != g.extendedRequest) return;
  if (r->status != ISP_STATUS_SENT) {
    trk_ExtendedEnd(USV_RESULT_FAILED);
    return;
  }
  if (g.extendedOwnFunction == 0) g.extendedRequest = 0;
}

void trk_AlarmDone(const IspResult* r) {
  if (r->handle != g.alarmRequest) return;
  g.alarmRequest = 0;
  trk_AlarmEnd(r->status == ISP_STATUS_SENT ? USV_RESULT_SENT : USV_RESULT_FAILED);
}

/// Answers to the own requests ///

void trk_CallAlertAck(const TrkEvent* e) {
  if (g.alertFn == nullptr || trk_EvU8(e, 36) != 31) return;
  if (NoFullIdentity(e) || IdentityIs(e, g.alertTarget)) trk_CallAlertEnd(USV_RESULT_ACKNOWLEDGED);
}

void trk_CallAlertDeny(const TrkEvent* e) {
  if (g.alertFn == nullptr || trk_EvU8(e, 36) != 31) return;
  if (!IdentityIs(e, g.alertTarget) && (trk_EvU32(e, 44) & 0xFFFFFF) != 0) return;
  const uint8_t reason = trk_EvU8(e, 37);
  trk_CallAlertEnd(reason == 0x25 || reason == 0x27 ? USV_RESULT_DENIED_BUSY : USV_RESULT_DENIED);
}

void trk_MessageAck(const TrkEvent* e) {
  if (g.messageFn != nullptr && CountsForExchange(e, 28, g.messageTarget)) trk_MessageEnd(USV_RESULT_ACKNOWLEDGED);
}

void trk_MessageDeny(const TrkEvent* e) {
  if (g.messageFn != nullptr && CountsForExchange(e, 28, g.messageTarget))
    trk_MessageEnd(trk_DenyReasonToResult(trk_EvU8(e, 37)));
}

void trk_StatusAck(const TrkEvent* e) {
  if (g.statusPending == USV_STATUS_UPDATE_SENT && CountsForExchange(e, 24, g.statusTarget))
    trk_StatusEnd(USV_RESULT_ACKNOWLEDGED);
}

void trk_StatusDeny(const TrkEvent* e) {
  if (g.statusPending == USV_STATUS_UPDATE_SENT && CountsForExchange(e, 24, g.statusTarget))
    trk_StatusEnd(trk_DenyReasonToResult(trk_EvU8(e, 37)));
}
