#include "location/gps_listeners.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "location/units/received_positions.h"
#include "pers/services/position_feeds.h"
#include "pers/services/sentence_query.h"
#include "platform/hal/hal.h"

namespace {

using SentenceReplyFn = void (*)(const uint8_t* record);
struct SentenceCallback {
  uint32_t id;
  SentenceReplyFn fn;
};
// The only reply call-backs a 0x2407 may name: a message carries an id of
// this table, never an address.
constexpr SentenceCallback kSentenceCallbacks[] = {
    {2, pers_SentenceQueryReplyCallback},
};

// The NMEA output text: the latest fix's GGA and RMC sentences, a newline
// between them (PERS task).
char g_nmeaText[2 * GPS_SENTENCE_TEXT];

}  // namespace

void gps_SetFixListener(GpsFixListenerFn fn) { gps_PeriodCallbackSet(fn); }

void gps_NotifyFixListener(uint32_t kind) { gps_PeriodCallbackRun(kind); }

void gps_StartSentenceQuery(TaskMessage* m) {
  if (m->size < PERS_SENTENCE_START_BYTES) return;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  const uint32_t id = sys_GetBe32(b + PERS_SENTENCE_START_AT_CALLBACK);
  SentenceReplyFn fn = nullptr;
  for (const SentenceCallback& c : kSentenceCallbacks)
    if (c.id == id) fn = c.fn;
  if (fn == nullptr) {
    log_Error(GPS_LOG_QUERY_CALLBACK_ID, HAL_HERE(), id, 0);
    return;
  }
  GpsCaptureRequest request{};
  std::memcpy(request.sentenceId, b + PERS_SENTENCE_START_AT_CODE, sizeof request.sentenceId);
  request.replyByte = b[PERS_SENTENCE_START_AT_FLAG];
  request.callback = fn;
  gps_CaptureRequest(&request);
}

void gps_StopSentenceQuery(TaskMessage*) { gps_CaptureCancel(); }

// Kind 2 (the NMEA text) is answered through the installed fix listener at
// once; the listener produces nothing for the other kinds.
void gps_HandlePositionRequest(TaskMessage* m) {
  if (m->size < 16) return;
  const uint32_t kind = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12);
  if (kind == FIX_KIND_NMEA) gps_NotifyFixListener(kind);
}

const char* gps_NmeaOutputText() {
  GpsFix fix;
  (void)gps_GetLatestFix(&fix);  // a stale or invalid fix still has its sentences
  const char* parts[2] = {fix.hasGga != 0 ? fix.ggaText : nullptr, fix.hasRmc != 0 ? fix.rmcText : nullptr};
  size_t n = 0;
  for (const char* part : parts) {
    const size_t length = part != nullptr ? strnlen(part, GPS_SENTENCE_TEXT - 1) : 0;
    if (length == 0) continue;
    if (n != 0) g_nmeaText[n++] = '\n';
    std::memcpy(g_nmeaText + n, part, length);
    n += length;
  }
  g_nmeaText[n] = 0;
  return n != 0 ? g_nmeaText : nullptr;
}

// The source record: u32 unit id, a byte, the name from byte 5 (at most
// 14 characters within the 20 bytes).
void gps_StoreSourceSentence(const uint8_t* source, const char* sentence, uint8_t flag) {
  LocReceivedSender sender{};
  sender.id = sys_GetBe32(source);
  const char* name = reinterpret_cast<const char*>(source + 5);
  sender.nameLength = static_cast<uint8_t>(strnlen(name, LOC_RECEIVED_NAME_MAX));
  std::memcpy(sender.name, name, sender.nameLength);
  loc_ReceivedPositionStore(&sender, sentence, flag != 0);
}

bool gps_SentenceQueryTestReply(uint16_t lengthWord, const std::string& text) {
  uint8_t record[GPS_CAPTURE_RECORD] = {};
  sys_PutBe16(record, lengthWord);
  std::memcpy(record + 2, text.data(), text.size() < 128 ? text.size() : 128);
  return gps_CaptureTestDeliver(record);
}

std::string gps_SentenceQueryPending() { return gps_CaptureTestPending(); }

