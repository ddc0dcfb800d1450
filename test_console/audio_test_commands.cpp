// Audio test console commands; see audio_test_commands.h.
#include "test_console/audio_test_commands.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "platform/hal/hal.h"
#include "core/task.h"
#include "radio_hw/audio_services.h"
#include "radio_hw/va_slots.h"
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
      // strftime answers 0 when the text does not fit (fields out of range).
      if (std::strftime(text, sizeof text, "Date: %d/%m/%y  Time: %T", &when) == 0)
        return cctm_TextSet(&reply->value, "Recording time stamp unavailable.");
      return cctm_TextSet(&reply->value, text);
    }
  }
}

// ---- Slot test ---------------------------------------------------------------------

struct SlotTest {
  uint16_t slot = CCTM_SLOT_TEST_SLOT;
  uint8_t written = 0;
  uint32_t offset = 0;
  uint8_t compare_reported = 0;
};
SlotTest g_slot;
uint8_t g_image[CCTM_SLOT_IMAGE_LENGTH];

void BuildImage() {
  std::memset(g_image, 0, sizeof g_image);
  const uint16_t head[] = {0x0001, 0x008F, 0x007F, 0x007F, 0x0010, 0x0000, 0x53C3};
  for (uint32_t i = 0; i < 7; i++) sys_PutBe16(g_image + 2 * i, head[i]);
  uint32_t at = 254;
  auto put = [&at](uint16_t w) {
    sys_PutBe16(g_image + at, w);
    at += 2;
  };
  put(0xFFFF);
  for (uint32_t i = 0; i < 7; i++) put(i % 2 == 0 ? 0xAAAA : 0xBBBB);
  for (uint32_t i = 0; i < 7; i++) put(i % 2 == 0 ? 0xCCCC : 0xDDDD);
  put(0xFFFF);
}

// One step's reply: its text (or none), final unless the test continues.
struct Step {
  const char* text = nullptr;
  bool more = false;
};

Step Error(uint32_t e) { return {ioapas_VaErrorName(e), false}; }

// Compares a piece read back with the image at the offset and advances.
void ComparePiece(const uint8_t* data, uint16_t n) {
  for (uint16_t i = 0; i < n; i++) {
    const uint32_t at = g_slot.offset + i;
    if (at < CCTM_SLOT_IMAGE_LENGTH && data[i] != g_image[at] && g_slot.compare_reported == 0) {
      g_slot.compare_reported = 1;
      cctm_PrintText(cctm_IdOfNumber(517), "Read slot failed - Compare Error");
    }
  }
  g_slot.offset += n;
}

void Drain() {
  uint8_t piece[CCTM_SLOT_PIECE];
  uint16_t count = 0;
  while (true) {
    (void)ioapas_VaReadAvailable(g_slot.slot, &count);
    if (count == 0) return;
    const uint16_t want = count < CCTM_SLOT_PIECE ? count : CCTM_SLOT_PIECE;
    const uint16_t got = ioapas_VaReadData(g_slot.slot, piece, want);
    if (got == 0) return;
    ComparePiece(piece, got);
  }
}

void SlotNotify(const uint32_t* code);

Step StartErase() {
  g_slot.written = 0;
  g_slot.slot = CCTM_SLOT_TEST_SLOT;
  const uint32_t e = ioapas_VaEraseSlot(g_slot.slot, SlotNotify);
  return e == VA_OK ? Step{nullptr, true} : Error(e);
}

Step Verify() {
  const uint32_t e = ioapas_VaCheckSlot(g_slot.slot, SlotNotify);
  return e == VA_OK ? Step{nullptr, true} : Error(e);
}

Step WriteNext() {
  const uint32_t left = CCTM_SLOT_IMAGE_LENGTH - g_slot.offset;
  if (left > CCTM_SLOT_PIECE) {
    const uint16_t put = ioapas_VaWriteData(g_slot.slot, g_image + g_slot.offset, CCTM_SLOT_PIECE);
    g_slot.offset += CCTM_SLOT_PIECE;
    if (put < CCTM_SLOT_PIECE) cctm_PrintText(cctm_IdOfNumber(517), "Slot program error1 ");
    const uint32_t e = ioapas_VaWriteReserve(g_slot.slot, CCTM_SLOT_PIECE);
    return e == VA_OK ? Step{nullptr, true} : Error(e);
  }
  (void)ioapas_VaWriteData(g_slot.slot, g_image + g_slot.offset, static_cast<uint16_t>(left));
  g_slot.offset = CCTM_SLOT_IMAGE_LENGTH;
  const uint32_t e = ioapas_VaProgramFinish(g_slot.slot);
  return e == VA_OK ? Step{nullptr, true} : Error(e);
}

Step OnSlotCode(uint32_t code) {
  switch (code) {
    case VA_NOTIFY_STATE_SET:
      if (!ioapas_VaBeginTransaction()) return {};
      return StartErase();
    case VA_NOTIFY_STATE_DIFFERS: return {"Set global state failed", true};
    case VA_NOTIFY_ERASED: {
      if (g_slot.written != 0) {
        const uint32_t e = ioapas_VaProgramFinish(g_slot.slot);
        return e == VA_OK ? Step{"Test Command Successful", true} : Error(e);
      }
      g_slot.written = 1;
      g_slot.offset = CCTM_SLOT_PIECE;
      uint32_t e = ioapas_VaProgramSlot(g_slot.slot, g_image, CCTM_SLOT_PIECE, SlotNotify);
      if (e == VA_OK) e = ioapas_VaWriteReserve(g_slot.slot, CCTM_SLOT_PIECE);
      return e == VA_OK ? Step{nullptr, true} : Error(e);
    }
    case VA_NOTIFY_PROGRAMMED: {
      g_slot.offset = 0;
      g_slot.compare_reported = 0;
      uint32_t e = ioapas_VaReadSlotPlain(g_slot.slot, SlotNotify);
      if (e == VA_OK) e = ioapas_VaReadRequest(g_slot.slot, CCTM_SLOT_PIECE);
      return e == VA_OK ? Step{nullptr, true} : Error(e);
    }
    case VA_NOTIFY_SPACE: return WriteNext();
    case VA_NOTIFY_CHECK_PASSED: return {"Slot verification passed", false};
    case VA_NOTIFY_CHECK_FAILED: return {"Slot verification failed", false};
    case VA_NOTIFY_DATA: {
      uint16_t count = 0;
      (void)ioapas_VaReadAvailable(g_slot.slot, &count);
      if (count >= CCTM_SLOT_PIECE) {
        uint8_t piece[CCTM_SLOT_PIECE];
        ComparePiece(piece, ioapas_VaReadData(g_slot.slot, piece, CCTM_SLOT_PIECE));
      }
      const uint32_t e = ioapas_VaReadRequest(g_slot.slot, CCTM_SLOT_PIECE);
      if (e == VA_OK) return {nullptr, true};
      if (e != VA_ERR_READ_COMPLETE) {
        cctm_PrintText(cctm_IdOfNumber(517), ioapas_VaErrorName(e));
        return {"Read slot notify: UNKNOWN error", false};
      }
      Drain();
      return g_slot.offset >= CCTM_SLOT_IMAGE_LENGTH ? Verify() : Step{nullptr, true};
    }
    case VA_NOTIFY_READ_ENDED:
      Drain();
      if (g_slot.offset >= CCTM_SLOT_IMAGE_LENGTH) return Verify();
      return {"Read slot failed - Wrong data length", true};
    case VA_NOTIFY_TIMEOUT: return {"DSP timeout", false};
    case VA_NOTIFY_EMPTY: return {"Slot is empty", false};
    case VA_NOTIFY_REJECTED: return {"DSP reject slot", false};
    case VA_NOTIFY_DSP_ERROR: return {"DSP error", false};
    default: return {nullptr, true};
  }
}

void SlotReply(const Step& s) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(cctm_IdOfNumber(517));
  if (m == nullptr) {
    log_Error(CCTM_LOG_AUDIOTEST_REPLY, HAL_HERE(), cctm_IdOfNumber(517), 0);
    return;
  }
  if (s.text != nullptr) cctm_TextSet(&m->body.value, s.text);
  if (s.more) m->body.final = 0;
  cctm_ReplySend(m);
}

// The audio services' call-back (CP task, or the caller's for an answer at
// once): every step runs on PERS.
void SlotNotify(const uint32_t* code) {
  sys_PostValue(TASK_PERS, [](void* args) { SlotReply(OnSlotCode(sys_ValueOf<uint32_t>(args))); }, *code);
}

void SlotTestStart(ConsoleReply* reply) {
  BuildImage();
  g_slot = SlotTest{};
  reply->final = 0;
  Step s;
  if (ioapas_VaBeginTransaction()) {
    s = StartErase();
  } else {
    const uint32_t e = ioapas_VaGlobalStateOff(SlotNotify);
    s = e == VA_OK ? Step{nullptr, true} : Error(e);
  }
  if (s.more) return;
  reply->final = 1;
  cctm_TextSet(&reply->value, s.text);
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
  SlotTestStart(reply);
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
