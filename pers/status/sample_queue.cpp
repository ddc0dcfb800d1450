#include "pers/status/sample_queue.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/start_hook.h"
#include "core/state_machine.h"
#include "core/task.h"
#include "core/time_base.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_levels.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/rf_owner_requests.h"

namespace {

// The queued copy: the request's fields and the link.
struct Queued {
  uint32_t channelKey;
  uint32_t context;
  uint32_t index;
  uint32_t value;
  SampleDoneFn done;
  uint8_t switchRf;
  uint8_t prepareDsp;
  uint32_t configKind;
  Queued* next;
};

struct Result {
  uint8_t ownerAwaited;
  uint8_t resultKindTwo;
  int16_t resultCode;
  uint8_t rfAwaited;
  uint8_t rfEvent;
};

struct State {
  Queued* head;
  Queued* tail;
  RfClient* client;  // created on first use, kept
  IotxrxRfConfig saved;
  bool switched;  // Measure applied a configuration that Restore puts back
  uint64_t entered_ms;
  SmCellMachine sm;
  Result result;
};
State g;

enum Event : uint32_t { EV_STEP, EV_WAITING, EV_DSP_READY, EV_DSP_REFUSED, EV_RF_STEP, EV_RESULTS };

const SmCellDef& Def();

void Fire(uint32_t event) { sm_CellDispatch(&g.sm, Def(), event); }

// Entry of a state that needs the head request.
Queued* NeedHead() {
  if (g.head == nullptr) pers_EventFsmFatal();
  return g.head;
}

void CheckComplete() {
  if (g.result.ownerAwaited == 0 && g.result.rfAwaited == 0) Fire(EV_RESULTS);
}

bool Sampling() { return g.sm.state == SAMPLE_ACQUIRE || g.sm.state == SAMPLE_MEASURE; }

// ---- RF call-backs: IO_HI posts, the CP task acts ----------------------------------

void StepCompleteOnCp(void*) { Fire(EV_RF_STEP); }

void StepComplete(const RfEvent* e) {
  void* a = sys_PostCall(TASK_CP, StepCompleteOnCp, sizeof *e);
  std::memcpy(a, e, sizeof *e);
  sys_PostCommit(TASK_CP);
}

struct OwnerResult {
  int32_t code;  // the signal in the low half-word
  uint32_t key;
  uint32_t a;
  uint32_t b;
};
static_assert(sizeof(OwnerResult) == 16);

void OwnerResultOnCp(void* args) {
  OwnerResult r;
  std::memcpy(&r, args, sizeof r);
  if (g.head == nullptr || r.key != g.head->channelKey) return;
  if (!Sampling()) log_Error(PERS_LOG_SAMPLE_LATE_RESULT, HAL_HERE(), g.sm.state, r.key);
  g.result.ownerAwaited = 0;
  g.result.resultCode = static_cast<int16_t>(r.code);
  g.result.resultKindTwo = r.b == 2 ? 1 : 0;
  if (r.a == 2 && r.b == 1) g.result.rfAwaited = 0;
  CheckComplete();
}

void OwnerResultCb(int16_t signal, uint32_t frequency, uint32_t kind, uint32_t state) {
  const OwnerResult r{signal, frequency, kind, state};
  void* a = sys_PostCall(TASK_CP, OwnerResultOnCp, sizeof r);
  std::memcpy(a, &r, sizeof r);
  sys_PostCommit(TASK_CP);
}

void RfEventOnCp(void* args) {
  const uint8_t byte = *static_cast<const uint8_t*>(args);
  if (g.head == nullptr || !Sampling()) return;
  g.result.rfEvent = byte;
  g.result.rfAwaited = 0;
  CheckComplete();
}

void RfEventCb(const uint8_t* open) {
  void* a = sys_PostCall(TASK_CP, RfEventOnCp, 1);
  *static_cast<uint8_t*>(a) = *open;
  sys_PostCommit(TASK_CP);
}

// ---- State entries ---------------------------------------------------------------

void Stamp() { g.entered_ms = sys_NowMs(); }

void EnterIdle() {
  Stamp();
  if (g.head != nullptr) log_Error(PERS_LOG_SAMPLE_IDLE_QUEUED, HAL_HERE(), 0, 0);
}

void EnterPrepare() {
  Stamp();
  const Queued* q = NeedHead();
  g.result = Result{1, 0, SAMPLE_NO_RESULT, q->switchRf, 0};
  g.switched = false;
  if (q->channelKey == 0) {
    Fire(EV_DSP_REFUSED);
  } else if (q->prepareDsp == 0) {
    Fire(EV_STEP);
  } else {
    dsp_Cmd84();
  }
}

void EnterAcquire() {
  Stamp();
  if (g.head == nullptr) {
    log_Error(PERS_LOG_SAMPLE_ACQUIRE_EMPTY, HAL_HERE(), 0, 0);
    log_Error(PERS_LOG_SAMPLE_ACQUIRE_SKIP, HAL_HERE(), 0, 0);
    return;
  }
  const Queued* q = g.head;
  iotxrx_RxConfigure(g.client, nullptr, q->channelKey, q->index, IOTXRX_PRIVATE_FILTER, 0, 0);
  iotxrx_SetOwnerRequest(OwnerResultCb, 1, 2, q->channelKey);
  iotxrx_RxStartPriority(g.client, StepComplete);
}

void EnterMeasure() {
  Stamp();
  const Queued* q = NeedHead();
  if (q->switchRf != 0) {
    if (!iotxrx_RfConfigInRange(q->configKind, q->index, q->value)) {
      // RF control stops the radio on such a configuration: sample without it.
      log_Error(PERS_LOG_SAMPLE_CONFIG_RANGE, HAL_HERE(), q->configKind << 16 | (q->index & 0xFFFF), q->value);
      g.result.rfAwaited = 0;
    } else {
      iotxrx_AudioTestOff();
      g.saved = iotxrx_GetRfConfig();
      iotxrx_SetRfConfig(q->configKind, q->index, q->value);
      g.switched = true;
      iotxrx_AddRfOwner(RfEventCb);
      iotxrx_AudioTestOn();
    }
  }
  CheckComplete();
}

void EnterRelease() {
  Stamp();
  if (g.head == nullptr) log_Error(PERS_LOG_SAMPLE_RELEASE_EMPTY, HAL_HERE(), 0, 0);
  iotxrx_ClearOwnerRequest(OwnerResultCb);
  iotxrx_RxStopPriority(g.client, StepComplete);
}

void EnterRestore() {
  Stamp();
  (void)NeedHead();
  dsp_Cmd85();
  if (g.switched) {
    iotxrx_AudioTestOff();
    iotxrx_RemoveRfOwner(RfEventCb);
    iotxrx_SetRfConfig(g.saved.kind, g.saved.index, g.saved.value);
    iotxrx_AudioTestOn();
    g.switched = false;
  }
  Fire(EV_STEP);
}

void RemoveHead() {
  Queued* q = g.head;
  if (q->next != nullptr) {
    if (q == g.tail) log_Error(PERS_LOG_SAMPLE_HEAD_NO_TAIL, HAL_HERE(), 0, 0);
    g.head = q->next;
  } else {
    if (q != g.tail) log_Error(PERS_LOG_SAMPLE_TAIL_MISMATCH, HAL_HERE(), 0, 0);
    g.head = g.tail = nullptr;
  }
  sys_Free(q);
}

void EnterComplete() {
  Stamp();
  const Queued* q = NeedHead();
  if (q->done != nullptr) q->done(q->context, q->value, g.result.rfEvent, g.result.resultCode);
  RemoveHead();
  Fire(g.head != nullptr ? EV_WAITING : EV_STEP);
}

constexpr SmEntryFn kEntry[SAMPLE_STATES] = {&EnterIdle,    &EnterPrepare, &EnterAcquire, &EnterMeasure,
                                             &EnterRelease, &EnterRestore, &EnterComplete};

constexpr int32_t I = sm_Ignore(SAMPLE_STATES);   // "-"
constexpr int32_t X = sm_Invalid(SAMPLE_STATES);  // "x": logged with state and event

// clang-format off
constexpr int32_t kCells[SAMPLE_STATES * SAMPLE_EVENTS] = {
    //              STEP WAITING READY REFUSED RF_STEP RESULTS
    /* 0 Idle     */ I,   1,      X,    X,      X,      I,
    /* 1 Prepare  */ 2,   I,      2,    6,      X,      I,
    /* 2 Acquire  */ I,   I,      X,    X,      3,      I,
    /* 3 Measure  */ I,   I,      X,    X,      X,      4,
    /* 4 Release  */ I,   I,      X,    X,      5,      I,
    /* 5 Restore  */ 6,   I,      X,    X,      X,      I,
    /* 6 Complete */ 0,   1,      X,    X,      X,      I,
};
// clang-format on
static_assert(sizeof kCells / sizeof kCells[0] == SAMPLE_STATES * SAMPLE_EVENTS);

constexpr SmCellDef kDef{SAMPLE_STATES, SAMPLE_EVENTS, kCells, kEntry, PERS_LOG_SAMPLE_INVALID, 0};
const SmCellDef& Def() { return kDef; }

void StartMachine() {
  // A client from before a restart of RF control is no longer valid.
  if (g.client == nullptr || !iotxrx_RxClientValid(g.client))
    g.client = iotxrx_RxClientCreate(RxConfig{0, 0, IOTXRX_PRIVATE_FILTER, 0, 0});
  if (g.client == nullptr) log_Error(PERS_LOG_SAMPLE_NO_CLIENT, HAL_HERE(), 0, 0);
  if (g.head != nullptr) log_Error(PERS_LOG_SAMPLE_START_HEAD, HAL_HERE(), 0, 0);
  if (g.tail != nullptr) log_Error(PERS_LOG_SAMPLE_START_TAIL, HAL_HERE(), 0, 0);
  sm_CellStart(&g.sm, kDef);
}

void SubmitOwn(const SampleRequest* r) {
  if (!sm_CellStarted(&g.sm)) StartMachine();
  auto* q = static_cast<Queued*>(sys_Malloc(sizeof(Queued)));
  *q = Queued{r->channelKey, r->context, r->index,      r->value, r->done,
              r->switchRf,   r->prepareDsp, r->configKind, nullptr};
  if (g.head == nullptr) {
    if (g.tail != nullptr) log_Error(PERS_LOG_SAMPLE_STRAY_TAIL, HAL_HERE(), 0, 0);
    if (!sm_CellStarted(&g.sm) || g.sm.state != SAMPLE_IDLE)
      log_Error(PERS_LOG_SAMPLE_NOT_IDLE, HAL_HERE(), g.sm.state, 0);
    g.head = g.tail = q;
    Fire(EV_WAITING);
    return;
  }
  if (g.tail == nullptr || g.tail->next != nullptr) sys_Fatal(0, 0, HAL_HERE());
  g.tail->next = q;
  g.tail = q;
}

SampleSubmitFn g_submit = SubmitOwn;

}  // namespace

void pers_SampleSubmit(const SampleRequest* r) {
  if (r == nullptr) sys_Fatal(0, 0, HAL_HERE());
  g_submit(r);
}

void pers_MeasureRequest(const SampleRequest* r) { pers_SampleSubmit(r); }

bool pers_SampleBusy() { return sm_CellStarted(&g.sm) && g.sm.state != SAMPLE_IDLE; }

uint32_t pers_SampleStatusWord() {
  const uint32_t since = static_cast<uint32_t>(sys_NowMs() - g.entered_ms) & 0xFFFF;
  uint32_t w = since << 16;
  if (g.head != nullptr) {
    w |= 1u << 15;
    w |= static_cast<uint32_t>(g.head->switchRf & 1) << 14;
    w |= (g.head->configKind & 3) << 12;
    w |= static_cast<uint32_t>(g.head->prepareDsp & 1) << 8;
  }
  w |= sm_CellStarted(&g.sm) ? g.sm.state & 0xFF : 0xFF;
  return w;
}

void pers_SampleDspReady() { Fire(EV_DSP_READY); }
void pers_SampleDspRefused() { Fire(EV_DSP_REFUSED); }

void pers_EventFsmFatal() {
  const uint32_t state = sm_CellStarted(&g.sm) ? g.sm.state : 0xFFFFFFFFu;
  sys_Fatal(state, g.sm.last_event, HAL_HERE());
}

SampleSubmitFn pers_SampleSubmitOwn() { return SubmitOwn; }

SampleSubmitFn pers_SampleSubmitTestSet(SampleSubmitFn fn) { return sys_HookSet(g_submit, fn, SubmitOwn); }

uint32_t pers_SampleState() { return sm_CellStarted(&g.sm) ? g.sm.state : SAMPLE_STATES; }

// Forgets queue, machine and client without freeing: after a power-up of the
// test machine they belong to an earlier heap and RF control.
void pers_SampleReset() { g = State{}; }
