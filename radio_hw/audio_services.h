// Audio services: the playback machine that plays queued audio requests
// (pauses, tone sequences, voice announcements) one at a time once call
// processing's audio arbiter grants user 13 the audio resource, the tone
// sequence player, and the recording machine with its handle pool.
//
// Everything runs on the CP task: public entries post there, timer expiries
// and arbiter call-backs post there, and the DSP messages of this module
// (13, 14, 80..85) are posted there by the DSP receive path. The request
// queue changes only under the scheduler lock (callers append from their
// own task); the recording pool's bitmap changes with interrupts disabled.
//
// AudioRequest is copied by value into the queue (a heap copy each); the
// tone sequence a kind-1 request points to is the caller's constant data and
// must outlive the request. A completion call-back receives a pointer to the
// u32 status, valid for the call.
//
// Playback machine (cell-coded, 9 states x 11 events; dash = 10, x = 11):
// states 0 Idle, 1 Requesting, 2 Preparing, 3 WaitHardware, 4 Playing,
// 5 Stopping, 6 Gap, 7 Flushing, 8 Releasing; events 0 RequestQueued,
// 1 Granted, 2 Preempted, 3 RequestDone, 4 QueueEmpty, 5 SettleTimeout,
// 6 ReleaseDone, 7 HardwareFree, 8 Abort, 9 GrantTimeout, 10 GapDone.
// Recording machine (handler matrix, 7 states x 10 events; sends nothing).
#pragma once

#include <cstdint>

struct tm;
struct ToneStep;

enum AudioRequestKind : uint32_t { AUD_KIND_PAUSE = 0, AUD_KIND_TONES = 1, AUD_KIND_ANNOUNCEMENT = 2,
  AUD_KIND_NONE_AVAILABLE = 3, AUD_KIND_NO_REQUEST = 5 };
enum AudioRequestStatus : uint32_t { AUD_STATUS_DONE = 0, AUD_STATUS_QUEUE_FULL = 1, AUD_STATUS_CLOSED = 2,
  AUD_STATUS_REJECTED = 3, AUD_STATUS_ABORTED = 4, AUD_STATUS_KILLED = 7 };
// Results of ioapas_QueueAudioRequests.
enum : uint32_t { AUD_QUEUE_OK = 0, AUD_QUEUE_STOPPED = 2, AUD_QUEUE_BAD = 5 };

using AudioDoneFn = void (*)(const uint32_t* status);

struct ToneStep {
  uint16_t pattern;   // played from bit 15 down
  uint8_t bit_count;  // 1..16
  uint16_t freq_a;
  uint16_t freq_b;
  uint16_t bit_ms;
  uint8_t last_step;  // step 0 only: index of the last step
};

struct AudioRequest {
  uint32_t kind;         // AudioRequestKind 0..3
  AudioDoneFn callback;  // or null
  union {
    uint16_t pause_ms;      // kind 0
    const ToneStep* tones;  // kind 1
    uint16_t slot;          // kind 2
  } param;
  uint8_t flags;    // non-zero: quick release
  uint32_t gap_ms;  // gap before releasing the resource; 0 none
};

// AudioSegment (opcode 10), eight big-endian u16: source (0 tone, 1
// announcement), frequency A, frequency B, constant (50 tones, 0
// announcements), level, duration ms, slot, length (0x7FFF the whole slot).
// Example: silence is 0000 3A98 3A98 0032 0000 0000 0000 0000.
struct AudioSegment {
  uint16_t source, freq_a, freq_b, constant, level, duration_ms, slot, length;
};
constexpr uint16_t AUD_SILENT_FREQ = 15000;
constexpr uint16_t AUD_SEGMENT_CONSTANT = 50;
constexpr uint16_t AUD_WHOLE_SLOT = 0x7FFF;
constexpr uint16_t AUD_TONE_LEVEL_DEFAULT = 9000;
constexpr uint32_t AUD_QUEUE_SLOTS = 10;
constexpr uint32_t AUD_GRANT_MS = 100;
constexpr uint32_t AUD_SETTLE_MS = 10;
constexpr uint32_t AUD_HOLD_MS = 100;
constexpr uint32_t AUD_HOLD_QUICK_MS = 60;
constexpr uint32_t AUD_HW_MASK = 8;
constexpr uint32_t AUD_RECORDING_HANDLES = 32;
constexpr uint32_t AUD_RECORDING_TIMER_MS = 10;
constexpr uint32_t AUD_RECORDING_CAPACITY = 100;  // tenths of a second

enum : uint32_t {
  AUD_LOG_PLAYBACK_EVENT = 4301,   // invalid playback event (state, event)
  AUD_LOG_RECORDING_EVENT = 4302,  // invalid recording event (state, event)
  AUD_LOG_QUEUE_GONE = 4303,       // the queue went away while appending (index, count)
  AUD_LOG_TONE_LEVEL = 4304,       // tone level record byte above 5, level kept (byte, level)
  AUD_LOG_POOL_CUT = 4305,         // recording pool above 32 handles, cut (count, 32)
  AUD_LOG_CONTROL_WORD = 4306,     // a control request word other than 0 (word, 0)
};

void ioapas_SegmentEncode(const AudioSegment& s, uint8_t (&out)[16]);

uint32_t ioapas_QueueAudioRequests(uint16_t count, const AudioRequest* requests);
// Posts a 4-byte audio control request to the CP task (test command 516):
// word 0 ends the playback sequence (queue flushed, playback aborted).
void ioapas_PostAudioRequest(const uint32_t* word);
void ioapas_AbortAudioRequests(const AudioDoneFn* callback);
void ioapas_SetToneLevel(const uint8_t* record);  // 12-byte record; byte 10 the level step 0..5
void ioapas_AudioStart();
void ioapas_AudioStop();
// The audio setting of a conventional channel (its record's byte): kept; no
// step of the audio services reads it.
void ioapas_ChannelSettingSet(uint8_t value);
uint8_t ioapas_ChannelSettingGet();

bool ioapas_IsRecordingSupported();
uint32_t ioapas_RecordingCapacity();
void ioapas_RecordingOpen(int32_t* handle);
void ioapas_RecordingClose(int32_t* handle);
void ioapas_RecordingEnable();
void ioapas_RecordingDisable();
void ioapas_RecordingMark();
uint32_t ioapas_RecordingQuery();
void ioapas_RecordingStop();
uint32_t ioapas_GetRecordingLength();
uint32_t ioapas_GetRecordingTime(struct tm* out);
void ioapas_RecordingInit();
void ioapas_RecordingShutdown();

// DSP message entries (CP task), installed by ioapas_AudioStart.
void ioapas_ToneSegmentDone(void* record);    // 13
void ioapas_AnnouncementDone(void* record);   // 14
void ioapas_RecordingAck1(void* record);      // 83
void ioapas_RecordingAck2(void* record);      // 84
void ioapas_RecordingAck3(void* record);      // 85

// Test support: the arbiter call-backs user 13 registers ([0] give up,
// [1] granted, [2] confirmed), the machine states, start values.
using AudArbiterCallback = void (*)();
const AudArbiterCallback* ioapas_PlaybackCallbacks();
uint32_t ioapas_PlaybackState();
uint32_t ioapas_RecordingState();
uint16_t ioapas_ToneLevel();
void ioapas_AudioServicesTestReset();
