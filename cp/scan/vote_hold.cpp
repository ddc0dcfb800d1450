#include "cp/scan/vote_hold.h"

#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/cp_messages.h"
#include "cp/scan/scan_router.h"
#include "cp/scan/vote_list.h"
#include "cp/scan/vote_scan.h"
#include "cp/upcalls.h"
#include "radio_hw/rx_mute_arbiter.h"

namespace {

constexpr uint32_t kFieldCallHang = 0x11004;  // ms
constexpr uint32_t kFieldHang = 0x11005;      // ms
constexpr uint32_t kFieldMoveOn = 0x11013;
constexpr uint32_t kFieldDwell = 0x11015;  // s
constexpr uint32_t kFieldResume = 0x1101C;
constexpr uint32_t kVerdictMiss = 2;
constexpr uint32_t kChannelMachine = 2;

struct VoteHold {
  uint8_t resume_rule;
  uint8_t move_on_rule;
  uint16_t dwell_limit_s;
  uint16_t hang_ms;
  uint16_t call_hang_ms;
  uint8_t hold_pending;
  uint8_t call_busy;
  uint8_t call_landing;
  uint8_t user_hold;
  uint8_t dwell_armed;
  uint8_t hang_expired;
  uint8_t deferred_hold;
};

struct State {
  VoteHold* rec;
  SwTimer* hang;
  SwTimer* dwell;
};
State g;

void PostHang() { cp_SendWords(TASK_CP, CP_MSG_VOTE_HANG, nullptr, 0); }
void PostDwell() { cp_SendWords(TASK_CP, CP_MSG_VOTE_DWELL, nullptr, 0); }

void Post(uint32_t event) { (void)cp_VoteEventPost(kChannelMachine, event); }

uint16_t HangTime(uint32_t field) {
  const auto ms = static_cast<uint16_t>(cp_VoteListFieldGet(field));
  return ms < VOTE_HANG_MIN_MS && cp_VoteAltModeGet() == 0 ? VOTE_HANG_MIN_MS : ms;
}

bool Held() { return cp_VoteChannelHeldGet() != 0; }
bool SessionBusy() { return cp_VoteSessionBusy() != 0; }

void RunIf(bool run) {
  if (run) cp_VoteEventRun();
}

}  // namespace

void cp_VoteHoldCreate() {
  if (g.rec == nullptr) g.rec = static_cast<VoteHold*>(sys_Malloc(sizeof(VoteHold)));
  VoteHold& r = *g.rec;
  r = VoteHold{};
  r.dwell_armed = 1;
  r.resume_rule = cp_VoteListFieldGet(kFieldResume) != 0 ? 1 : 0;
  r.move_on_rule = cp_VoteListFieldGet(kFieldMoveOn) != 0 ? 1 : 0;
  r.dwell_limit_s = static_cast<uint16_t>(cp_VoteListFieldGet(kFieldDwell));
  r.hang_ms = HangTime(kFieldHang);
  r.call_hang_ms = HangTime(kFieldCallHang);
  (void)sys_TimerEnsureFn(&g.hang, PostHang);
  (void)sys_TimerEnsureFn(&g.dwell, PostDwell);
}

void cp_VoteHoldFree() {
  if (g.hang != nullptr) sys_TimerDelete(&g.hang);
  if (g.dwell != nullptr) sys_TimerDelete(&g.dwell);
  sys_Free(g.rec);
  g.rec = nullptr;
}

void cp_VoteHangStop() { sys_TimerStopIfActive(g.hang); }

void cp_VoteHoldRequest() {
  if (g.rec == nullptr) return;
  g.rec->hold_pending = 1;
  if (SessionBusy()) {
    g.rec->deferred_hold = 1;
  } else {
    Post(VOTE_EV_HOLD);
  }
  cp_VoteHangStop();
}

uint32_t cp_VoteHoldPendingGet() { return g.rec != nullptr ? g.rec->hold_pending : 0; }

void cp_VoteCallLanding() {
  if (g.rec == nullptr) return;
  g.rec->call_busy = 1;
  g.rec->call_landing = 1;
  cp_VoteHangStop();
}

void cp_VoteCallLandingClear() {
  if (g.rec != nullptr) g.rec->call_landing = 0;
}

void cp_VoteDwellStart() {
  if (g.rec == nullptr) return;
  g.rec->dwell_armed = 0;
  if (g.rec->dwell_limit_s != 0 && sys_TimerIsValid(g.dwell))
    sys_TimerStart(g.dwell, uint32_t{g.rec->dwell_limit_s} * 1000);
}

void cp_VoteDwellOver() {
  if (g.rec == nullptr) return;
  g.rec->dwell_armed = 1;
  Post(VOTE_EV_CONTINUE);
}

void cp_VoteUserHoldOn() {
  if (g.rec == nullptr) return;
  g.rec->user_hold = 1;
  cp_VoteHangStop();
}

void cp_VoteUserHoldOff() {
  if (g.rec == nullptr) return;
  g.rec->user_hold = 0;
  RunIf(cp_VoteHangStart());
}

uint32_t cp_VoteCallBusyGet() {
  if (g.rec != nullptr && g.rec->call_busy != 0) return 1;
  return cp_IsChannelModeBusy() ? 1 : 0;
}

bool cp_VoteHoldIdleCheck() {
  return !SessionBusy() && cp_VoteHoldPendingGet() == 0 && cp_VoteCallBusyGet() == 0 && Held();
}

bool cp_VoteHangAllowed() {
  if (g.rec == nullptr) return false;
  const bool trunking_quiet = !trk_IsLinkModeActive() || trk_ChannelActivityVerdict() == kVerdictMiss;
  return cp_VoteHoldIdleCheck() && path_IsOff() && trunking_quiet && g.rec->user_hold == 0;
}

bool cp_VoteHangStart() {
  if (g.rec == nullptr) return false;
  const bool allowed = cp_VoteHangAllowed();
  if (!allowed) {
    cp_VoteHangStop();
  } else if (g.rec->hang_expired != 0) {
    Post(VOTE_EV_CONTINUE);
  } else {
    const uint16_t ms = g.rec->call_landing != 0 ? g.rec->call_hang_ms : g.rec->hang_ms;
    if (ms == 0) {
      Post(VOTE_EV_CONTINUE);
    } else if (sys_TimerIsValid(g.hang)) {
      sys_TimerStart(g.hang, ms);
    }
  }
  g.rec->hang_expired = 0;
  return allowed;
}

void cp_VoteHangResume() {
  if (cp_VoteScanActive() == 0 || !Held()) return;
  RunIf(cp_VoteHangStart());
}

void cp_VoteHangExpired() {
  if (g.rec == nullptr) return;
  g.rec->hang_expired = 1;
  RunIf(cp_VoteHangStart());
}

void cp_VotePathState(uint32_t state) {
  if (g.rec == nullptr) return;
  if (state == 0) {
    RunIf(cp_VoteHangStart());
  } else if (state == 1) {
    cp_VoteHangStop();
    RunIf(cp_VoteDwellCheck());
  }
}

void cp_VoteHoldEnd() {
  if (g.rec == nullptr) return;
  g.rec->hold_pending = 0;
  if (g.rec->resume_rule != 0 && cp_VoteHangAllowed()) {
    Post(VOTE_EV_CONTINUE);
  } else {
    (void)cp_VoteHangStart();
  }
}

void cp_VoteChannelIdle() {
  if (g.rec == nullptr) return;
  if (!cp_IsChannelModeBusy() && g.rec->call_busy != 0) {
    g.rec->call_busy = 0;
    if (Held()) {
      if (g.rec->move_on_rule != 0) {
        Post(VOTE_EV_MOVE_ON);
      } else {
        (void)cp_VoteHangStart();
      }
    }
  }
  if (g.rec->deferred_hold == 0) return;
  g.rec->deferred_hold = 0;
  if (g.rec->hold_pending != 0) {
    cp_VoteHoldRequest();
  } else {
    cp_VoteHoldEnd();
  }
}

void cp_VoteCallRelease(bool hold_release) {
  if (g.rec == nullptr || cp_IsChannelModeBusy()) return;
  g.rec->call_busy = 0;
  if (!Held() || SessionBusy()) return;
  if (g.rec->move_on_rule != 0 && hold_release) {
    Post(VOTE_EV_MOVE_ON);
  } else if (g.rec->dwell_armed != 0 && cp_VoteHoldIdleCheck()) {
    Post(VOTE_EV_MOVE_ON);
  } else {
    (void)cp_VoteHangStart();
  }
}

bool cp_VoteDwellCheck() {
  if (g.rec == nullptr) return false;
  if (g.rec->dwell_limit_s == 0 || g.rec->dwell_armed == 0 || !Held() || path_IsOff() || cp_VoteCallBusyGet() != 0 ||
      SessionBusy())
    return false;
  if (cp_VoteSampleLevelAbove() != 0) {
    cp_VoteDwellStart();
  } else {
    Post(VOTE_EV_MOVE_ON);
  }
  return true;
}

void cp_VoteDwellCheckOrHang() {
  if (!cp_VoteDwellCheck()) (void)cp_VoteHangStart();
}

void cp_VoteDwellExpired() {
  if (cp_VoteScanActive() == 0 || g.rec == nullptr) return;
  g.rec->dwell_armed = 1;
  RunIf(cp_VoteDwellCheck());
}

VoteHoldView cp_VoteHoldView() {
  if (g.rec == nullptr) return {};
  const VoteHold& r = *g.rec;
  return {1,
          r.resume_rule,
          r.move_on_rule,
          r.dwell_limit_s,
          r.hang_ms,
          r.call_hang_ms,
          r.hold_pending,
          r.call_busy,
          r.call_landing,
          r.user_hold,
          r.dwell_armed,
          r.hang_expired,
          r.deferred_hold,
          static_cast<uint8_t>(sys_TimerActive(g.hang) ? 1 : 0),
          static_cast<uint8_t>(sys_TimerActive(g.dwell) ? 1 : 0)};
}

void cp_VoteHoldTestReset() { g = {}; }
