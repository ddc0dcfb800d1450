#include "calls/call_features.h"

#include <cstdio>
#include <cstring>

#include "calls/call_features_test_hooks.h"
#include "calls/indications.h"
#include "calls/service_sessions.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "trunking/cfg_channel.h"
#include "trunking/identity_texts.h"
#include "trunking/registration_records.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint8_t kReportNode = 4;
constexpr uint8_t kReportPort = 2;
constexpr uint32_t kEventEndsRequest = 4;
constexpr uint32_t kHeldToggleState = 2;

struct Features {
  CallFeaturesView v;
  SwTimer* changeTimer;
  SwStartCount changeStarts;
};

void NoticeOwn(const char*, uint32_t, uint32_t, uint32_t, uint32_t) {}
CallFeaturesNoticeFn g_notice = NoticeOwn;

void Tell(const char* call, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
  g_notice(call, a, b, c, d);
}

Features Initial() {
  Features f{};
  f.v.heldChannel = kNone;
  f.v.changeChannel = kNone;
  return f;
}

Features g = Initial();
// Outside the state the test resets clear: the simulator sets it once.
CallReportObserver g_report_observer = nullptr;

void ClearMachine() {
  g.v.state = CALL_FEATURE_IDLE;
  g.v.owner = {nullptr, 0};
  g.v.kept = CALL_FEATURE_KEPT_NONE;
  g.v.call = {};
  g.v.group = {};
  g.v.trunkedGroup = 0;
  g.v.trunkedFirst = 0;
}

// ---- Answers, on the PERS task ------------------------------------------------------

struct OwnerAnswer {
  void (*answer)(uint8_t);
  uint8_t value;
};
void AnswerOwner(void* args) {
  const OwnerAnswer a = sys_ValueOf<OwnerAnswer>(args);
  if (a.answer != nullptr) a.answer(a.value);
}

struct Completion {
  CallFeatureDoneFn done;
  uint32_t value;
};
void Complete(void* args) {
  const Completion c = sys_ValueOf<Completion>(args);
  if (c.done != nullptr) c.done(c.value);
}

void CompleteTrunked(void* args) {
  const FeatureDoneFn done = sys_ValueOf<FeatureDoneFn>(args);
  if (done != nullptr) done();
}

// The deliveries of the CP task's completions to the PERS task.
void DeliverOwn(CallFeatureDoneFn done) { sys_PostValue(TASK_PERS, Complete, Completion{done, 0}); }
void DeliverTrunkedOwn(FeatureDoneFn done) { sys_PostValue(TASK_PERS, CompleteTrunked, done); }
constexpr CallFeaturesDeliveries kDeliveriesOwn{DeliverOwn, DeliverTrunkedOwn};
const CallFeaturesDeliveries* g_deliveries = &kDeliveriesOwn;

// ---- The machine, on the CP task ----------------------------------------------------

void Took() {
  g.v.state = CALL_FEATURE_REQUEST;
  ++g.v.requests;
}

// The CP task took the request: its completion (0) goes to the PERS task.
void Answer(CallFeatureDoneFn done) { g_deliveries->done(done); }

void CpCallRequest(void* args) {
  g.v.call = sys_ValueOf<CallFeatureCallRequest>(args);
  g.v.kept = CALL_FEATURE_KEPT_CALL;
  Took();
  Answer(g.v.call.done);
}

void CpGroupRequest(void* args) {
  g.v.group = sys_ValueOf<CallFeatureRequest>(args);
  g.v.kept = CALL_FEATURE_KEPT_GROUP;
  Took();
  Answer(g.v.group.result);
}

struct TrunkedRequest {
  uint32_t kept;  // CALL_FEATURE_KEPT_TRUNKED or _OTHER
  uint16_t group;
  uint8_t first;
  FeatureDoneFn done;
};
void CpTrunkedRequest(void* args) {
  const TrunkedRequest r = sys_ValueOf<TrunkedRequest>(args);
  g.v.kept = r.kept;
  g.v.trunkedGroup = r.group;
  g.v.trunkedFirst = r.first;
  Took();
  g_deliveries->trunked(r.done);
}

void CpEvent(void* args) {
  const uint32_t word = sys_ValueOf<uint32_t>(args);
  g.v.lastEvent = word;
  if (word == kEventEndsRequest && g.v.state == CALL_FEATURE_REQUEST) g.v.state = CALL_FEATURE_IDLE;
}

void CpRelease(void* args) {
  const uint32_t word = sys_ValueOf<uint32_t>(args);
  if (g.v.owner.answer == nullptr || word != g.v.owner.id) return;
  sys_PostValue(TASK_PERS, AnswerOwner, OwnerAnswer{g.v.owner.answer, CALL_FEATURE_RELEASED});
  g.v.owner = {nullptr, 0};
  g.v.state = CALL_FEATURE_IDLE;
}

void PersOwnerRegister(void* args) {
  const CallFeatureOwner owner = sys_ValueOf<CallFeatureOwner>(args);
  if (g.v.state != CALL_FEATURE_REQUEST && g.v.state != CALL_FEATURE_OWNED) {
    if (owner.answer != nullptr) owner.answer(0);
    return;
  }
  const CallFeatureOwner previous = g.v.owner;
  g.v.owner = owner;
  g.v.state = CALL_FEATURE_OWNED;
  if (previous.answer != nullptr && previous.id != owner.id) previous.answer(0);
}

// ---- The change timer, on the PERS task ---------------------------------------------

void ChangeExpired(void* args) {
  if (!sys_StartCountCurrent(&g.changeStarts, sys_ValueOf<uint32_t>(args))) return;
  g.v.changeRunning = false;
  g.v.heldChannel = kNone;
}

void ChangeFired() { sys_PostValue(TASK_PERS, ChangeExpired, sys_StartCountNow(&g.changeStarts)); }

void ChangeStop() {
  (void)sys_StartCountBump(&g.changeStarts);
  sys_TimerStopIfActive(g.changeTimer);
  g.v.changeRunning = false;
}

void CopyText(char* to, uint32_t room, const char* from) {
  uint32_t n = 0;
  for (; n + 1 < room && from[n] != 0; ++n) to[n] = from[n];
  to[n] = 0;
}

}  // namespace

void call_FeatureRequest(const CallFeatureCallRequest* request) {
  Tell("call_FeatureRequest", request->callType, request->targetUnit, request->party.unitId, request->mode);
  sys_PostValue(TASK_CP, CpCallRequest, *request);
}

void call_FeatureRequestPost(const CallFeatureRequest* request) {
  Tell("call_FeatureRequestPost", request->talkgroup, request->kind);
  sys_PostValue(TASK_CP, CpGroupRequest, *request);
}

void call_FeatureEvent(uint32_t word) {
  Tell("call_FeatureEvent", word);
  sys_PostValue(TASK_CP, CpEvent, word);
}

void call_FeatureReleasePost(uint32_t word) {
  Tell("call_FeatureReleasePost", word);
  sys_PostValue(TASK_CP, CpRelease, word);
}

void call_FeatureOwnerRegister(const CallFeatureOwner* owner) {
  Tell("call_FeatureOwnerRegister", owner->id);
  sys_PostValue(TASK_PERS, PersOwnerRegister, *owner);
}

void call_FeatureTrunkedRequest(uint8_t first, uint8_t second, FeatureDoneFn done) {
  Tell("call_FeatureTrunkedRequest", first, second);
  if (second != 0) {
    sys_PostValue(TASK_CP, CpTrunkedRequest, TrunkedRequest{CALL_FEATURE_KEPT_TRUNKED, trk_GetActiveGroupId(), first, done});
  } else if (first != 0) {
    sys_PostValue(TASK_CP, CpTrunkedRequest, TrunkedRequest{CALL_FEATURE_KEPT_OTHER, 0, first, done});
  }
}

void call_ResetCallFeatures() {
  Tell("call_ResetCallFeatures");
  ClearMachine();
  g.v.heldChannel = kNone;
  ChangeStop();
}
void call_FeatureStateReset() { call_ResetCallFeatures(); }

void call_ChangeTimer(uint16_t channel, uint32_t form) {
  Tell("call_ChangeTimer", channel, form);
  if (form == 1) {
    ChangeStop();
    return;
  }
  if (form != 0) return;
  (void)sys_StartCountBump(&g.changeStarts);
  sys_TimerStart(sys_TimerEnsureFn(&g.changeTimer, ChangeFired), CALL_FEATURE_CHANGE_MS);
  g.v.changeRunning = true;
  g.v.changeChannel = channel;
}

uint8_t call_IsHeldChannel(uint16_t channel) {
  return channel != kNone && channel == g.v.heldChannel && call_GetToggleState() == kHeldToggleState ? 1 : 0;
}

void call_FeatureCallResumes() { ++g.v.resumes; }
void call_FeatureCallKind(uint32_t kind) { g.v.callKind = kind; }
void call_FeatureHeldChannel(uint16_t channel) { g.v.heldChannel = channel; }

bool call_CallReportTemplate(CallReport* report) {
  *report = {};
  report->node = kReportNode;
  report->port = kReportPort;
  report->own_unit = trk_GetActiveUnitId();
  uint8_t enabled = 0;
  char alias[TRK_ALIAS_CHARS + 1] = {};
  uint16_t length = 0;
  trk_GetOwnAliasText(&enabled, alias, &length);
  if (enabled != 0) CopyText(report->own_alias, sizeof report->own_alias, alias);
  return true;
}

namespace {

// A party block of the report's frame: alias, the unit or talkgroup, and its
// text.
void ReportBlock(CallMessageFrame* f, uint32_t at, const char* alias, uint32_t id, const char* text) {
  call_FrameSetText(f, at, 46, alias);
  call_FramePut32(f, at + 48, id);
  call_FrameSetText(f, at + 52, 16, text);
}

constexpr uint32_t kFrameSubClassReceived = 3;
constexpr uint32_t kFrameKindPers = 1;
constexpr uint16_t kFrameFlagGroup = 1u << 5;
constexpr uint16_t kFrameModeMarked = 4u << 1;
constexpr uint32_t kIndicationOwnerPers = 0;
constexpr uint32_t kFrameChannel = 604;
constexpr uint8_t kFrameModePers = 4;
constexpr uint32_t kFrameServicePers = 4;

void SendReportFrame(const CallReport& r) {
  CallMessageFrame f{};
  call_FramePut16(&f, 0, trk_GetRegisteredField0());
  call_FramePut32(&f, 8, kFrameSubClassReceived);
  call_FramePut32(&f, 16, kFrameKindPers);
  call_FramePut16(&f, 28, static_cast<uint16_t>(kFrameFlagGroup | (r.mark != 0 || r.emergency != 0 ? kFrameModeMarked : 0)));
  uint8_t slot = 0;
  const bool shown =
      call_IsIndicationOwner(kIndicationOwnerPers, &slot) || call_ClaimIndication(kIndicationOwnerPers, &slot);
  // A report is still posted without the slot (an alert holds it), but not
  // to be shown.
  if (!shown) log_Error(CALL_LOG_REPORT_SLOT, HAL_HERE(), r.group, r.source_unit);
  call_FramePut32(&f, 32, shown ? 1 : 0);
  call_FramePut8(&f, 36, slot);
  ReportBlock(&f, CALL_FRAME_BLOCK0, r.source_alias, r.source_unit, r.source);
  ReportBlock(&f, CALL_FRAME_BLOCK1, r.talkgroup_alias, r.group, r.talkgroup);
  if (r.own_unit != 0) {
    char own[16];
    std::snprintf(own, sizeof own, "%u", static_cast<unsigned>(r.own_unit));
    ReportBlock(&f, CALL_FRAME_BLOCK2, r.own_alias, r.own_unit, own);
  }
  call_FramePut16(&f, kFrameChannel, cfg_ChannelIndexToId(trk_GetCurrentChannelIndex()));
  call_FramePut8(&f, CALL_FRAME_MODE, kFrameModePers);
  call_FramePut32(&f, CALL_FRAME_SERVICE_TYPE, kFrameServicePers);
  call_SendCallFrameFrom(&f, r.node, r.port);
}

}  // namespace

void call_CallReportSend(const CallReport* report) {
  SendReportFrame(*report);
  g.v.lastReport = *report;
  ++g.v.reports;
  if (g_report_observer != nullptr) g_report_observer(report);
  Tell("call_CallReportSend");
}

void call_CallReportObserve(CallReportObserver observer) { g_report_observer = observer; }

bool call_GroupAliasSuppressed(const char*) { return false; }

// ---- Test access ------------------------------------------------------------------

CallFeaturesView call_FeaturesTestView() {
  CallFeaturesView v = g.v;
  v.changeStale = g.changeStarts.stale;
  return v;
}

void call_FeaturesTestPowerUp() {
  g = Initial();
  g_deliveries = &kDeliveriesOwn;
}

void call_FeaturesTestReset() {
  ChangeStop();
  const SwStartCount starts = g.changeStarts;
  SwTimer* const timer = g.changeTimer;
  g = Initial();
  g_notice = NoticeOwn;
  g_deliveries = &kDeliveriesOwn;
  g.changeStarts = starts;
  g.changeTimer = timer;
}

CallFeaturesNoticeFn call_FeaturesNoticeOwn() { return NoticeOwn; }

CallFeaturesNoticeFn call_FeaturesNoticeTestSet(CallFeaturesNoticeFn notice) {
  return sys_HookSet(g_notice, notice, NoticeOwn);
}

const CallFeaturesDeliveries* call_FeaturesDeliveriesOwn() { return &kDeliveriesOwn; }

const CallFeaturesDeliveries* call_FeaturesDeliveriesTestSet(const CallFeaturesDeliveries* deliveries) {
  return sys_HookSet(g_deliveries, deliveries, &kDeliveriesOwn);
}

void call_FeaturesTestChangeExpiry() {
  uint32_t now = sys_StartCountNow(&g.changeStarts);
  ChangeExpired(&now);
}

void call_FeaturesTestStaleChangeExpiry() {
  uint32_t before = sys_StartCountNow(&g.changeStarts) - 1;
  ChangeExpired(&before);
}
