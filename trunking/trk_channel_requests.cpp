#include "trunking/registration_machine.h"
#include "trunking/trk_channel_requests.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_adapter.h"
#include "cp/core/shared_state.h"
#include "cp/scan/channel_sweep.h"
#include "pers/pers_cp_services.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "storage/nv_store.h"
#include "cp/channel/conv_machine.h"
#include "trunking/channel_table.h"
#include "trunking/site_evaluation.h"
#include "trunking/trk_config.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_quality.h"
#include "trunking/trk_site.h"

namespace {

constexpr uint16_t kRegistrationOffVariable = 15;
// What a blocked attempt answers: no start was made.
constexpr uint32_t kBlocked = 0xFF;

struct Waiting {
  uint32_t type;
  ChannelRequest request;
};

struct State {
  uint8_t attempts;  // 0 idle, else the attempt number
  uint32_t type;
  ChannelRequest current;
  uint32_t reason;
  SwTimer* retry;
  SwStartCount retry_starts;
  Waiting* queue[TRK_REQUEST_QUEUE];
  uint32_t waiting;
  // The client channel owner: the registered table, the active one, the
  // table that opened the current session and its handle.
  const TrkChannelClientOps* registered;
  const TrkChannelClientOps* active;
  const TrkChannelClientOps* session_table;
  ChannelConfigRecord* handle;
  uint8_t resume_pending;
  uint8_t release_pending;
  SwTimer* settle;
  SwStartCount settle_starts;
  uint8_t report_site_table;
  uint8_t report_control_channel;
  uint8_t report_registration;
  uint8_t report_mrx;
  uint8_t registration_off;
};
State g;

void CheckType(uint32_t type) {
  if (type > 4) SYS_FATAL(TRK_FATAL_REQUEST_TYPE, type);
}

/// Completions ///

void Invoke(TrkRequestFn fn, uint32_t status) {
  if (fn != nullptr) trk_InvokeWith(fn, status);
}

// A request's completion with a status, by type.
void CompleteRequest(uint32_t type, const ChannelRequest& r, uint32_t status) {
  CheckType(type);
  switch (type) {
    case 0:
      Invoke(r.completion, status);
      return;
    case 1:
      if (r.client == nullptr || r.client->completion == nullptr) return;
      if (status == 2 && r.client != g.active) {
        log_Error(TRK_LOG_CLIENT_NOT_ACTIVE, HAL_HERE(), status, 0);
        return;
      }
      r.client->completion(0, status, g.handle);
      return;
    default:
      Invoke(r.done, status);
      return;
  }
}

// The current request's end when its channel is the requester's.
void EndCurrent() {
  const ChannelRequest& r = g.current;
  switch (g.type) {
    case 0:
      if (r.completion != nullptr) trk_InvokeDone(r.completion);
      return;
    case 1:
      if (r.client != nullptr && r.client->completion != nullptr) r.client->completion(1, 0, g.handle);
      return;
    default:
      if (r.done != nullptr) trk_InvokeDone(r.done);
      return;
  }
}

/// Sequencer ///

void RetryStop() {
  sys_StartCountBump(&g.retry_starts);
  if (g.retry != nullptr) sys_TimerStopIfActive(g.retry);
}

uint32_t Attempt();

void StartPosted(void*) { (void)Attempt(); }

// The sequencer goes idle; the first waiting request becomes current and
// its start is posted.
void Next() {
  RetryStop();
  g.attempts = 0;
  if (g.waiting == 0) return;
  Waiting* w = g.queue[0];
  for (uint32_t i = 1; i < g.waiting; ++i) g.queue[i - 1] = g.queue[i];
  g.queue[--g.waiting] = nullptr;
  g.type = w->type;
  g.current = w->request;
  sys_Free(w);
  g.attempts = 1;
  sys_PostCallNoArgs(TASK_CP, StartPosted);
}

// Completes the current request and takes the next.
void EndWith(uint32_t status) {
  CompleteRequest(g.type, g.current, status);
  Next();
}

uint32_t StartByType() {
  switch (g.type) {
    case 0:
      return trk_ChannelOwnerSelect(g.current.channel, g.current.start_option);
    case 1:
      return trk_ClientOwnerRegister(g.current.client);
    default:
      return trk_ChannelOwnerStart(g.type, g.current.config);
  }
}

// One start of the current request: its answer, or kBlocked when the channel
// is not free (the reason noted).
uint32_t StartCurrent() {
  CheckType(g.type);
  const bool call_context = cp_ChannelSweepActive() != 0;
  const bool mode_busy = cp_IsChannelModeBusy();
  const bool fanout = pers_IsEventFanoutEnabled() != 0;
  if (!call_context && !mode_busy && !fanout) {
    const uint32_t answer = StartByType();
    if (answer > 2) SYS_FATAL(TRK_FATAL_REQUEST_ANSWER, g.type << 8 | answer);
    g.reason = answer;
    return answer;
  }
  if (mode_busy && g.attempts > 1) {
    cp_AbortChannelModes();
    g.reason = TRK_REASON_MODES_ABORTED;
  } else if (call_context) {
    g.reason = TRK_REASON_CALL_CONTEXT;
  } else if (fanout) {
    g.reason = TRK_REASON_FANOUT;
  }
  return kBlocked;
}

// Timer context: posts Fn to the CP task with the timer's start count; Fn
// runs only while that count is still the current one.
template <SwStartCount State::*Starts, void (*Fn)()>
void PostedExpiry() {
  const uint32_t starts = sys_StartCountNow(&(g.*Starts));
  void* args = sys_PostCall(
      TASK_CP,
      [](void* a) {
        uint32_t posted = 0;
        std::memcpy(&posted, a, sizeof posted);
        if (sys_StartCountCurrent(&(g.*Starts), posted)) Fn();
      },
      sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_CP);
}

void RetryRun() {
  if (g.attempts != 0) (void)Attempt();
}
constexpr auto RetryExpired = PostedExpiry<&State::retry_starts, RetryRun>;

void RetryStart() {
  if (g.retry == nullptr) g.retry = sys_TimerCreateFn(RetryExpired);
  sys_StartCountBump(&g.retry_starts);
  sys_TimerStart(g.retry, TRK_REQUEST_RETRY_MS);
}

// The owner of the condition that blocks the channel, for the log.
uint32_t BlockingOwner() {
  if (g.reason == TRK_REASON_CALL_CONTEXT) return cp_ChannelSweepActive();
  if (g.reason == TRK_REASON_FANOUT) return pers_IsEventFanoutEnabled();
  return 0;
}

uint32_t LogWord() { return g.type | g.reason << 8 | (g.waiting & 0xF) << 16; }

// Attempt number g.attempts. A later attempt that a start refuses ends the
// request (1 failed, 2 ended); a channel still blocked at the eighth ends it
// as failed. Answers the start's answer (kBlocked: none was made).
uint32_t Attempt() {
  const uint32_t answer = StartCurrent();
  if (answer == 0) return answer;  // started: the owner reports its end
  if (answer != kBlocked && g.type == 0) {
    // The network context has answered the refusal to its requester already;
    // a later attempt would select a channel the requester was told it did
    // not get.
    EndWith(1);
    return answer;
  }
  if (answer != kBlocked && g.attempts > 1) {
    EndWith(answer == 1 ? 1 : 0);
    return answer;
  }
  if (g.attempts >= TRK_REQUEST_ATTEMPTS) {
    log_Error(TRK_LOG_REQUEST_BLOCKED, HAL_HERE(), LogWord(), BlockingOwner());
    EndWith(1);
    return answer;
  }
  g.attempts++;
  RetryStart();
  return answer;
}

/// Client channel owner ///

// Whether the conventional channel is moving between owners: its link
// machine is neither idle nor running.
bool ChannelInTransition() { return cp_IsChannelLinkBusy(); }

ChannelConfigRecord* OwnOpen() {
  const TrkChannelClientOps* table = g.registered != nullptr ? g.registered : g.active;
  if (table == nullptr || table->open == nullptr) {
    log_Error(TRK_LOG_CLIENT_HANDLE, HAL_HERE(), 1, 0);
    return nullptr;
  }
  g.session_table = table;
  g.handle = table->open();
  return g.handle;
}

void OwnClose(ChannelConfigRecord* record) {
  if (record != g.handle) log_Error(TRK_LOG_CLIENT_HANDLE, HAL_HERE(), 2, 0);
  const TrkChannelClientOps* table = g.session_table;
  if (table != nullptr && table->close != nullptr) table->close(record);
}

// The conventional channel now runs on the client's record: this is where
// the client takes the channel, so the session's handle becomes the active
// client and the client's request ends (the sequencer goes on with the next
// one). No other step says when the client holds the channel; until this
// call its request would stay the current one and every later request would
// wait behind it.
void OwnRunning(ChannelConfigRecord* record) { trk_ClientOwnerActivate(record); }

// The sequencer's own table offered to the conventional channel operations:
// open, running and close.
const ChannelOwnerOps kOwnOps{nullptr, OwnOpen, nullptr, OwnRunning, nullptr, OwnClose};

void RunResume() {
  g.resume_pending = 0;
  if (g.active == nullptr) {
    log_Error(TRK_LOG_CLIENT_HANDLE, HAL_HERE(), 4, 0);
    return;
  }
  if (g.active->resume != nullptr) g.active->resume(g.handle);
}

void RunRelease() {
  g.release_pending = 0;
  const TrkChannelClientOps* table = g.active;
  g.active = nullptr;
  if (table == nullptr) {
    log_Error(TRK_LOG_CLIENT_HANDLE, HAL_HERE(), 5, 0);
    return;
  }
  if (table->release != nullptr) table->release(g.handle);
}

void SettleWait() {
  if (g.settle == nullptr) g.settle = sys_TimerCreateFn(PostedExpiry<&State::settle_starts, trk_ClientOwnerRunDeferred>);
  sys_StartCountBump(&g.settle_starts);
  sys_TimerStart(g.settle, TRK_CLIENT_SETTLE_POLL_MS);
}

bool HandleIsCurrent(ChannelConfigRecord* handle, uint32_t operation) {
  if (handle == g.handle && handle != nullptr) return true;
  log_Error(TRK_LOG_CLIENT_HANDLE, HAL_HERE(), operation, 0);
  return false;
}

/// Reports ///

uint32_t Uptime() { return static_cast<uint32_t>(sys_NowMs()); }

void SendLine(ScpSession* session, const char* text) {
  scp_SendMessage(session, '~', static_cast<uint16_t>(std::strlen(text)), text);
}

// The session when the report's switch is on and the protocol runs.
ScpSession* ReportSession(uint8_t on) { return on != 0 ? scp_GetSession() : nullptr; }

template <void (*Fn)()>
void PostReport() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { Fn(); });
}

template <uint8_t State::*Switch>
void PostSwitch(uint8_t on) {
  void* args = sys_PostCall(TASK_CP, [](void* a) { g.*Switch = *static_cast<uint8_t*>(a); }, 1);
  *static_cast<uint8_t*>(args) = on;
  sys_PostCommit(TASK_CP);
}

}  // namespace

/// Sequencer ///

void trk_ChannelRequestInit() {
  trk_ChannelOwnerClear();
  // A start after a restart: the waiting entries of the previous run are in
  // the heap that restarted, so they are dropped, not freed.
  g = State{};
  g.retry = sys_TimerCreateFn(RetryExpired);
}

uint32_t trk_ChannelRequestSubmit(uint32_t type, const ChannelRequest& request) {
  CheckType(type);
  if (!trk_ChannelRequestIsBusy()) {
    g.attempts = 1;
    g.type = type;
    g.current = request;
    const uint32_t answer = Attempt();
    return answer == kBlocked ? 0 : answer;
  }
  if (g.waiting >= TRK_REQUEST_QUEUE) {
    log_Error(TRK_LOG_REQUEST_QUEUE_FULL, HAL_HERE(), type | g.reason << 8 | (g.waiting & 0xF) << 16, 0);
    CompleteRequest(type, request, 1);
    return 0;
  }
  auto* w = static_cast<Waiting*>(sys_Malloc(sizeof(Waiting)));
  w->type = type;
  w->request = request;
  g.queue[g.waiting++] = w;
  return 0;
}

void trk_ChannelRequestFinished(uint32_t flag, uint32_t status) {
  if (g.attempts == 0) {
    log_Error(TRK_LOG_REQUEST_IDLE, HAL_HERE(), flag, status);
    return;
  }
  if (flag == 0) {
    CompleteRequest(g.type, g.current, status);
  } else if (g.waiting > 0 && g.type > 1) {
    CompleteRequest(g.type, g.current, 2);
  } else {
    EndCurrent();
  }
  Next();
}

void trk_ChannelRequestComplete(uint32_t status) {
  if (g.attempts == 0) {
    log_Error(TRK_LOG_REQUEST_IDLE, HAL_HERE(), 0, status);
    return;
  }
  CompleteRequest(g.type, g.current, status);
}

bool trk_ChannelRequestIsBusy() {
  return g.attempts != 0 || (g.retry != nullptr && sys_TimerActive(g.retry)) || g.waiting != 0;
}

uint32_t trk_ChannelRequestIsOnTxFrequency(uint32_t frequency) {
  if (trk_ChannelRequestIsBusy()) return 2;
  return frequency == cp_GetTxFrequency() ? 1 : 0;
}

uint32_t trk_ChannelRequestDiffers(uint32_t rx, uint32_t tx, uint8_t check_tx, uint32_t modem_index) {
  if (trk_ChannelRequestIsBusy()) return 2;
  if (rx != cp_GetRxFrequency() || (check_tx != 0 && tx != cp_GetTxFrequency())) return 1;
  return modem_index != cp_GetModemConfigIndex() ? 1 : 0;
}

/// Client channel owner ///

uint32_t trk_ClientOwnerRegister(const TrkChannelClientOps* ops) {
  if (g.registered != nullptr) {
    log_Error(TRK_LOG_CLIENT_TWICE, HAL_HERE(), 0, 0);
    return 1;
  }
  g.registered = ops;
  const uint32_t r = cp_ConvChannelOpsRegister(&kOwnOps);
  if (r != 0) g.registered = nullptr;
  return r;
}

void trk_ClientOwnerActivate(ChannelConfigRecord* handle) {
  if (!HandleIsCurrent(handle, 3)) return;
  if (g.registered == nullptr) {  // already active, or never registered
    log_Error(TRK_LOG_CLIENT_HANDLE, HAL_HERE(), 3, 0);
    return;
  }
  g.active = g.registered;
  g.registered = nullptr;
  trk_ChannelRequestFinished(1, 0);
}

void trk_ClientOwnerResume(ChannelConfigRecord* handle) {
  if (!HandleIsCurrent(handle, 4)) return;
  if (ChannelInTransition()) {
    g.resume_pending = 1;
    SettleWait();
    return;
  }
  RunResume();
}

void trk_ClientOwnerRelease(ChannelConfigRecord* handle) {
  if (!HandleIsCurrent(handle, 5)) return;
  if (ChannelInTransition()) {
    g.release_pending = 1;
    SettleWait();
    return;
  }
  RunRelease();
}

void trk_ClientOwnerRunDeferred() {
  if (g.resume_pending == 0 && g.release_pending == 0) return;
  if (ChannelInTransition()) {
    SettleWait();
    return;
  }
  if (g.resume_pending != 0) RunResume();
  if (g.release_pending != 0) RunRelease();
}

/// Reports ///

void trk_ReportSetSiteTable(uint8_t on) { PostSwitch<&State::report_site_table>(on); }
void trk_ReportSetControlChannel(uint8_t on) { PostSwitch<&State::report_control_channel>(on); }
void trk_ReportSetRegistration(uint8_t on) { PostSwitch<&State::report_registration>(on); }
void trk_StatusReportSwitchPost(uint8_t siteTable, uint8_t controlChannel, uint8_t registration) {
  trk_ReportSetSiteTable(siteTable);
  trk_ReportSetControlChannel(controlChannel);
  trk_ReportSetRegistration(registration);
}
void trk_ReportSetMrx(uint8_t on) { PostSwitch<&State::report_mrx>(on); }
uint8_t trk_ReportMrx() { return g.report_mrx; }

void trk_ReportSiteTable() {
  ScpSession* session = ReportSession(g.report_site_table);
  if (session == nullptr) return;
  char line[80];
  std::snprintf(line, sizeof line, "S%08" PRIx32 "W%05" PRIx32 "S%03x", Uptime(), trk_GetHomeWacn() & 0xFFFFF,
                trk_GetHomeSystemId() & 0xFFFu);
  SendLine(session, line);
  const uint16_t count = trk_ChannelTableCount();
  for (uint16_t i = 0; i < count && i < TRK_CHANNEL_TABLE_MAX; ++i) {
    const TrunkedChannelEntry e = trk_GetChannelTableEntry(i);
    if (!trk_IsSystemAllowed(e.wacn, e.system_id)) continue;
    const bool valid = e.valid != 0;
    std::snprintf(line, sizeof line, "sI%02x%02xF%09" PRIu32 "P%dT%dS%04uD%dR%dA%dV%d", e.rfss, e.site,
                  trk_EntryRxFrequency(i), static_cast<int>(trk_GetEntryPriority(i)), static_cast<int>(e.cch_type),
                  valid ? trk_GetEntryLevel(i) : 9999u, 0,
                  valid ? static_cast<int>(trk_GetEntryControlState(i)) : 8,
                  valid ? static_cast<int>(trk_GetEntrySecondaryState(i)) : 8,
                  valid ? static_cast<int>(trk_GetEntryMark(i)) : 0);
    SendLine(session, line);
  }
  scp_SendIdleMarker(session);
}

void trk_ReportControlChannel() {
  ScpSession* session = ReportSession(g.report_control_channel);
  if (session == nullptr) return;
  char line[64];
  if (trk_SiteIsKnown()) {
    std::snprintf(line, sizeof line, "c%08" PRIx32 "I%02x%02xL%02xC%02xS%uN%03xA%d", Uptime(),
                  trk_SiteGetRfssId() & 0xFFu, trk_SiteGetSiteId() & 0xFFu, trk_SiteGetLra() & 0xFFu,
                  trk_SiteGetServiceClass() & 0xFFu, unsigned{trk_GetSignalStrength()},
                  cp_SharedStateGet()->RxNac & 0xFFFu, trk_SiteNetworkActive() ? 1 : 0);
  } else {
    std::snprintf(line, sizeof line, "c%08" PRIx32 "I0000L00C00S0N000A0", Uptime());
  }
  SendLine(session, line);
  scp_SendIdleMarker(session);
}

void trk_ReportRegistration() {
  ScpSession* session = ReportSession(g.report_registration);
  if (session == nullptr) return;
  char line[48];
  std::snprintf(line, sizeof line, "r%08" PRIx32 "U%06" PRIx32 "G%04xA%04x", Uptime(),
                trk_GetRegisteredUnitId() & 0xFFFFFF, unsigned{trk_GetAffiliatedGroup()},
                unsigned{trk_GetAnnouncementGroup()});
  SendLine(session, line);
  scp_SendIdleMarker(session);
}

void trk_PostReportSiteTable() { PostReport<trk_ReportSiteTable>(); }
void trk_PostReportControlChannel() { PostReport<trk_ReportControlChannel>(); }
void trk_PostReportRegistration() { PostReport<trk_ReportRegistration>(); }

/// Registration-off switch ///

void trk_RegistrationOffLoad() {
  uint8_t value = 0;
  (void)nv_Read(kRegistrationOffVariable, &value, sizeof value);
  g.registration_off = value;
}

void trk_RegistrationOffSet(uint8_t off) {
  void* args = sys_PostCall(TASK_CP, [](void* a) {
    g.registration_off = *static_cast<uint8_t*>(a);
    if (!nv_BeginUpdate()) return;  // not loaded yet: kept in RAM only
    nv_Write(kRegistrationOffVariable, &g.registration_off, sizeof g.registration_off);
    nv_EndUpdate(nullptr);
  }, 1);
  *static_cast<uint8_t*>(args) = off;
  sys_PostCommit(TASK_CP);
}

uint8_t trk_IsRegistrationOff() { return g.registration_off; }

TrkChannelRequestView trk_ChannelRequestView() {
  return {g.attempts,        g.type,           g.current,        g.reason,
          g.waiting,         g.registered,     g.active,
          g.handle,          g.resume_pending, g.release_pending,
          g.report_site_table, g.report_control_channel, g.report_registration};
}

void trk_ChannelRequestPowerUp() {
  g = State{};
}
void trk_ChannelRequestTestReset() { trk_ChannelRequestPowerUp(); }

namespace {
// Trunking installs no conventional hooks of its own while its channel runs.
const ConvStateHooks kOwnerConvHooks{};
}  // namespace

const ConvStateHooks* trk_OwnerConvHooks() { return &kOwnerConvHooks; }
