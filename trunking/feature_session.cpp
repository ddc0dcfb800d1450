#include "trunking/feature_session.h"

#include "calls/call_requests.h"
#include "calls/session_machine.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"

namespace {

// The call a state change is logged for (aux2 of TRK_LOG_FEATURE_STATE).
enum : uint32_t {
  kCallGranted = 1,
  kCallDenied = 2,
  kCallEnded = 3,
  kCallCloseDone = 4,
  kCallClose = 5,
};

struct DenialRow {
  uint32_t reason;
  uint32_t code;
};
constexpr DenialRow kDenialCodes[] = {{2, 1}, {3, 0}, {4, 0}, {5, 2}, {6, 3}, {7, 2}};
constexpr uint32_t kDenialOther = 3;
// call_RequestReselect's answer when its result comes later through the call-back.
constexpr uint32_t kReselectLater = 2;

struct State {
  uint32_t handle;
  uint32_t state;
  const TrkFeatureUser* primary;
  const TrkFeatureUser* secondary;
  const TrkFeatureUser* active;
  uint8_t bypass;
};
State g = {TRK_FEATURE_NO_SESSION, TRK_FEATURE_IDLE, nullptr, nullptr, nullptr, 0};
const TrkFeatureManager* g_manager;

void CheckHandle(uint32_t h) {
  if (h != g.handle) log_Error(TRK_LOG_FEATURE_HANDLE, HAL_HERE(), h, g.handle);
}

void ToIdle() {
  g.state = TRK_FEATURE_IDLE;
  g.handle = TRK_FEATURE_NO_SESSION;
}

const TrkFeatureUser& Active() {
  if (g.active == nullptr) SYS_FATAL(TRK_FATAL_FEATURE_NO_USER, g.state);
  return *g.active;
}

// The state part of a denial and of the close completion: opening and
// closing go idle, any other state is logged.
void DenialState(uint32_t call) {
  if (g.state == TRK_FEATURE_OPENING || g.state == TRK_FEATURE_CLOSING)
    ToIdle();
  else
    log_Error(TRK_LOG_FEATURE_STATE, HAL_HERE(), g.state, call);
}

void Granted(uint32_t h, uint32_t, uint32_t) {
  CheckHandle(h);
  if (g.state == TRK_FEATURE_OPENING)
    g.state = TRK_FEATURE_OPEN;
  else
    log_Error(TRK_LOG_FEATURE_STATE, HAL_HERE(), g.state, kCallGranted);
  Active().granted(1, 0);
}

void Denied(uint32_t h, uint32_t reason, uint32_t, uint32_t) {
  CheckHandle(h);
  DenialState(kCallDenied);
  Active().granted(0, trk_FeatureDenialCode(reason));
}

void Suspended(uint32_t, uint32_t, uint32_t) {}
void Resumed(uint32_t, uint32_t, uint32_t) {}

void Ended(uint32_t h, uint32_t, uint32_t, uint32_t, uint32_t) {
  CheckHandle(h);
  if (g.state != TRK_FEATURE_IDLE)
    ToIdle();
  else
    log_Error(TRK_LOG_FEATURE_STATE, HAL_HERE(), g.state, kCallEnded);
  Active().lost();
}

void CloseDone(uint32_t h, uint32_t, uint32_t, void*) {
  CheckHandle(h);
  DenialState(kCallCloseDone);
  Active().closed();
}

// Slots: granted, denied, none, none, ended.
const SessionOps kOps = {Granted, Denied, Suspended, Resumed, Ended};

void ReselectDone(uint32_t refused) {
  if (refused != 0) {
    ToIdle();
    Active().granted(0, 0);
    return;
  }
  g.state = TRK_FEATURE_OPEN;
  Active().granted(1, 0);
}

uint32_t OpenSession(uint16_t channel) {
  if (g_manager != nullptr) return g_manager->open(&g.handle, channel);
  return call_OpenSession(TRK_FEATURE_SESSION_PRIORITY, TRK_FEATURE_SESSION_NODE, TRK_FEATURE_SESSION_PORT,
                          TRK_FEATURE_SESSION_NO_WAIT, &g.handle, &kOps, channel, 0, 0);
}
uint32_t Reselect() { return g_manager != nullptr ? g_manager->reselect(ReselectDone) : call_RequestReselect(ReselectDone); }
void Unusable() {
  if (g_manager != nullptr)
    g_manager->unusable();
  else
    call_NotifySelectionUnusable(0);
}
uint8_t CloseSession() {
  if (g_manager != nullptr) return g_manager->close(g.handle, CloseDone);
  return call_CloseSession(g.handle, TRK_FEATURE_SESSION_NODE, TRK_FEATURE_SESSION_PORT, CloseDone);
}

}  // namespace

uint32_t trk_FeatureDenialCode(uint32_t reason) {
  for (const DenialRow& row : kDenialCodes)
    if (row.reason == reason) return row.code;
  return kDenialOther;
}

void trk_FeatureSessionReset() {
  g = {TRK_FEATURE_NO_SESSION, g.state, nullptr, nullptr, nullptr, 0};
}

void trk_FeatureSessionRegister(const TrkFeatureUser* user) {
  if (user == g.primary || user == g.secondary) {
    log_Error(TRK_LOG_FEATURE_DUPLICATE, HAL_HERE(), 0, 0);
    return;
  }
  if (g.primary == nullptr)
    g.primary = user;
  else if (g.secondary == nullptr)
    g.secondary = user;
  else
    SYS_FATAL(TRK_FATAL_FEATURE_USERS, 0);
  g.active = user;
}

void trk_FeatureSessionUnregister(const TrkFeatureUser* user) {
  if (user == g.primary) {
    g.primary = nullptr;
    g.active = nullptr;
  } else if (user == g.secondary) {
    g.secondary = nullptr;
    g.active = g.primary;
  }
}

void trk_FeatureSessionSetBypass(uint8_t flag) { g.bypass = flag; }

void trk_FeatureSessionOpen(uint8_t newSession, uint16_t channel) {
  const TrkFeatureUser& user = Active();
  if (g.state == TRK_FEATURE_OPEN || g.bypass != 0) {
    user.granted(1, 0);
    return;
  }
  if (g.state == TRK_FEATURE_OPENING) return;
  g.state = TRK_FEATURE_OPENING;
  if (newSession != 0) {
    if (OpenSession(channel) == CALL_OPEN_REFUSED) {
      ToIdle();
      user.granted(0, 0);
    }
    return;
  }
  const uint32_t answer = Reselect();
  if (answer != kReselectLater) ReselectDone(answer);
}

void trk_FeatureSessionClose() {
  const TrkFeatureUser& user = Active();
  if (g.state == TRK_FEATURE_IDLE || g.bypass != 0) {
    user.closed();
    return;
  }
  if (g.state == TRK_FEATURE_CLOSING) {
    log_Error(TRK_LOG_FEATURE_STATE, HAL_HERE(), g.state, kCallClose);
    return;
  }
  g.state = TRK_FEATURE_CLOSING;
  if (g.handle == TRK_FEATURE_NO_SESSION) {
    Unusable();
    g.state = TRK_FEATURE_IDLE;
    user.closed();
    return;
  }
  if (CloseSession() == 0) log_Error(TRK_LOG_FEATURE_CLOSE, HAL_HERE(), g.handle, 0);
}

void trk_FeatureSessionTestSetManager(const TrkFeatureManager* manager) { g_manager = manager; }
TrkFeatureSessionView trk_FeatureSessionTestView() { return {g.state, g.handle, g.active}; }
void trk_FeatureSessionTestSet(uint32_t state, uint32_t handle) {
  g.state = state;
  g.handle = handle;
}
const SessionOps* trk_FeatureSessionTestOps() { return &kOps; }
void trk_FeatureSessionTestCloseDone(uint32_t h) { CloseDone(h, 0, 0, nullptr); }
