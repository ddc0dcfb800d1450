#include "packet_data/accessory/acc_services.h"

#include "calls/channel_selection.h"
#include "calls/call_requests.h"
#include "calls/indications.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/core/shared_state.h"
#include "drivers/framed_link.h"
#include "location/units/received_positions.h"
#include "p25/packet_data/pd_accessory_flag.h"
#include "packet_data/accessory/acc_config.h"
#include "platform/hal/hal.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"
#include "trunking/report_hooks.h"

namespace {

constexpr uint32_t kType6 = 6;

struct Tracker {
  uint32_t lastKind;
  PdAccModeListenerFn listener;
  uint16_t lastNetwork = 0xFFFF;
  uint16_t lastChannel = 0xFFFF;
  bool registered;
};
Tracker g_track;

struct Activity {
  SwTimer* timer;
  SwStartCount starts;
};
Activity g_act;

struct Search {
  uint32_t state;
  uint8_t started;
  SwTimer* settle;
  SwStartCount starts;
  uint16_t handle;
};
Search g_search;

/// Tracker ///

void TrackRun(void*) { pd_AccModeTrack(); }
void TrackChange() { sys_PostCallNoArgs(TASK_CP, TrackRun); }
const CallChangeListener kChangeListener = {pd_AccModeTrackPost};

/// Activity ///

void ActivityRun(void* args) {
  if (!sys_StartCountCurrent(&g_act.starts, *static_cast<const uint32_t*>(args))) return;
  sys_TimerDelete(&g_act.timer);
  p25_PacketDataAccessoryFlagSet(0);
}
void ActivityFired() {
  auto* n = static_cast<uint32_t*>(sys_PostCall(TASK_CP, ActivityRun, sizeof(uint32_t)));
  *n = sys_StartCountNow(&g_act.starts);
  sys_PostCommit(TASK_CP);
}
void ActivitySendRun(void*) { (void)io_LinkSendMessage(ACC_MSG_ACTIVITY, nullptr); }

/// Search ///

void SettleDelete() {
  if (g_search.settle == nullptr) return;
  (void)sys_StartCountBump(&g_search.starts);
  sys_TimerDelete(&g_search.settle);
}

void EnterIdle() {
  g_search.state = PD_ACC_SEARCH_IDLE;
  if (g_search.started != 0) {
    pd_AccSearchIndicate();
    g_search.started = 0;
  }
  SettleDelete();
}

void SettleRun(void* args) {
  if (!sys_StartCountCurrent(&g_search.starts, *static_cast<const uint32_t*>(args))) return;
  sys_TimerDelete(&g_search.settle);
  if (g_search.state == PD_ACC_SEARCH_SETTLING) EnterIdle();
}
void SettleFired() {
  auto* n = static_cast<uint32_t*>(sys_PostCall(TASK_CP, SettleRun, sizeof(uint32_t)));
  *n = sys_StartCountNow(&g_search.starts);
  sys_PostCommit(TASK_CP);
}

void ReportRun(void* args) { pd_AccSearchReport(*static_cast<const uint32_t*>(args)); }
// PERS task: the trunking report hooks of reports 0, 1 and 4; each hands
// on the value it was given.
template <uint32_t kReport>
uint32_t ReportHook(uint32_t value) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_CP, ReportRun, sizeof(uint32_t)));
  *a = kReport;
  sys_PostCommit(TASK_CP);
  return value;
}

void CallDone(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

}  // namespace

uint32_t pd_AccOperatingKindOf(uint32_t operatingMode, bool accessoryMode3, bool digital) {
  switch (operatingMode) {
    case 0: return 2;
    case 1: return 1;
    case 2: return digital ? 6 : 5;
    case 3: return 3;
    case 6: return accessoryMode3 ? 4 : 0;
    default: return 0;
  }
}

/// Operating-kind tracker ///

void pd_AccModeTrackInit(PdAccModeListenerFn listener) {
  g_track.lastKind = 0;
  g_track.listener = listener;
  if (!g_track.registered) {
    g_track.registered = true;
    call_AddListener(&kChangeListener);
  }
}

void pd_AccModeTrackPost() { TrackChange(); }
void pd_AccModeTrackPostAlias() { TrackChange(); }

void pd_AccModeTrack() {
  const RadioSharedState* s = cp_SharedStateGet();
  const bool mode3 = pd_AccIsType6Mode();
  const uint32_t kind = pd_AccOperatingKindOf(s->NetworkType, mode3, s->DigitalActive != 0);
  bool changed = false;
  if (kind == 4 && mode3) {
    const uint16_t channel = trk_GetConfigChannelIndex();
    changed = channel != g_track.lastChannel;
    g_track.lastChannel = channel;
  } else if (pd_AccIsStandardMode()) {
    const uint16_t network = trk_GetConfigNetworkIndex();
    changed = network != g_track.lastNetwork;
    g_track.lastNetwork = network;
  }
  if (kind == g_track.lastKind && !changed) return;
  g_track.lastKind = kind;
  if (g_track.listener == nullptr) {
    log_Error(PD_ACC_LOG_TRACK_NO_LISTENER, HAL_HERE(), kind, 0);
    return;
  }
  g_track.listener(kind, s->NetworkType);
}

/// Activity exchange ///

void pd_AccGpsHookInstall() { loc_ReceivedStoreCallbackSet(pd_AccGpsStoredPost); }
void pd_AccGpsStoredPost(uint64_t) { sys_PostCallNoArgs(TASK_CP, ActivitySendRun); }

void pd_AccActivityRx(const uint8_t*) {
  if (g_act.timer == nullptr) g_act.timer = sys_TimerCreate(ActivityFired);
  (void)sys_StartCountBump(&g_act.starts);
  sys_TimerStart(g_act.timer, PD_ACC_ACTIVITY_MS);
  p25_PacketDataAccessoryFlagSet(1);
}

/// Site search ///

void pd_AccSearchInit() {
  if (g_search.handle == 0) {
    g_search.handle = trk_EventHandleAlloc();
    (void)trk_EventSubscribe(trk_EventDeferToCp<pd_AccSearchEvent>, PD_ACC_SEARCH_EVENT, g_search.handle);
    trk_AddReportHook(0, ReportHook<0>);
    trk_AddReportHook(1, ReportHook<1>);
    trk_AddReportHook(4, ReportHook<4>);
  }
  g_search.started = 0;
}

void pd_AccSearchStart() {
  if (g_search.state == PD_ACC_SEARCH_OFF) g_search.state = PD_ACC_SEARCH_IDLE;
}

void pd_AccSearchStop() {
  EnterIdle();
  g_search.state = PD_ACC_SEARCH_OFF;
}

void pd_AccSearchIndicate() {
  const IndicationRecord r = {1, 5, 0};
  call_PostIndication(&r, 0, 0);
}

void pd_AccSearchEvent(const TrkEvent* event) {
  const auto channel = static_cast<uint16_t>(trk_EventRead(event, TRK_EV_LC_GROUP, 2));
  const uint32_t site = trk_EventRead(event, TRK_EV_LC_SOURCE, 4);
  if (channel == 0 || site == 0 || !pd_AccIsType6Mode() || pd_AccRemoteSelectGet() == 0 ||
      trk_GetDataChannelMode() == 1)
    return;
  // The network scan runs scan lists only and has no scan towards one site:
  // the search marks itself searching and started, and later events for
  // the site change nothing.
  if (g_search.state == PD_ACC_SEARCH_ARMED) {
    g_search.state = PD_ACC_SEARCH_SEARCHING;
    g_search.started = 1;
  }
}

void pd_AccSearchReport(uint32_t value) {
  switch (value) {
    case 0:
      if (g_search.state == PD_ACC_SEARCH_IDLE || g_search.state == PD_ACC_SEARCH_SETTLING) {
        SettleDelete();
        g_search.state = PD_ACC_SEARCH_ARMED;
      }
      break;
    case 1:
      if (g_search.state == PD_ACC_SEARCH_ARMED) {
        EnterIdle();
      } else if (g_search.state == PD_ACC_SEARCH_SEARCHING) {
        g_search.state = PD_ACC_SEARCH_SETTLING;
        if (g_search.settle == nullptr) g_search.settle = sys_TimerCreate(SettleFired);
        (void)sys_StartCountBump(&g_search.starts);
        sys_TimerStart(g_search.settle, PD_ACC_SEARCH_SETTLE_MS);
      }
      break;
    case 4:
      if (g_search.state == PD_ACC_SEARCH_SETTLING) g_search.started = 0;
      break;
    default:
      break;
  }
}

/// Type-6 call start ///

void pd_AccType6CallStart(void*) {
  if (pers_SharedStateSnapshotGet()->NetworkType != kType6) return;
  SessionSummary summary{};
  if (call_GetSessionSummary(&summary) != 0) return;
  call_SubmitCallRequest(1, 5, 3, 0, nullptr, CallDone, nullptr, summary.address, 0, 0, 0xFFFF, 0);
}

/// Diagnostics and tests ///

AccServicesView pd_AccServicesView() {
  return {g_track.lastKind, g_track.lastNetwork, g_track.lastChannel, g_act.timer != nullptr,
          g_search.state,   g_search.started,    g_search.settle != nullptr};
}

void pd_AccServicesTestReset() {
  g_track = Tracker{};
  g_act = {};
  g_search = {};
}
