#include "calls/digit_sequencer.h"

#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/audio/audio_clients.h"
#include "cp/channel/conv_adapter.h"
#include "platform/hal/hal.h"
#include "trunking/trk_config.h"

namespace {

constexpr uint32_t kKindDigit = 0;
constexpr uint32_t kKindStop = 1;
constexpr uint32_t kLastShortCode = 13;  // codes above play for the long tone time
constexpr uint16_t kIdleMargin = 10;
constexpr uint32_t kPrepareMode = 1;

struct DigitEntry {
  uint32_t kind;
  uint32_t code;
};

enum TimerIndex : uint32_t { kStart = 0, kTone = 1, kGap = 2, kIdle = 3, kTimers = 4 };
constexpr uint16_t kTimerEvent[kTimers] = {CALL_EVT_DIGIT_START, CALL_EVT_DIGIT_TONE, CALL_EVT_DIGIT_GAP,
                                          CALL_EVT_DIGIT_IDLE};

struct DigitSequencer {
  DigitEntry ring[CALL_DIGIT_RING];
  uint8_t readIndex;
  uint8_t writeIndex;
  uint8_t count;  // entries not yet taken: equal indices alone cannot tell full from empty
  const DigitToneOps* ops;
  uint32_t state;
  uint32_t notifyTask;
  DigitTimings t;
  uint8_t channelHeld;
  SwTimer* timers[kTimers];
};
DigitSequencer g;

bool Valid(TimerIndex i) { return g.timers[i] != nullptr && sys_TimerIsValid(g.timers[i]) != 0; }

void Delete(TimerIndex i) {
  if (g.timers[i] != nullptr) sys_TimerDelete(&g.timers[i]);
}

void StartTimer(TimerIndex i, uint16_t ms) {
  if (g.timers[i] == nullptr) g.timers[i] = sys_TimerCreateEvent(kTimerEvent[i], g.notifyTask);
  sys_TimerStart(g.timers[i], ms);
}

void Pump(bool channelReady = false);
// The pump the readiness call-back posts: the channel has answered, so it is
// not asked again (while it transmits it would answer at once, for ever).
void PumpPosted(void*) { Pump(true); }
// Runs on the conventional channel's entry to TRANSMITTING (or at once while
// it transmits): only posts the pump.
void ChannelReady() { sys_PostCallNoArgs(TASK_CP, PumpPosted); }

void Pump(bool channelReady) {
  if (!channelReady && g.channelHeld == 0 && !cp_IsChannelModeBusy()) {
    if (cp_ConvCallWhenTransmitting(ChannelReady) == 0) log_Error(CALL_LOG_DIGIT_NO_CHANNEL, HAL_HERE(), 0, 0);
    return;
  }
  // The direct configuration plays its tones over the audio route mode.
  if (trk_ConfigGetDirectFlag() != 0 && cp_AudioRouteModeActive() == 0) cp_AudioRouteModeStart(kPrepareMode);
  if (g.count == 0 || Valid(kStart) || Valid(kTone) || Valid(kGap)) return;
  const DigitEntry e = g.ring[g.readIndex];
  g.readIndex = static_cast<uint8_t>((g.readIndex + 1) % CALL_DIGIT_RING);
  g.count--;
  if (g.ops == nullptr) return;
  if (e.kind == kKindDigit) {
    g.state = DIGIT_REQUESTED;
    g.ops->startTone(e.code);
  } else {
    g.state = DIGIT_STOPPING;
    g.ops->stopTones(0);
  }
}

bool Append(uint32_t kind, uint32_t code) {
  if (g.count >= CALL_DIGIT_RING) {
    log_Error(CALL_LOG_DIGIT_RING_FULL, HAL_HERE(), kind, code);
    return false;
  }
  g.ring[g.writeIndex] = {kind, code};
  g.writeIndex = static_cast<uint8_t>((g.writeIndex + 1) % CALL_DIGIT_RING);
  g.count++;
  Pump();
  return true;
}

}  // namespace

uint32_t call_DigitCode(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'A' && c <= 'D') return static_cast<uint32_t>(c - 'A' + 10);
  switch (c) {
    case '#': return 14;
    case '*': return 15;
    case '-': return 16;
    default: return CALL_DIGIT_NONE;
  }
}

void call_DigitSequencerReset() {
  for (uint32_t i = 0; i < kTimers; i++) Delete(static_cast<TimerIndex>(i));
  g = {};
  g.notifyTask = TASK_CP;
}

void call_DigitSequencerStart(const DigitTimings* params, const DigitToneOps* ops, uint8_t channelHeld) {
  g.t = *params;
  g.notifyTask = params->notifyTask;
  if (g.t.idleMs <= g.t.gapMs) {
    log_Error(CALL_LOG_DIGIT_IDLE_SHORT, HAL_HERE(), g.t.idleMs, g.t.gapMs);
    g.t.idleMs = static_cast<uint16_t>(g.t.gapMs + kIdleMargin);
  }
  g.channelHeld = channelHeld;
  g.readIndex = 0;
  g.writeIndex = 0;
  g.count = 0;
  g.ops = ops;
  if (!Valid(kStart)) g.timers[kStart] = sys_TimerCreateEvent(CALL_EVT_DIGIT_START, g.notifyTask);
  sys_TimerStart(g.timers[kStart], g.t.startDelayMs);
}

bool call_DigitSequencerQueueDigit(char c) {
  const uint32_t code = call_DigitCode(c);
  if (code == CALL_DIGIT_NONE) {
    log_Error(CALL_LOG_DIGIT_BAD_CHAR, HAL_HERE(), static_cast<uint8_t>(c), 0);
    return false;
  }
  return Append(kKindDigit, code);
}

bool call_DigitSequencerQueueStop() { return Append(kKindStop, 0); }

void call_DigitToneStarted(uint32_t code) {
  g.state = DIGIT_ON;
  Delete(kIdle);
  StartTimer(kTone, code > kLastShortCode ? g.t.longToneMs : g.t.toneMs);
}

void call_DigitToneStopped() {
  g.state = DIGIT_GAP;
  StartTimer(kGap, g.t.gapMs);
  StartTimer(kIdle, g.t.idleMs);
}

void call_DigitSequencerStop() {
  if (g.state == DIGIT_REQUESTED || g.state == DIGIT_ON) {
    g.state = DIGIT_STOPPING;
    if (g.ops != nullptr) g.ops->stopTones(0);
  }
  for (uint32_t i = 0; i < kTimers; i++) Delete(static_cast<TimerIndex>(i));
}

void call_DigitSequencerIdle() {
  if (g.timers[kIdle] != nullptr && sys_TimerIsRunning(g.timers[kIdle]) == 0) Delete(kIdle);
  if (g.ops != nullptr) g.ops->sequenceIdle(0);
}

void call_DigitSequencerEvent(uint16_t id) {
  for (uint32_t i = kStart; i <= kGap; i++) {
    SwTimer* t = g.timers[i];
    // Only the expired timer goes: one restarted since its expiry keeps running.
    if (kTimerEvent[i] == id && t != nullptr && sys_TimerIsRunning(t) == 0) Delete(static_cast<TimerIndex>(i));
  }
  Pump();
}

DigitSequencerView call_DigitSequencerView() {
  DigitSequencerView v{g.state, g.count, g.notifyTask, g.t.idleMs, {}, g.t};
  for (uint32_t i = 0; i < kTimers; i++) v.timers[i] = Valid(static_cast<TimerIndex>(i));
  return v;
}
