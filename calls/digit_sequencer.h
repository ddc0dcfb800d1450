// Tone digit sequencer: sends a string of dialling digits as a timed
// sequence of tones on the current channel. Runs on the CP task.
//
// The channel service starts it with its timings and a DigitToneOps table,
// queues digits and a stop mark, and reports each tone started and stopped;
// the sequencer's pump decides when the next tone is asked for. Its four
// one-shot timers send event messages 0x1054 (start), 0x1055 (tone), 0x1056
// (gap) and 0x1057 (idle) to the notify task, whose routes run the pump
// (0x1054..0x1056) or report the end of the sequence (0x1057).
//
// Digit codes: '0'..'9' 0..9, 'A'..'D' 10..13, '#' 14, '*' 15, '-' (pause)
// 16; codes above 13 play for the long tone time.
//
// The ring keeps 16 entries and counts them, so a full ring is told from an
// empty one: a 17th entry not yet sent is refused and logged, never written
// over the oldest one. A character outside the digit set is logged, not
// queued.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/cp.h"

// The caller's operations, slot for slot: a tone to start (its code), the
// tones to stop, the sequence ended. The argument of the last two carries
// nothing (0); it keeps the table the shape of the signalling methods.
struct DigitToneOps {
  void (*startTone)(uint32_t code);
  void (*stopTones)(uint32_t unused);
  void (*sequenceIdle)(uint32_t unused);
};

struct DigitTimings {
  uint32_t notifyTask;
  uint16_t startDelayMs;
  uint16_t toneMs;
  uint16_t longToneMs;
  uint16_t gapMs;
  uint16_t idleMs;  // must exceed gapMs; else gapMs + 10 is used
};

constexpr uint32_t CALL_DIGIT_RING = 16;
constexpr uint32_t CALL_DIGIT_NONE = 0xFFFFFFFF;
constexpr uint16_t CALL_EVT_DIGIT_START = MSG_ID_DIGIT_START;
constexpr uint16_t CALL_EVT_DIGIT_TONE = MSG_ID_DIGIT_TONE;
constexpr uint16_t CALL_EVT_DIGIT_GAP = MSG_ID_DIGIT_GAP;
constexpr uint16_t CALL_EVT_DIGIT_IDLE = MSG_ID_DIGIT_IDLE;

enum DigitState : uint32_t { DIGIT_GAP = 0, DIGIT_REQUESTED = 1, DIGIT_ON = 2, DIGIT_STOPPING = 3 };

enum : uint32_t {
  CALL_LOG_DIGIT_IDLE_SHORT = 487,  // idle time not above the gap: gap + 10 used (idle, gap)
  CALL_LOG_DIGIT_NO_CHANNEL = 736,  // the channel-ready call-back was refused (0, 0)
  CALL_LOG_DIGIT_RING_FULL = 3801,  // a 17th unsent entry refused (kind, code)
  CALL_LOG_DIGIT_BAD_CHAR = 3802,   // a character outside the digit set not queued (character, 0)
};

// The code of a digit character, CALL_DIGIT_NONE for any other character.
uint32_t call_DigitCode(char c);

void call_DigitSequencerReset();
void call_DigitSequencerStart(const DigitTimings* params, const DigitToneOps* ops, uint8_t channelHeld);
// False when the entry was not queued (not a digit, or the ring is full).
bool call_DigitSequencerQueueDigit(char c);
bool call_DigitSequencerQueueStop();
void call_DigitToneStarted(uint32_t code);
void call_DigitToneStopped();
void call_DigitSequencerStop();
void call_DigitSequencerIdle();
// The pump, run by the timer events 0x1054..0x1056 (the expired timer is
// deleted first).
void call_DigitSequencerEvent(uint16_t id);

// Test support.
struct DigitSequencerView {
  uint32_t state;
  uint32_t count;
  uint32_t notifyTask;
  uint16_t idleMs;
  bool timers[4];  // start, tone, gap, idle valid
  DigitTimings timings;  // as the last start gave them (the idle time as used)
};
DigitSequencerView call_DigitSequencerView();
