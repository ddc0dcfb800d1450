// Sequential tone decoder of sub-types 3 and 5: turns a stream of code
// segments (a position mask and how long the previous segment lasted) into a
// decoded call of up to four groups, and reports a result code (0, 1 or 2) to
// the registered reporter.
//
// Two stages. The segment recorder cleans the stream: it keeps up to four
// segments, joins a code interrupted for less than 100 ms, carries short
// pieces into the running segment and compensates the DSP detector's latency
// (+c for silence, -c for codes; c = compensation B - compensation A x 0.2,
// 0 with host detection). The decode stages then check each accepted
// segment against the channel's windows (first code, gap, second code, long
// code, in ms) and the groups' positions (3 bits per group in a mask,
// bits 3g..3g+2): state 1 waiting for a first code, 2 first code seen,
// 3 gap seen, 4 second code seen, 5 decoded (then reset to 1).
//
// Masks: 0xFFFF silence, 0 abort, any other value a code.
//
// Timers (created when first needed, deleted at a recorder reset; each
// expiry only posts to the CP task): activity 15000 ms (reset with abort),
// segment 100 ms (close the segments), retry 300 ms (ask the activity
// call-back again), silence gap maximum + 100 ms (reset with abort while
// still in silence).
//
// CP task only. The settings are a copy; nothing handed in is kept.
#pragma once

#include <cstdint>

#include "cp/audio/tone_sequence_params.h"

constexpr uint16_t SEQ_TONE_SILENCE = 0xFFFF;
constexpr uint16_t SEQ_TONE_ABORT = 0;
constexpr uint32_t SEQ_TONE_GROUPS = 4;
constexpr uint32_t SEQ_TONE_SEGMENTS = 4;
constexpr uint32_t SEQ_TONE_SEGMENT_LIMIT_MS = 100;
constexpr uint32_t SEQ_TONE_ACTIVITY_MS = 15000;
constexpr uint32_t SEQ_TONE_RETRY_MS = 300;

enum : uint32_t {
  CP_LOG_SEQ_LATE_ABORT = 514,   // an abort after the second code (decode state, 0)
  CP_LOG_SEQ_GROUPS = 5530,      // more than 4 groups asked (count, 0): 4 used
  CP_LOG_SEQ_UNEXPECTED = 5531,  // a segment in a state that takes none (state, mask)
};

// The decoded call handed to the result posting: u16 first position, u16
// second position, u16 gap marker (0xFFFF when a gap followed the first
// code), u16 group index.
struct SeqToneResult {
  uint16_t first;
  uint16_t second;
  uint16_t gap;
  uint16_t group;
};

using SeqToneReporterFn = void (*)(uint32_t code);
using SeqToneActivityFn = uint32_t (*)();  // non-zero: accepted
using SeqTonePauseFn = void (*)(uint32_t busy);

// Settings: a copy of the parameters; latency 1 turns the compensation on
// (DSP detection), 0 off (host detection). The decoder is not reset.
void cp_SeqToneDecoderSettingsSet(const SeqToneParams* params, uint16_t comp_a, uint16_t comp_b, uint32_t latency);
// The result posting the decode stages call (the configuration sets
// cp_SeqToneResultPost; null reports nothing).
void cp_SeqToneResultFnSet(SeqToneResultFn fn);
void cp_SeqToneGroupsSet(uint16_t count);
void cp_SeqToneCallbacksSet(SeqToneReporterFn reporter, SeqToneActivityFn activity, SeqTonePauseFn pause);

void cp_SeqToneSegment(uint16_t mask, uint16_t duration);
void cp_SeqToneSegmentIn(uint16_t mask, uint16_t duration);  // DSP message 21
void cp_SeqToneSilenceIn(uint16_t duration);                 // DSP message 51
void cp_SeqToneSegmentsClose();
void cp_SeqToneDecoderReset();
bool cp_SeqToneRecorderIdle();
bool cp_SeqToneIdleState();
void cp_SeqToneEnable(uint8_t on);
uint8_t cp_SeqToneEnabled();
// The result posting: carries the record to the CP task, where (while
// enabled) the result code goes to the reporter.
void cp_SeqToneResultPost(const SeqToneResult* result);

// For tests.
struct SeqToneDecoderView {
  uint32_t decode_state;
  uint32_t recorder_state;
  uint32_t count;
  uint16_t current;
  uint16_t gap;
  int32_t compensation;
};
SeqToneDecoderView cp_SeqToneDecoderView();
// Told every segment boundary handed to cp_SeqToneSegment, a start-up hook:
// the own does nothing (cp_SeqToneSegmentNoticeOwn); a test puts its own in
// through cp_SeqToneSegmentNoticeTestSet (null: the own again), which
// returns the one before.
using SeqToneSegmentNoticeFn = void (*)(uint16_t mask, uint16_t duration);
SeqToneSegmentNoticeFn cp_SeqToneSegmentNoticeOwn();
SeqToneSegmentNoticeFn cp_SeqToneSegmentNoticeTestSet(SeqToneSegmentNoticeFn fn);
void cp_SeqToneDecoderTestReset();
