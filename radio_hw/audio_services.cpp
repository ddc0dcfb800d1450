#include "radio_hw/audio_services.h"

#include <cstring>
#include <ctime>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/ptr_array.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/audio_outputs.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/dsp_sound_gen.h"
#include "radio_hw/upcalls.h"
#include "radio_hw/va_slots.h"

namespace {

// ---- Playback machine tables ----------------------------------------------------------

enum : uint32_t { kIdle, kRequesting, kPreparing, kWaitHardware, kPlaying, kStopping, kGap, kFlushing, kReleasing,
  kStates };
enum : uint32_t { kRequestQueued, kGranted, kPreempted, kRequestDone, kQueueEmpty, kSettleTimeout, kReleaseDone,
  kHardwareFree, kAbort, kGrantTimeout, kGapDone, kEvents };
constexpr int32_t D = 10;  // nothing
constexpr int32_t X = 11;  // invalid event, logged
constexpr int32_t kCells[kStates][kEvents] = {
    /* 0 Idle         */ {1, X, X, X, X, D, X, 8, D, D, X},
    /* 1 Requesting   */ {D, 2, X, X, X, D, D, D, 8, 7, X},
    /* 2 Preparing    */ {D, X, 7, X, X, 3, D, D, 8, D, X},
    /* 3 WaitHardware */ {D, X, 7, X, X, D, X, 4, 8, D, X},
    /* 4 Playing      */ {D, X, D, 4, 6, D, 7, D, 5, D, D},
    /* 5 Stopping     */ {D, X, D, 4, X, D, X, D, D, D, X},
    /* 6 Gap          */ {4, X, D, D, X, D, X, D, D, D, 8},
    /* 7 Flushing     */ {D, D, X, D, D, D, 8, D, D, D, D},
    /* 8 Releasing    */ {D, X, D, D, X, D, 0, D, D, D, X},
};
static_assert(D == sm_Ignore(kStates) + 1 && X == sm_Invalid(kStates));

void EnterIdle();
void EnterRequesting();
void EnterPreparing();
void EnterWaitHardware();
void EnterPlaying();
void EnterStopping();
void EnterGap();
void EnterFlushing();
void EnterReleasing();
constexpr SmEntryFn kEntries[kStates] = {EnterIdle,    EnterRequesting, EnterPreparing, EnterWaitHardware, EnterPlaying,
                                         EnterStopping, EnterGap,       EnterFlushing,  EnterReleasing};
// The playback machine drops an event it does not know instead of stopping.
constexpr SmCellDef kPlayback = {kStates, kEvents, &kCells[0][0], kEntries, AUD_LOG_PLAYBACK_EVENT,
                                 SM_DROP_HIGH_EVENTS};
static_assert(kIdle == 0, "the machine starts in its state 0");

// ---- State ------------------------------------------------------------------------------

enum : uint32_t { kGrantTimer, kSettleTimer, kGapTimer, kHoldTimer, kTimers };

struct Tone {
  bool enabled;
  const ToneStep* seq;
  uint32_t index;
  uint32_t bit;  // next pattern bit to play
  bool stop_request;
  AudioSegment segment;
};

struct Playback {
  SmCellMachine machine;
  PtrArray* queue;  // heap copies of AudioRequest; under the scheduler lock
  AudioRequest current;
  uint32_t status;
  SwTimer* timers[kTimers];
  bool granted;
  bool preempted;
  uint16_t tone_level;
  SwTimer* pause_timer;
  Tone tone;
};
Playback g_play;

// Recording: 7 states x 10 events.
enum : uint32_t { kRecEnable, kRecAck1, kRecDisable, kRecAck2, kRecMark, kRecAck3, kRecOpened, kRecClosed,
  kRecTimer, kRecUnused, kRecEvents };
constexpr uint32_t kRecStates = 7;
struct Recording {
  uint32_t state;
  uint32_t bitmap;  // handles in use; with interrupts disabled
  uint32_t count;   // handles open
  uint32_t pool;    // handles in the pool
  SwTimer* timer;
  bool capable;
  bool open;
  bool mark_request;
  bool ready;
};
Recording g_rec;

void Dispatch(uint32_t event) { sm_CellDispatch(&g_play.machine, kPlayback, event); }

void OnEvent(void* args) {
  uint32_t e;
  memcpy(&e, args, sizeof e);
  Dispatch(e);
}

// Posts one machine event word to the CP task, where fn dispatches it.
void PostWord(DeferredFn fn, uint32_t event) {
  void* args = sys_PostCall(TASK_CP, fn, sizeof event);
  memcpy(args, &event, sizeof event);
  sys_PostCommit(TASK_CP);
}

void PostEvent(uint32_t event) { PostWord(OnEvent, event); }

// Timer context: the expiry becomes an event on the CP task.
void TimerExpired(uint32_t* event) { PostEvent(*event); }

// Arbiter call-backs (CP task); they only post.
void ArbiterGiveUp() {
  g_play.preempted = true;
  PostEvent(kPreempted);
}
void ArbiterGranted() {
  g_play.granted = true;
  g_play.preempted = false;
  PostEvent(kGranted);
}
void ArbiterConfirmed() { PostEvent(kHardwareFree); }
constexpr CpAudioCallback kArbiter[3] = {ArbiterGiveUp, ArbiterGranted, ArbiterConfirmed};

void StopTimers() {
  for (SwTimer* t : g_play.timers)
    if (t != nullptr) sys_TimerStop(t);
}

void DeleteTimers() {
  for (SwTimer*& t : g_play.timers)
    if (t != nullptr) sys_TimerDelete(&t);
}

void SendSegment(const AudioSegment& s) {
  uint8_t b[16];
  ioapas_SegmentEncode(s, b);
  dsp_Cmd10(b);
}

constexpr AudioSegment kSilence = {0, AUD_SILENT_FREQ, AUD_SILENT_FREQ, AUD_SEGMENT_CONSTANT, 0, 0, 0, 0};

void Complete() {
  ioapas_SetTonePlaying(false);
  Dispatch(kRequestDone);
}

uint32_t QueueCount() {
  KernSchedLockGuard lock;
  return g_play.queue != nullptr ? sys_PtrArrayCount(g_play.queue) : 0;
}

void Flush() {
  for (;;) {
    AudioRequest* r;
    {
      KernSchedLockGuard lock;
      r = g_play.queue != nullptr ? static_cast<AudioRequest*>(sys_PtrArrayPopFront(g_play.queue)) : nullptr;
    }
    if (r == nullptr) return;
    const AudioDoneFn cb = r->callback;
    sys_Free(r);
    if (cb != nullptr) {
      const uint32_t killed = AUD_STATUS_KILLED;
      cb(&killed);
    }
  }
}

// ---- Request kinds ------------------------------------------------------------------------

void PauseExpired(void*) {
  if (g_play.pause_timer == nullptr) return;
  sys_TimerDelete(&g_play.pause_timer);
  Complete();
}
void PauseTimer(uint32_t*) { sys_PostCallNoArgs(TASK_CP, PauseExpired); }

uint32_t PauseStart(const AudioRequest& r) {
  SendSegment(kSilence);
  if (g_play.pause_timer == nullptr) g_play.pause_timer = sys_TimerCreateArg(PauseTimer, 0);
  sys_TimerStart(g_play.pause_timer, r.param.pause_ms);
  return 1;
}
void PauseStop() {
  if (g_play.pause_timer == nullptr) return;
  sys_TimerDelete(&g_play.pause_timer);
  Complete();
}

void ToneInit() {
  g_play.tone.enabled = true;
  g_play.tone_level = AUD_TONE_LEVEL_DEFAULT;
  g_play.tone.bit = 0;
  g_play.tone.seq = nullptr;
  g_play.tone.segment = {0, AUD_SILENT_FREQ, AUD_SILENT_FREQ, AUD_SEGMENT_CONSTANT, 0, 0, 0, 0};
}

void ToneEnd() {
  g_play.tone.stop_request = false;
  g_play.tone.index = 0;
  g_play.tone.bit = 0;
  dsp_Cmd12();
  Complete();
}

// Computes the segment of the run of equal bits that starts at the next bit
// of the current step, and plays it.
void TonePlayNext() {
  Tone& t = g_play.tone;
  const ToneStep& step = t.seq[t.index];
  const uint32_t first = (step.pattern >> (15 - t.bit)) & 1;
  AudioSegment& s = t.segment;
  s = first != 0 ? AudioSegment{0, step.freq_a, step.freq_b, AUD_SEGMENT_CONSTANT, g_play.tone_level, 0, 0, 0}
                 : AudioSegment{0, AUD_SILENT_FREQ, AUD_SILENT_FREQ, AUD_SEGMENT_CONSTANT, 0, 0, 0, 0};
  t.bit++;
  uint32_t duration = step.bit_ms;
  while (t.bit < step.bit_count && ((step.pattern >> (15 - t.bit)) & 1) == first) {
    duration += step.bit_ms;
    t.bit++;
  }
  s.duration_ms = static_cast<uint16_t>(duration);
  SendSegment(s);
  ioapas_SetTonePlaying(true);
  dsp_Cmd11();
}

// The next-segment step: at start and when the DSP reports a segment played.
void ToneStepNext() {
  Tone& t = g_play.tone;
  if (t.seq == nullptr) return;
  const ToneStep& step = t.seq[t.index];
  if (t.bit >= step.bit_count) {
    if (t.bit > step.bit_count || t.index >= t.seq[0].last_step || t.stop_request) {
      ToneEnd();
      return;
    }
    t.index++;
    t.bit = 0;
  } else if (t.stop_request) {
    ToneEnd();
    return;
  }
  TonePlayNext();
}

uint32_t ToneStart(const AudioRequest& r) {
  if (!g_play.tone.enabled) return 0;
  g_play.tone.seq = r.param.tones;
  ToneStepNext();
  return 1;
}

void ToneStop() {
  if (!g_play.tone.enabled) return;
  if (g_play.tone.segment.level == 0) dsp_Cmd12();
  g_play.tone.stop_request = true;
}

void ToneDeinit() {
  ToneStop();
  g_play.tone.enabled = false;
}

// The announcement owner's status report during playback aborts the request.
void PlaybackOwner(uint16_t, uint16_t) {
  ioapas_VaOwnerRelease(PlaybackOwner);
  g_play.status = AUD_STATUS_ABORTED;
  Complete();
}

uint32_t AnnouncementStart(const AudioRequest& r) {
  const uint16_t slot = r.param.slot;
  if (slot >= ioapas_VaGetSlotCount() || !ioapas_VaOwnerClaim(PlaybackOwner)) return 0;
  SendSegment({1, 0, 0, 0, 0, 0, slot, AUD_WHOLE_SLOT});
  dsp_Cmd11();
  return 1;
}

void AnnouncementStop() {
  dsp_Cmd12();
  Complete();
  ioapas_VaOwnerRelease(PlaybackOwner);
}

uint32_t NoStart(const AudioRequest&) { return 0; }
void Nothing() {}

struct KindOps {
  void (*init)();
  void (*deinit)();
  uint32_t (*start)(const AudioRequest& r);
  void (*stop)();
};
constexpr KindOps kKinds[4] = {
    {Nothing, Nothing, PauseStart, PauseStop},
    {ToneInit, ToneDeinit, ToneStart, ToneStop},
    {Nothing, Nothing, AnnouncementStart, AnnouncementStop},
    {Nothing, Nothing, NoStart, Nothing},
};

// ---- Entry actions --------------------------------------------------------------------------

void EnterIdle() {
  cp_HwResourceAcquire(1, AUD_HW_MASK);
  ioapas_ToneSourceOff();
  ioapas_ApplyAllRoutes();
  g_play.granted = false;
  if (QueueCount() != 0) {
    Dispatch(kRequestQueued);
  } else {
    DeleteTimers();
  }
}

void EnterRequesting() {
  cp_AudioClientRegister(CP_AUDIO_USER_PLAYBACK, kArbiter);
  for (uint32_t i = 0; i < kTimers; ++i) {
    if (g_play.timers[i] == nullptr) {
      constexpr uint32_t kEventOf[kTimers] = {kGrantTimeout, kSettleTimeout, kGapDone, kReleaseDone};
      g_play.timers[i] = sys_TimerCreateArg(TimerExpired, kEventOf[i]);
    }
  }
  cp_AudioOwnerSet(CP_AUDIO_USER_PLAYBACK, 1);
  sys_TimerStart(g_play.timers[kGrantTimer], AUD_GRANT_MS);
}

void EnterPreparing() {
  StopTimers();
  cp_HwResourceAcquire(0, AUD_HW_MASK);
  SendSegment(kSilence);
  ioapas_ToneSourceOn();
  ioapas_ApplyAllRoutes();
  g_play.current.callback = nullptr;
  g_play.current.gap_ms = 0;
  g_play.status = 0;
  g_play.current.kind = AUD_KIND_NO_REQUEST;
  sys_TimerStart(g_play.timers[kSettleTimer], AUD_SETTLE_MS);
}

void EnterWaitHardware() {
  if (cp_AudioHardwareFree() || cp_AudioEntryReady(0)) Dispatch(kHardwareFree);
}

void EnterPlaying() {
  StopTimers();
  if (g_play.current.kind != AUD_KIND_NO_REQUEST && g_play.current.callback != nullptr) {
    const uint32_t status = g_play.status;
    g_play.current.callback(&status);
  }
  if (g_play.preempted) {
    Dispatch(kReleaseDone);
    return;
  }
  AudioRequest* next;
  {
    KernSchedLockGuard lock;
    next = g_play.queue != nullptr ? static_cast<AudioRequest*>(sys_PtrArrayPopFront(g_play.queue)) : nullptr;
    if (next != nullptr) {
      g_play.current = *next;
      sys_Free(next);
    } else {
      g_play.current.kind = AUD_KIND_NO_REQUEST;
    }
  }
  if (next == nullptr) {
    Dispatch(kQueueEmpty);
    return;
  }
  g_play.status = 0;
  if (kKinds[g_play.current.kind].start(g_play.current) == 0) {
    g_play.status = AUD_STATUS_REJECTED;
    PostEvent(kRequestDone);
  }
}

void EnterStopping() {
  g_play.status = AUD_STATUS_KILLED;
  if (g_play.current.kind < 4) kKinds[g_play.current.kind].stop();
}

void EnterGap() {
  if (g_play.current.flags == 0 && g_play.current.gap_ms != 0) {
    sys_TimerStart(g_play.timers[kGapTimer], g_play.current.gap_ms);
  } else {
    Dispatch(kGapDone);
  }
}

void EnterFlushing() {
  Flush();
  Dispatch(kReleaseDone);
}

void EnterReleasing() {
  StopTimers();
  if (g_play.preempted) {
    cp_AudioEventPost(CP_AUDIO_USER_PLAYBACK);
    g_play.preempted = false;
  }
  cp_AudioOwnerSet(CP_AUDIO_USER_PLAYBACK, 0);
  cp_AudioClientUnregister(CP_AUDIO_USER_PLAYBACK);
  if (g_play.timers[kHoldTimer] != nullptr && g_play.granted) {
    sys_TimerStart(g_play.timers[kHoldTimer], g_play.current.flags != 0 ? AUD_HOLD_QUICK_MS : AUD_HOLD_MS);
  } else {
    Dispatch(kReleaseDone);
  }
}

// ---- Recording machine ---------------------------------------------------------------------

void RecDispatch(uint32_t event);

void RecStart(uint32_t state) {
  g_rec.state = state;
  if (g_rec.timer != nullptr) sys_TimerStart(g_rec.timer, AUD_RECORDING_TIMER_MS);
}
void Start3() { RecStart(3); }
void Start1() {
  g_rec.mark_request = false;
  RecStart(1);
}
void Start5() { RecStart(5); }
void Open() { g_rec.state = 2; }
void Fail() {
  g_rec.state = 6;
  g_rec.capable = false;
  RecDispatch(kRecDisable);
}
void StopRecTimer() {
  if (g_rec.timer != nullptr) sys_TimerStop(g_rec.timer);
}
void Run() {
  g_rec.state = 4;
  StopRecTimer();
  if (g_rec.mark_request) {
    RecDispatch(kRecMark);
  } else if (g_rec.open) {
    RecDispatch(kRecOpened);
  } else if (!g_rec.capable) {
    RecDispatch(kRecDisable);
  }
}
void Settle() {
  g_rec.state = 0;
  StopRecTimer();
  if (g_rec.mark_request) {
    RecDispatch(kRecMark);
  } else if (g_rec.open) {
    RecDispatch(kRecOpened);
  } else if (g_rec.capable) {
    RecDispatch(kRecEnable);
  }
}
void RIgnore() {}
void RInvalid() { log_Error(AUD_LOG_RECORDING_EVENT, HAL_HERE(), g_rec.state, 0); }

#define I RIgnore
#define V RInvalid
constexpr SmActionFn kRecMatrix[kRecStates * kRecEvents] = {
    /* 0 */ Start3, V, I, V, Start1, V, Open, V, V, V,
    /* 1 */ I, V, I, V, I, Settle, I, V, Settle, V,
    /* 2 */ I, V, I, V, I, V, I, Settle, V, V,
    /* 3 */ I, Run, I, V, I, V, I, V, Fail, V,
    /* 4 */ I, V, Start5, V, Start5, V, Start5, V, V, V,
    /* 5 */ I, V, I, Settle, I, V, I, V, Settle, V,
    /* 6 */ I, V, Start5, V, I, V, I, V, V, Settle,
};
#undef I
#undef V
constexpr SmMatrixDef kRecording = {kRecStates, kRecEvents, kRecMatrix};

void RecDispatch(uint32_t event) { sm_MatrixDispatch(g_rec.state, kRecording, event); }

void OnRecEvent(void* args) {
  uint32_t e;
  memcpy(&e, args, sizeof e);
  RecDispatch(e);
}

void PostRec(uint32_t event) { PostWord(OnRecEvent, event); }

void RecTimer(uint32_t*) { PostRec(kRecTimer); }

bool CapabilityAllowsRecording() {
  const uint16_t c = dsp_GetAudioCapability();
  return c == 1 || c == 3;
}

void OnRecordingEnable(void*) {
  if (CapabilityAllowsRecording()) {
    g_rec.capable = true;
    RecDispatch(kRecEnable);
  } else {
    g_rec.capable = false;
  }
}

void OnToneLevel(void* args) {
  const auto* r = static_cast<const uint8_t*>(args);
  // A step above 5 would shift by a negative count: it is logged and the
  // current level kept.
  if (r[10] > 5) {
    log_Error(AUD_LOG_TONE_LEVEL, HAL_HERE(), r[10], g_play.tone_level);
    return;
  }
  g_play.tone_level = static_cast<uint16_t>(AUD_TONE_LEVEL_DEFAULT >> (5 - r[10]));
}

void OnAbort(void* args) {
  AudioDoneFn cb;
  memcpy(&cb, args, sizeof cb);
  Flush();
  Dispatch(kAbort);
  if (cb != nullptr) {
    const uint32_t killed = AUD_STATUS_KILLED;
    cb(&killed);
  }
}

void Ignored(void*) {}

}  // namespace

// ---- Public entries ----------------------------------------------------------------------------

void ioapas_SegmentEncode(const AudioSegment& s, uint8_t (&out)[16]) {
  const uint16_t w[8] = {s.source, s.freq_a, s.freq_b, s.constant, s.level, s.duration_ms, s.slot, s.length};
  for (uint32_t i = 0; i < 8; ++i) sys_PutBe16(out + 2 * i, w[i]);
}

uint32_t ioapas_QueueAudioRequests(uint16_t count, const AudioRequest* requests) {
  if (count == 0) return AUD_QUEUE_BAD;
  for (uint16_t i = 0; i < count; ++i)
    if (requests[i].kind > AUD_KIND_NONE_AVAILABLE) return AUD_QUEUE_BAD;
  {
    KernSchedLockGuard lock;
    if (g_play.queue == nullptr) return AUD_QUEUE_STOPPED;
  }
  for (uint16_t i = 0; i < count; ++i) {
    auto* copy = static_cast<AudioRequest*>(sys_Malloc(sizeof(AudioRequest)));
    *copy = requests[i];
    bool gone;
    {
      KernSchedLockGuard lock;
      gone = g_play.queue == nullptr;
      if (!gone) sys_PtrArrayAppend(g_play.queue, copy);
    }
    if (gone) {
      sys_Free(copy);
      log_Error(AUD_LOG_QUEUE_GONE, HAL_HERE(), i, count);
      break;
    }
  }
  PostEvent(kRequestQueued);
  return AUD_QUEUE_OK;
}

void ioapas_AbortAudioRequests(const AudioDoneFn* callback) {
  const AudioDoneFn cb = callback != nullptr ? *callback : nullptr;
  void* args = sys_PostCall(TASK_CP, OnAbort, sizeof cb);
  memcpy(args, &cb, sizeof cb);
  sys_PostCommit(TASK_CP);
}

void ioapas_SetToneLevel(const uint8_t* record) {
  void* args = sys_PostCall(TASK_CP, OnToneLevel, 12);
  memcpy(args, record, 12);
  sys_PostCommit(TASK_CP);
}

void ioapas_AudioStart() {
  {
    KernSchedLockGuard lock;
    if (g_play.queue == nullptr) g_play.queue = sys_PtrArrayCreate(AUD_QUEUE_SLOTS);
  }
  dsp_MessageEntrySet(13, ioapas_ToneSegmentDone);
  dsp_MessageEntrySet(14, ioapas_AnnouncementDone);
  dsp_MessageEntrySet(80, Ignored);
  ioapas_VaEntriesInstall();
  dsp_MessageEntrySet(83, ioapas_RecordingAck1);
  dsp_MessageEntrySet(84, ioapas_RecordingAck2);
  dsp_MessageEntrySet(85, ioapas_RecordingAck3);
  ioapas_ApplyAllRoutes();
  for (const KindOps& k : kKinds) k.init();
  if (!sm_CellStarted(&g_play.machine)) sm_CellStart(&g_play.machine, kPlayback);
}

void ioapas_AudioStop() {
  sm_CellStop(&g_play.machine);
  PtrArray* q;
  {
    KernSchedLockGuard lock;
    q = g_play.queue;
    g_play.queue = nullptr;
  }
  if (q != nullptr) {
    sys_PtrArrayClear(q, 1);
    sys_PtrArrayFree(q);
  }
  for (const KindOps& k : kKinds) k.deinit();
}

void ioapas_ToneSegmentDone(void*) { ToneStepNext(); }

void ioapas_AnnouncementDone(void*) {
  // Only the playback's own announcement completes here.
  if (g_play.current.kind != AUD_KIND_ANNOUNCEMENT || !ioapas_VaOwnerIs(PlaybackOwner)) return;
  ioapas_VaOwnerRelease(PlaybackOwner);
  Complete();
}

void ioapas_RecordingAck1(void*) { RecDispatch(kRecAck1); }
void ioapas_RecordingAck2(void*) { RecDispatch(kRecAck2); }
void ioapas_RecordingAck3(void*) { RecDispatch(kRecAck3); }

// ---- Recording ----------------------------------------------------------------------------------

bool ioapas_IsRecordingSupported() { return true; }

uint32_t ioapas_RecordingCapacity() { return CapabilityAllowsRecording() ? AUD_RECORDING_CAPACITY : 0; }

void ioapas_RecordingOpen(int32_t* handle) {
  if (*handle != -1) return;
  bool first = false;
  {
    const uint32_t saved = kern_InterruptDisable();
    for (uint32_t i = 0; i < g_rec.pool; ++i) {
      if ((g_rec.bitmap & (1u << i)) == 0) {
        g_rec.bitmap |= 1u << i;
        first = g_rec.count++ == 0;
        *handle = static_cast<int32_t>(i);
        break;
      }
    }
    kern_InterruptRestore(saved);
  }
  if (first) {
    g_rec.open = true;
    PostRec(kRecOpened);
  }
}

void ioapas_RecordingClose(int32_t* handle) {
  if (*handle == -1) return;
  bool last = false;
  {
    const uint32_t saved = kern_InterruptDisable();
    const uint32_t bit = 1u << (static_cast<uint32_t>(*handle) & 31);
    if ((g_rec.bitmap & bit) != 0) {
      g_rec.bitmap &= ~bit;
      last = --g_rec.count == 0;
    }
    kern_InterruptRestore(saved);
  }
  *handle = -1;
  if (last && g_rec.ready) {
    g_rec.open = false;
    PostRec(kRecClosed);
  }
}

void ioapas_RecordingEnable() { sys_PostCallNoArgs(TASK_CP, OnRecordingEnable); }

void ioapas_RecordingDisable() {
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    g_rec.capable = false;
    RecDispatch(kRecDisable);
  });
}

void ioapas_RecordingMark() {
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    g_rec.mark_request = true;
    RecDispatch(kRecMark);
  });
}

uint32_t ioapas_RecordingQuery() { return 0; }
void ioapas_RecordingStop() {}
uint32_t ioapas_GetRecordingLength() { return 0; }

uint32_t ioapas_GetRecordingTime(struct tm* out) {
  memset(out, 0, sizeof(struct tm));
  return 1;
}

void ioapas_RecordingInit() {
  if (g_rec.timer == nullptr) g_rec.timer = sys_TimerCreateArg(RecTimer, 0);
  uint32_t pool = AUD_RECORDING_HANDLES;
  if (pool > 32) {
    log_Error(AUD_LOG_POOL_CUT, HAL_HERE(), pool, 32);
    pool = 32;
  }
  g_rec.pool = pool;
  g_rec.bitmap = 0;
  g_rec.count = 0;
  g_rec.state = 0;
  g_rec.ready = true;
}

void ioapas_RecordingShutdown() {
  g_rec.ready = false;
  if (g_rec.timer != nullptr) sys_TimerDelete(&g_rec.timer);
  const uint32_t saved = kern_InterruptDisable();
  g_rec.bitmap = 0;
  g_rec.count = 0;
  kern_InterruptRestore(saved);
}

// ---- Test support ---------------------------------------------------------------------------------

const AudArbiterCallback* ioapas_PlaybackCallbacks() { return kArbiter; }
uint32_t ioapas_PlaybackState() { return g_play.machine.state; }
uint32_t ioapas_RecordingState() { return g_rec.state; }
uint16_t ioapas_ToneLevel() { return g_play.tone_level; }

void ioapas_AudioServicesTestReset() {
  g_play = {};
  g_play.tone_level = AUD_TONE_LEVEL_DEFAULT;
  g_play.current.kind = AUD_KIND_NO_REQUEST;
  g_rec = {};
}

namespace {
uint8_t g_channel_setting;
}  // namespace

void ioapas_ChannelSettingSet(uint8_t value) { g_channel_setting = value; }
uint8_t ioapas_ChannelSettingGet() { return g_channel_setting; }

// The control request's word 0 ends the playback sequence on the CP task as
// an abort without a call-back does (the queue flushed, the running
// playback aborted); no other word has a meaning (logged).
void ioapas_PostAudioRequest(const uint32_t* word) {
  sys_PostValue(TASK_CP, [](void* args) {
    const uint32_t w = sys_ValueOf<uint32_t>(args);
    if (w != 0) {
      log_Error(AUD_LOG_CONTROL_WORD, HAL_HERE(), w, 0);
      return;
    }
    Flush();
    Dispatch(kAbort);
  }, word != nullptr ? *word : 0u);
}
