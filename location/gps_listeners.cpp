#include "location/gps_listeners.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/standin_calls.h"
#include "core/task.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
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

struct State {
  SentenceReplyFn queryCallback = nullptr;
  char queryCode[6] = {};
  uint8_t queryNoAddress = 0;
};
State g;
GpsListenersFake g_fake;

// The stand-ins' calls go to the location stand-in log with the others'.
void Record(const std::string& call) { sys_StandinRecord(*loc_PersFake(), call); }

}  // namespace

void gps_SetFixListener(GpsFixListenerFn fn) { gps_PeriodCallbackSet(fn); }

void gps_NotifyFixListener(uint32_t kind) { gps_PeriodCallbackRun(kind); }

void gps_StartSentenceQuery(TaskMessage* m) {
  if (m->size < 24) return;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  const uint32_t id = sys_GetBe32(b + 20);
  SentenceReplyFn fn = nullptr;
  for (const SentenceCallback& c : kSentenceCallbacks)
    if (c.id == id) fn = c.fn;
  if (fn == nullptr) {
    log_Error(GPS_LOG_QUERY_CALLBACK_ID, HAL_HERE(), id, 0);
    return;
  }
  PLACEHOLDER("gps_StartSentenceQuery");
  Record("gps_StartSentenceQuery " + sys_StandinId(m));
  g.queryCallback = fn;
  std::memcpy(g.queryCode, b + 9, 5);
  g.queryCode[5] = 0;
  g.queryNoAddress = b[18];
}

void gps_StopSentenceQuery(TaskMessage* m) {
  PLACEHOLDER("gps_StopSentenceQuery");
  Record("gps_StopSentenceQuery " + sys_StandinId(m));
  g.queryCallback = nullptr;
  g.queryCode[0] = 0;
}

void gps_HandlePositionRequest(TaskMessage* m) {
  PLACEHOLDER("gps_HandlePositionRequest");
  Record("gps_HandlePositionRequest " + sys_StandinId(m));
}
const char* gps_NmeaOutputText() {
  PLACEHOLDER("gps_NmeaOutputText");
  return g_fake.nmeaText;
}
void gps_RunCommand(uint32_t value) {
  PLACEHOLDER("gps_RunCommand");
  Record("gps_RunCommand " + std::to_string(value));
}
void gps_StoreSourceSentence(const uint8_t* source, const char* sentence, uint8_t flag) {
  PLACEHOLDER("gps_StoreSourceSentence");
  Record("gps_StoreSourceSentence " + std::string(reinterpret_cast<const char*>(source) + 5) + " " +
                         sentence + " " + std::to_string(flag));
}
bool loc_CurrentIdHasKey() {
  PLACEHOLDER("loc_CurrentIdHasKey");
  return g_fake.hasKey;
}

GpsListenersFake* gps_ListenersFake() { return &g_fake; }

bool gps_SentenceQueryTestReply(uint16_t lengthWord, const std::string& text) {
  if (g.queryCallback == nullptr) return false;
  uint8_t record[PERS_SENTENCE_REPLY_RECORD] = {};
  sys_PutBe16(record, lengthWord);
  std::memcpy(record + 2, text.data(), text.size() < 128 ? text.size() : 128);
  record[130] = g.queryNoAddress;
  g.queryCallback(record);
  return true;
}

std::string gps_SentenceQueryPending() { return g.queryCallback != nullptr ? g.queryCode : ""; }

void gps_ListenersTestReset() {
  g = State{};
  g_fake = GpsListenersFake{};
}
