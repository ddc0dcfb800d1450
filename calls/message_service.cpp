#include "calls/message_service.h"

#include <cstdio>
#include <cstring>

#include "calls/activity_stack.h"
#include "calls/channel_selection.h"
#include "calls/data_path.h"
#include "calls/data_support.h"
#include "calls/received_framing.h"
#include "calls/status_transfer.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "messages/pers.h"

namespace {

constexpr uint32_t kService = 2;  // the arbiter's class and the status transfer's service

// Network fields of the destination.
constexpr uint32_t kFieldNeedsAnswer = 0x1150E;
constexpr uint32_t kFieldDisplay = 0x11522;
constexpr uint32_t kFieldShowMode1 = 0x11514;
constexpr uint32_t kFieldShowMode2 = 0x11515;
constexpr uint32_t kFieldShowSubKind3 = 0x11516;
// The network's call-option record (table 0x133) is the profile record its
// field 0x1152C names; its presentation option and option value.
constexpr uint32_t kFieldOptionRecord = 0x1152C;
constexpr uint32_t kFieldOptionValue = 0x13300;
constexpr uint32_t kFieldPresentation = 0x13304;

constexpr uint16_t kTrunkedType = 3;

// Close reasons asked of the activity, and the ones its filter reads.
constexpr uint32_t kCloseConfirmed = 13;
constexpr uint32_t kCloseEnded = 17;
constexpr uint32_t kCloseAnswered = 12;
constexpr uint32_t kCloseYield = 15;

// Payload offsets (received_classify.h).
constexpr uint32_t kPayloadDelivery = 20;
constexpr uint32_t kPayloadAnswerMode = 24;
constexpr uint32_t kPayloadAddressType = 36;
constexpr uint32_t kPayloadPresentation = 37;
constexpr uint32_t kPayloadFirstLength = 38;
constexpr uint32_t kPayloadSecondLength = 39;
constexpr uint32_t kPayloadFirst = 40;
constexpr uint32_t kPayloadSecond = 63;
constexpr uint32_t kPayloadExtra = 76;
constexpr uint32_t kTextRoom = 13;

enum : uint32_t {
  S_IDLE = 0,
  S_BUILDING = 1,
  S_PRESENTED = 2,
  S_ANSWERED = 3,
  S_FINISHING = 4,
  S_END = 5,
  S_CANCELLED_RESULT = 7,
  S_RESULT_EARLY = 9,
  S_CANCELLED = 11,
  S_CONFIRMED = 12,
  S_CONFIRMED_CANCELLED = 13,
  S_FINISH_CANCELLED = 14,
};

// The call activity's context: the request, whether the message is of kind
// 6, the source address and the source as a number; and the marks of the
// activity's event filter.
struct MessageContext {
  ServiceRequestRecord* request;
  uint8_t kind6;
  uint8_t zero;
  uint32_t source;
  uint32_t number;
  uint8_t confirmMark;
  uint8_t answerMark;
};

struct Service {
  uint32_t state;
  uint8_t confirmSeen;
  uint8_t answerSeen;
  uint8_t answerSkipped;
  uint8_t presentFirst;   // the message counts as presented without a confirmation
  uint8_t presentSecond;  // a confirmation raises kind 6 instead of cancelling
  uint8_t direct;         // the data path presents the message itself
  ServiceRequestRecord* request;  // the arbiter's class-2 slot; null when idle
};
Service g = {};
// The entries a test of the arbiter may take over, set at start-up to the
// service's own (their bodies are below).
void ServiceInit();
void ServiceSubmit(ServiceRequestRecord* request);
void ServiceCancel(uint32_t flag);
bool ServiceBusy();
bool ServiceFinishing();
void ServiceResult(uint16_t id);
void ServiceContinue();
constexpr MessageServiceEntries kOwnEntries = {ServiceInit,      ServiceSubmit, ServiceCancel,  ServiceBusy,
                                               ServiceFinishing, ServiceResult, ServiceContinue};
const MessageServiceEntries* g_entries = &kOwnEntries;

const uint8_t* Payload(const ServiceRequestRecord* r) { return static_cast<const uint8_t*>(r->payload); }
uint32_t Word(const ServiceRequestRecord* r, uint32_t offset) { return sys_GetBe32(Payload(r) + offset); }
uint32_t KindOf(const ServiceRequestRecord* r) { return Word(r, SVC_MSG_KIND); }
uint32_t SubKindOf(const ServiceRequestRecord* r) { return Word(r, SVC_MSG_SUBKIND); }
uint32_t FlavourOf(const ServiceRequestRecord* r) { return Word(r, SVC_MSG_FLAVOUR); }

uint32_t NetField(uint32_t id, uint16_t channel, uint32_t bits) {
  uint16_t network = CFG_NONE;
  if (!cfg_GetChannelNetwork(channel, &network) || !cfg_HasRecord(id, network)) return 0;
  return cfg_Read(id, network, bits);
}

uint32_t OptionField(uint32_t id, uint16_t channel, uint32_t bits) {
  const uint16_t record = call_CallOptionRecord(channel);
  return cfg_HasRecord(id, record) ? cfg_Read(id, record, bits) : 0;
}

void LogEvent(uint32_t code) { log_Error(MSG_SERVICE_LOG_EVENT, HAL_HERE(), g.state, code); }

void SetResult(uint32_t result) {
  if (g.request != nullptr) g.request->result = result;
}

void SendCpHead(uint16_t id) {
  const TaskMessage m = {8, id, MSG_KIND_PLAIN};
  sys_SendCopy(TASK_CP, &m);
}

void OneShotStart() {
  // The transfer of the slot layer starts with the session unless the
  // message is a status with a preset value (flavour 4), which answers itself.
  msg_OneShotStart(0, 0, 0, FlavourOf(g.request) != 4 ? 1 : 0);
}

void End() {
  const uint32_t result = g.request != nullptr ? g.request->result : 1;
  g.state = S_IDLE;
  g.request = nullptr;
  alignas(8) uint8_t m[SERVICE_DONE_BYTES];
  msg_ServiceDonePut(m, MSG_ID_SERVICE_DONE, {kService, result, 0});
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void FinishStep() {
  switch (g.state) {
    case S_IDLE:
    case S_ANSWERED:
    case 6:
    case S_CANCELLED:
    case S_CONFIRMED:
    case S_CONFIRMED_CANCELLED:
    case S_FINISH_CANCELLED:
      g.state = S_FINISHING;
      // The automatic status transfer's result ends the wait.
      if (call_SessionServiceBusyFor(kService)) return;
      g.state = S_END;
      End();
      return;
    case S_FINISHING:
    case 8:
    case 10:
      g.state = S_END;
      End();
      return;
    default:
      LogEvent(MSG_EV_FINISH);
      return;
  }
}

void AfterCancel() {
  if (call_SessionServiceBusyFor(kService)) (void)call_RequestSessionCancel();
  FinishStep();
}

void Cancel(uint32_t flag) {
  (void)flag;  // both flags cancel alike here; the arbiter reads them
  switch (g.state) {
    case S_PRESENTED:
      g.state = S_CANCELLED;
      SetResult(2);
      call_RaiseMessageEnded(1);
      (void)call_RequestActivityClose(kCloseEnded);
      AfterCancel();
      return;
    case S_FINISHING:
      g.state = S_FINISH_CANCELLED;
      SetResult(2);
      call_PostMessageEnded(1);
      AfterCancel();
      return;
    case S_CONFIRMED:
      g.state = S_CONFIRMED_CANCELLED;
      SetResult(2);
      call_PostMessageEnded(g.direct != 0 ? 0 : 1);
      AfterCancel();
      return;
    case S_RESULT_EARLY:
      g.state = S_CANCELLED_RESULT;
      return;
    case S_IDLE:
    case S_FINISH_CANCELLED:
      return;
    default:
      LogEvent(MSG_EV_CANCEL);
      return;
  }
}

void Answer() {
  if (g.state != S_PRESENTED) {
    LogEvent(MSG_EV_CONFIRM);
    return;
  }
  g.state = S_ANSWERED;
  g.answerSeen = 1;
  SetResult(0);
  if (g.direct != 0) {
    call_RaiseMessageShownDirect();
  } else {
    call_RaiseMessageShown();
  }
  if (g.confirmSeen == 0) g.request->restricted = 0;
  if (KindOf(g.request) != 1) {
    call_PostMessageEnded(1);
  } else if (NetField(kFieldNeedsAnswer, g.request->destination, 1) == 0 && !msg_OneShotActive() &&
             g.direct == 0) {
    OneShotStart();
  }
  FinishStep();
}

void Confirm() {
  g.confirmSeen = 1;
  switch (g.state) {
    case S_PRESENTED:
      if (g.answerSkipped != 0 || g.presentFirst != 0) return;
      if (call_MessageNeedsAnswer(g.request) != 0 && msg_OneShotActive()) {
        Answer();
        return;
      }
      SetResult(0);
      g.state = S_CONFIRMED;
      if (g.presentSecond != 0) {
        call_RaiseMessageKind6();
      } else {
        Cancel(2);
      }
      (void)call_RequestActivityClose(kCloseConfirmed);
      return;
    case S_IDLE:
    case S_FINISH_CANCELLED:
      return;
    default:
      LogEvent(MSG_EV_CONFIRM);
      return;
  }
}

void BuildAndSend() {
  g.state = S_PRESENTED;
  g.confirmSeen = 0;
  g.answerSeen = 0;
  g.answerSkipped = 0;
  const uint8_t needsAnswer = call_MessageNeedsAnswer(g.request);
  auto* msg = static_cast<uint8_t*>(sys_Malloc(MSG_RECORD_BYTES));
  call_BuildMessageRecord(g.request, needsAnswer, msg);
  call_FrameReceivedMessage(msg);
  sys_SendMessage(TASK_PERS, MSG_SERVICE_RECORD_ID, reinterpret_cast<TaskMessage*>(msg));
  if (KindOf(g.request) == 1 && needsAnswer != 0 && g.direct == 0) OneShotStart();
}

void Start(ServiceRequestRecord* request) {
  if (g.state != S_IDLE) {
    LogEvent(MSG_EV_START);
    return;
  }
  g.request = request;
  g.state = S_BUILDING;
  const uint16_t channel = request->destination;
  const uint8_t option = OptionField(kFieldPresentation, channel, 8) != 0 ? 1 : 0;
  g.presentFirst = option;
  g.presentSecond = option;
  if (FlavourOf(request) == 4 && OptionField(kFieldOptionValue, channel, 8) == 2) g.presentFirst = 1;
  g.direct = 0;
  if (call_IsSelectionHeld()) SendCpHead(MSG_SERVICE_CP_HOLD);
  if (call_MessageDisplayAllowed(channel, Payload(request))) {
    if (FlavourOf(request) == 2 && call_GetTopActivitySubtype() == 5) {
      // The data path presents it itself; the direct flag keeps the
      // one-shot session from starting.
      g.direct = 1;
    } else {
      const StatusTransferRequest transfer = {kService, 0xFFFF, 0xFFFF, 1, 1};
      msg_DataPathQueueRequestService(&transfer);
    }
  }
  BuildAndSend();
}

// ---- The call activity's operations --------------------------------------------------

void ActivityStarted(void* user, uint32_t) {
  auto* c = static_cast<MessageContext*>(user);
  Start(c->request);
}

// Taken off before it ran (or refused): the request still waits for its end.
void EndUnstarted(const MessageContext* c) {
  if (g.state != S_IDLE || g.request != c->request || g.request == nullptr) return;
  SetResult(1);
  End();
}

void ActivityFinished(uint32_t, uint32_t, void* user, uint32_t) {
  EndUnstarted(static_cast<MessageContext*>(user));
}

void ActivityRejected(uint32_t, uint32_t, void* user) { EndUnstarted(static_cast<MessageContext*>(user)); }

// The event filter: the confirmation (13, 17) and the answer (12) are both
// needed before the activity closes.
uint32_t ActivityMayClose(uint32_t reason, void* user) {
  auto* c = static_cast<MessageContext*>(user);
  if (reason == kCloseConfirmed || reason == kCloseEnded) c->confirmMark = 1;
  if (reason == kCloseAnswered) c->answerMark = 1;
  if (reason == kCloseConfirmed || reason == kCloseEnded || reason == kCloseAnswered) {
    if (c->confirmMark == 0 || c->answerMark == 0) return 0;
    if (call_IsSelectionHeld()) SendCpHead(MSG_SERVICE_CP_RELEASE);
    return 2;
  }
  if (reason == kCloseYield) return c->answerMark != 0 ? 2 : 0;
  return 0;
}

// The close check: a data request to the same address on a sub-type 6 data
// path waits its turn; a call session pushes above; anything else cancels
// the message, which then closes itself.
uint32_t ActivityYield(uint32_t, uint32_t requesterType, void*) {
  if (requesterType >= 36 && requesterType <= 40 && call_GetTopActivitySubtype() == 6 &&
      call_IsSameActivityQueued() != 0)
    return 3;
  if (requesterType == 33) return 2;
  Cancel(1);
  return 1;
}

uint32_t ActivityRelease(void*) { return 1; }

const CallActivityOps kMessageOps = {ActivityStarted, ActivityFinished, ActivityMayClose, ActivityYield,
                                     ActivityRejected, ActivityRelease, nullptr, nullptr};

uint32_t HexNumber(const uint8_t* text, uint8_t length) {
  uint32_t v = 0;
  for (uint8_t i = 0; i < length && i < 8; ++i) {
    const uint8_t ch = text[i];
    uint32_t d = 0;
    if (ch >= '0' && ch <= '9') {
      d = ch - '0';
    } else if (ch >= 'A' && ch <= 'F') {
      d = ch - 'A' + 10;
    } else if (ch >= 'a' && ch <= 'f') {
      d = ch - 'a' + 10;
    } else {
      return 0;
    }
    v = v << 4 | d;
  }
  return v;
}

uint32_t FrameKind(uint32_t subKind, uint32_t answerMode) {
  switch (subKind) {
    case 0:
      return answerMode == 2 ? 11 : 10;
    case 1:
      return 4;
    case 2:
      return 12;
    case 3:
      return 5;
    case 4:
      return 3;
    case 5:
      return 18;
    case 6:
      return 10;
    default:
      log_Error(MSG_SERVICE_LOG_FRAME_KIND, HAL_HERE(), subKind, 0);
      return 10;
  }
}

uint32_t RecordKind(uint32_t flavour) {
  switch (flavour) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 3;
    case 4:
      return 4;
    default:
      log_Error(MSG_SERVICE_LOG_RECORD_KIND, HAL_HERE(), flavour, 0);
      return 0;
  }
}

uint32_t PresentationMode(uint32_t kind) {
  switch (kind) {
    case 4:
      return 1;
    case 6:
      return 6;
    case 1:
      return 0;
    default:
      log_Error(MSG_SERVICE_LOG_MODE, HAL_HERE(), kind, 0);
      return 0;
  }
}

uint8_t TextLength(const uint8_t* p, uint32_t at) { return p[at] > kTextRoom ? kTextRoom : p[at]; }

}  // namespace

namespace {

void ServiceInit() {
  g = {};
}

}  // namespace

void call_MessageServiceInit() {
  g_entries->init();
}

namespace {

void ServiceSubmit(ServiceRequestRecord* request) {
  if (g.request != nullptr) {
    LogEvent(MSG_EV_START);
    return;
  }
  g.request = request;
  const uint8_t* p = Payload(request);
  auto* c = static_cast<MessageContext*>(sys_Calloc(1, sizeof(MessageContext)));
  c->request = request;
  c->kind6 = KindOf(request) == 6 ? 1 : 0;
  c->source = sys_GetBe32(p);
  c->number = HexNumber(p + kPayloadFirst, TextLength(p, kPayloadFirstLength));
  (void)call_PushActivity(request->destination, call_MessageActivityType(KindOf(request), SubKindOf(request)),
                          request->clientNode, request->clientPort, c, &kMessageOps);
}

}  // namespace

void call_MessageServiceSubmit(ServiceRequestRecord* request) {
  g_entries->submit(request);
}

namespace {

void ServiceCancel(uint32_t flag) {
  Cancel(flag);
}

}  // namespace

void call_MessageServiceCancel(uint32_t flag) {
  g_entries->cancel(flag);
}
namespace {

bool ServiceBusy() {
  return g.request != nullptr || g.state != S_IDLE;
}

}  // namespace

bool call_MessageServiceBusy() {
  return g_entries->busy();
}
namespace {

bool ServiceFinishing() {
  return g.state == S_CONFIRMED;
}

}  // namespace

bool call_MessageServiceFinishing() {
  return g_entries->finishing();
}
uint32_t call_MessageServiceState() { return g.state; }

namespace {

void ServiceResult(uint16_t id) {
  if (id == MSG_ID_TRANSFER_DONE) {
    switch (g.state) {
      case S_BUILDING:
        g.state = S_RESULT_EARLY;
        return;
      case S_FINISHING:
        g.state = S_END;
        End();
        return;
      case S_IDLE:
      case S_PRESENTED:
      case S_CONFIRMED:
      case S_FINISH_CANCELLED:
        return;
      default:
        LogEvent(MSG_EV_RESULT_DONE);
        return;
    }
  }
  switch (g.state) {
    case S_FINISHING:
      g.state = S_END;
      End();
      return;
    case S_IDLE:
    case S_FINISH_CANCELLED:
      return;
    default:
      LogEvent(id == MSG_ID_TRANSFER_CANCELLED ? MSG_EV_RESULT_CANCELLED : MSG_EV_RESULT_FAILED);
      return;
  }
}

}  // namespace

void call_MessageServiceResult(uint16_t id) {
  g_entries->result(id);
}

namespace {

void ServiceContinue() {
  if (g.state == S_PRESENTED) {
    Answer();
  } else {
    call_MessageServiceCloseStep();
  }
}

}  // namespace

void call_MessageServiceContinue() {
  g_entries->continueStep();
}

void call_MessageServiceConfirm() { Confirm(); }

bool call_MsgServiceReady() { return g.state == S_PRESENTED || g.state == S_CONFIRMED; }

bool call_MsgServiceClaim() {
  if (!call_MsgServiceReady() || g.request == nullptr || KindOf(g.request) == 6) return false;
  call_MessageServiceContinue();
  return true;
}

void call_MessageServiceCloseStep() {
  switch (g.state) {
    case S_PRESENTED:
    case S_CONFIRMED:
      g.state = S_FINISHING;
      call_RaiseMessageEnded(1);
      (void)call_RequestActivityClose(kCloseEnded);
      if (!call_SessionServiceBusyFor(kService)) FinishStep();
      return;
    case S_IDLE:
    case S_FINISH_CANCELLED:
      return;
    default:
      LogEvent(MSG_EV_CLOSE);
      return;
  }
}

bool call_MessageDisplayAllowed(uint16_t channel, const uint8_t* payload) {
  if (cfg_GetChannelNetworkType(channel) == kTrunkedType || NetField(kFieldDisplay, channel, 16) == 0) return false;
  if (sys_GetBe32(payload + kPayloadDelivery) != 1) return false;
  switch (sys_GetBe32(payload + SVC_MSG_SUBKIND)) {
    case 3:
      return NetField(kFieldShowSubKind3, channel, 1) != 0;
    case 4:
      return true;
    case 0: {
      const uint32_t mode = sys_GetBe32(payload + kPayloadAnswerMode);
      if (mode == 1) return NetField(kFieldShowMode1, channel, 1) != 0;
      if (mode == 2) return NetField(kFieldShowMode2, channel, 1) != 0;
      return false;
    }
    default:
      return false;
  }
}

uint8_t call_MessageNeedsAnswer(const ServiceRequestRecord* request) {
  if (NetField(kFieldNeedsAnswer, request->destination, 1) != 0) return 1;
  if (Word(request, kPayloadDelivery) == 2) return 1;
  return FlavourOf(request) == 4 && SubKindOf(request) != 6 ? 1 : 0;
}

void call_BuildMessageRecord(const ServiceRequestRecord* request, uint8_t needsAnswer,
                             uint8_t out[MSG_RECORD_BYTES]) {
  const uint8_t* p = Payload(request);
  std::memset(out, 0, MSG_RECORD_BYTES);
  *reinterpret_cast<TaskMessage*>(out) = {MSG_RECORD_BYTES, MSG_SERVICE_RECORD_ID, MSG_KIND_HEAP_BUILT};
  const uint32_t answerMode = Word(request, kPayloadAnswerMode);
  sys_PutBe32(out + 12, FrameKind(SubKindOf(request), answerMode));
  sys_PutBe32(out + 16, RecordKind(FlavourOf(request)));
  sys_PutBe32(out + 20, sys_GetBe32(p));
  sys_PutBe16(out + 24, request->destination);
  sys_PutBe32(out + 28, PresentationMode(KindOf(request)));
  out[32] = needsAnswer;
  out[33] = p[kPayloadAddressType];
  const uint8_t first = TextLength(p, kPayloadFirstLength);
  out[34] = first;
  std::memcpy(out + 35, p + kPayloadFirst, 2);
  out[37] = first;
  std::memcpy(out + 38, p + kPayloadFirst, first);
  const uint8_t second = TextLength(p, kPayloadSecondLength);
  out[51] = second;
  std::memcpy(out + 52, p + kPayloadSecond, second);
  sys_PutBe16(out + 66, static_cast<uint16_t>(answerMode));
  sys_PutBe32(out + 68, sys_GetBe32(p));
  sys_PutBe32(out + 72, sys_GetBe32(p + kPayloadExtra));
  out[76] = p[kPayloadPresentation];
}

uint32_t call_MessageActivityType(uint32_t kind, uint32_t subKind) {
  switch (subKind) {
    case 0:
      return 36;
    case 1:
      return 37;
    case 2:
      return 38;
    case 3:
      return 39;
    case 4:
    case 5:
      return kind == 6 ? 41 : 40;
    case 6:
      return 42;
    default:
      return 47;
  }
}

uint16_t call_CallOptionRecord(uint16_t channel) {
  return static_cast<uint16_t>(NetField(kFieldOptionRecord, channel, 16));
}

void call_OnMsg1C28() { Confirm(); }

void call_OnMsg2830() {
  (void)call_CancelServiceActivities();
  if (g.state == S_PRESENTED) Answer();
}

const MessageServiceEntries* call_MessageServiceEntriesOwn() { return &kOwnEntries; }

const MessageServiceEntries* call_MessageServiceEntriesTestSet(const MessageServiceEntries* entries) {
  const MessageServiceEntries* before = g_entries;
  g_entries = entries != nullptr ? entries : &kOwnEntries;
  return before;
}

void call_MessageServiceTestReset() { g = {}; }
void call_MessageServiceTestSet(uint32_t state, ServiceRequestRecord* request) {
  g = {};
  g.state = state;
  g.request = request;
}
