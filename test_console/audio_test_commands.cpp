// Audio test console commands; see audio_test_commands.h.
#include "test_console/audio_test_commands.h"

#include <cstdio>
#include <ctime>

#include "core/post_value.h"
#include "platform/hal/hal.h"
#include "core/task.h"
#include "radio_hw/audio_services.h"
#include "test_console/command_tables.h"
#include "test_console/console_dispatch.h"

namespace {

constexpr uint32_t kStatusBad = 3;
constexpr int32_t kSlotTest = 7;  // 517 keyword T

enum : int32_t { kPlay, kStop, kSupported, kAvailable, kMarkStart, kMarkEnd, kLock, kRelease, kDelete, kLength,
                 kEndTime };

constexpr const char* kRecordingHelp[] = {
    "LAST_OVER_REPEAT_CONTROL", "   p - Play",          "   s - Stop",        "   c - Check Capability",
    "   a - Check Availability", "   m - Mark Start",    "   n - Mark End",    "   d - Disable recording",
    "   r - Release lock",       "   x - Delete",        "   l - Length",      "   t - Stop Time",
};
constexpr uint32_t kRecordingHelpLines = sizeof kRecordingHelp / sizeof kRecordingHelp[0];
static_assert(kRecordingHelpLines == 12);

int32_t g_recording_handle = -1;

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_AUDIOTEST_ENTRY);
}

void NotSupported(ConsoleReply* reply) { cctm_TextSet(&reply->value, "Not Supported on this build"); }

// The audio service's call-back (CP task): the text is printed on PERS.
void PlaybackDone(const uint32_t* status) {
  sys_PostValue(TASK_PERS, [](void* args) {
    cctm_PrintText(cctm_IdOfNumber(516), cctm_PlaybackText(sys_ValueOf<uint32_t>(args)));
  }, *status);
}

void RecordingText(ConsoleReply* reply, int32_t op) {
  char text[CCTM_AUDIO_TEXT];
  switch (op) {
    case kSupported:
      return cctm_TextSet(&reply->value, ioapas_IsRecordingSupported() ? "Yes, recording is supported."
                                                                       : "No, recording is not supported.");
    case kAvailable:
      std::snprintf(text, sizeof text, "Recording time available (x0.1Sec): %d",
                    static_cast<int>(ioapas_RecordingCapacity()));
      return cctm_TextSet(&reply->value, text);
    case kLength:
      std::snprintf(text, sizeof text, "Current Recording length (x0.1Sec): %d",
                    static_cast<int>(ioapas_GetRecordingLength()));
      return cctm_TextSet(&reply->value, text);
    default: {
      struct tm when {};
      if (ioapas_GetRecordingTime(&when) != 0) return cctm_TextSet(&reply->value, "Recording time stamp unavailable.");
      char stamp[60];
      std::strftime(stamp, sizeof stamp, "Date: %d/%m/%y  Time: %T", &when);
      std::snprintf(text, sizeof text, "%s", stamp);
      return cctm_TextSet(&reply->value, text);
    }
  }
}

}  // namespace

const char* cctm_PlaybackText(uint32_t status) {
  switch (status) {
    case AUD_STATUS_DONE: return "Playback Done";
    case AUD_STATUS_QUEUE_FULL: return "Playback Error! Queue Full";
    case AUD_STATUS_CLOSED: return "Playback Error! Closed";
    case AUD_STATUS_REJECTED: return "Playback Error! Rejected";
    case AUD_STATUS_ABORTED: return "Playback Error! Aborted";
    case AUD_STATUS_KILLED: return "Playback Seqeunce Killed";
    default: return "Playback response not recognised";
  }
}

void cctm_Cmd515(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 515)) NotSupported(reply);
}

void cctm_Cmd516(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 516)) return;
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
  if (cctm_IntParamCount(c) != 1) {
    const uint32_t word = 0;
    return ioapas_PostAudioRequest(&word);
  }
  AudioRequest r{};
  r.kind = AUD_KIND_ANNOUNCEMENT;
  r.callback = PlaybackDone;
  r.param.slot = static_cast<uint16_t>(cctm_IntListGet(&c->params, 0));
  r.gap_ms = CCTM_PLAYBACK_GAP_MS;
  // A request the service does not take gives no result text.
  (void)ioapas_QueueAudioRequests(1, &r);
}

void cctm_Cmd517(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 517)) return;
  if (cctm_IntParamCount(c) < 1) {
    reply->status = kStatusBad;
    return;
  }
  if (cctm_IntListGet(&c->params, 0) != kSlotTest) return NotSupported(reply);
  PLACEHOLDER("cctm_SlotTestStart");
  cctm_ParameterPrint(c, reply);
}

void cctm_Cmd518(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 518)) return;
  if (cctm_IntParamCount(c) != 1) {
    reply->final = 0;
    return cctm_PrintLines(cctm_IdOfNumber(518), kRecordingHelp, kRecordingHelpLines);
  }
  const int32_t op = cctm_IntListGet(&c->params, 0);
  switch (op) {
    case kPlay: return ioapas_RecordingMark();
    case kStop: return ioapas_RecordingStop();
    case kMarkStart: return ioapas_RecordingEnable();
    case kMarkEnd: return ioapas_RecordingDisable();
    case kLock: return ioapas_RecordingOpen(&g_recording_handle);
    case kRelease: return ioapas_RecordingClose(&g_recording_handle);
    case kDelete: (void)ioapas_RecordingQuery(); return;
    default: return RecordingText(reply, op);
  }
}
