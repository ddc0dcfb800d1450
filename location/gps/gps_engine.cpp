#include "location/gps/gps_engine.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "drivers/rtc.h"
#include "location/gps/gps_fix.h"
#include "location/assist/gps_assist.h"
#include "location/gps/sentence_relay.h"
#include "location/gps/location_client.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"

namespace {

// The eight sentence heads, first match wins.
struct SentenceHead {
  char head[7];
  uint32_t kind;
};
constexpr SentenceHead GPS_SENTENCE_TABLE[] = {
    {"$GPRMC", 1}, {"$GPGGA", 2}, {"$GPGSA", 4}, {"$GLRMC", 1},
    {"$GLGGA", 2}, {"$GLGSA", 4}, {"$GNRMC", 1}, {"$GNGGA", 2},
};
static_assert(sizeof(GPS_SENTENCE_TABLE) / sizeof(GPS_SENTENCE_TABLE[0]) == 8);

struct GpsLineBuffer {
  char data[GPS_LINE_MAX];
  uint16_t count;
};

enum TimerId : uint32_t { kWatchdog = 0, kSilence = 1, kClock = 2 };

struct Engine {
  bool running = false;
  bool silenceFlag = false;
  GpsSentenceRecord rmc{}, gga{}, gsa{};
  uint32_t fixState = GPS_FIX_STATE_INITIAL;
  uint64_t lastValidRmcMs = 0;
  uint32_t lossTimeoutMs = 0;
  uint32_t lossTimeoutConfiguredMs = 0;
  uint32_t silencePeriodMs = 0;
  uint8_t eventArgSilence = 0;
  uint8_t eventArgFix = 0;
  SwTimer* timers[3] = {};
  SwStartCount counts[3] = {};
  GpsCaptureRequest* capture = nullptr;  // heap, one at most
  GpsPeriodFn period = nullptr;
  bool clockSync = false;
  GpsLineBuffer* line = nullptr;  // allocated once, never freed
  uint8_t enabledCache = 0xFF;    // 0x12211 read once; 0xFF not read yet
  bool requestFlag = false;
  uint32_t checksumErrors = 0;
};
Engine g;

uint32_t ReadField(uint32_t id, uint32_t width) {
  if (!db_IsInstanceOpen(1)) SYS_FATAL(id, 1);
  return db_ReadField(nullptr, id, 0, 0, width, 0, 0);
}

void PostEvent(uint32_t event, uint16_t arg) {
  constexpr uint16_t kSize = 20;
  auto* m = static_cast<TaskMessage*>(sys_Malloc(kSize));
  std::memset(m, 0, kSize);
  *m = {kSize, GPS_MSG_EVENT, MSG_KIND_HEAP_BUILT};
  auto* b = reinterpret_cast<uint8_t*>(m);
  b[8] = sys_LocalNodeId();
  b[9] = GPS_EVENT_PORT;
  b[10] = sys_LocalNodeId();
  b[11] = GPS_EVENT_PORT;
  sys_PutBe32(b + 12, event);
  sys_PutBe16(b + 16, arg);
  sys_SendMessage(TASK_PERS, GPS_MSG_EVENT, m);  // frees m
}

// ---- Timers: the expiry posts {timer, start count} to the PERS task ----------

void Expired(uint32_t timer);

void PostExpiry(uint32_t timer) {
  uint32_t args[2] = {timer, sys_StartCountNow(&g.counts[timer])};
  void* a = sys_PostCall(
      TASK_PERS,
      [](void* p) {
        uint32_t v[2];
        std::memcpy(v, p, sizeof v);
        if (v[0] >= 3) return;
        if (!sys_StartCountCurrent(&g.counts[v[0]], v[1])) {
          log_Error(GPS_LOG_STALE_EXPIRY, HAL_HERE(), v[0], g.counts[v[0]].stale);
          return;
        }
        Expired(v[0]);
      },
      sizeof args);
  std::memcpy(a, args, sizeof args);
  sys_PostCommit(TASK_PERS);
}

void WatchdogFired() { PostExpiry(kWatchdog); }
void SilenceFired() { PostExpiry(kSilence); }
void ClockFired() { PostExpiry(kClock); }
constexpr SwTimerFn kTimerFns[3] = {WatchdogFired, SilenceFired, ClockFired};

void TimerStart(uint32_t timer, uint32_t ms) {
  (void)sys_StartCountBump(&g.counts[timer]);
  if (g.timers[timer] == nullptr) g.timers[timer] = sys_TimerCreate(kTimerFns[timer]);
  sys_TimerStart(g.timers[timer], ms);
}

void TimerDelete(uint32_t timer) {
  (void)sys_StartCountBump(&g.counts[timer]);
  if (g.timers[timer] != nullptr) sys_TimerDelete(&g.timers[timer]);
}

void ClockSyncStep() {
  if (g.timers[kClock] != nullptr && sys_TimerIsRunning(g.timers[kClock]) != 0 &&
      sys_TimerRemainingMs(g.timers[kClock]) > GPS_CLOCK_KEEP_MS)
    return;
  GpsFix fix;
  const bool valid = gps_GetLatestFix(&fix) != 0;
  if ((fix.year == 0 && fix.month == 0 && fix.day == 0) || fix.hasRmc == 0) return;
  struct tm now {};
  const bool clockValid = io_RtcGetTime(&now) != -1;
  if (clockValid && !valid) return;
  struct tm t {};
  t.tm_sec = fix.second;
  t.tm_min = fix.minute;
  t.tm_hour = fix.hour;
  t.tm_mday = fix.day;
  t.tm_mon = fix.month - 1;
  t.tm_year = fix.year + 100;
  t.tm_wday = 0;
  t.tm_yday = 0;
  t.tm_isdst = -1;
  io_RtcSetSynchronised(io_RtcSetTime(&t) != -1 ? 1 : 0);
  TimerStart(kClock, GPS_CLOCK_PERIOD_MS);
}

void Expired(uint32_t timer) {
  if (timer != kClock && gps_FixFed()) return;  // the test feed repeats its fix
  switch (timer) {
    case kWatchdog:
      if (!g.running || g.timers[kWatchdog] == nullptr || sys_TimerIsRunning(g.timers[kWatchdog]) != 0) return;
      if (g.fixState != GPS_FIX_STATE_FIX && g.fixState != GPS_FIX_STATE_INITIAL) return;
      PostEvent(gps_IsReportingEnabled() ? GPS_EVENT_NO_FIX : GPS_EVENT_OFF, 0);
      g.fixState = GPS_FIX_STATE_NO_FIX;
      return;
    case kSilence:
      if (!g.running) return;
      gps_LatestFixMarkPeriod();
      g.silenceFlag = true;
      gps_PeriodCallbackRun(0);
      loc_ClientsEvaluate();
      PostEvent(GPS_EVENT_SILENT, g.eventArgSilence);
      return;
    default:
      io_RtcSetSynchronised(0);
      return;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The talker class of two letters: GP 1, GL 2, GN 0, any other 1.
uint32_t TalkerClass(const char* t) {
  if (t[0] == 'G' && t[1] == 'L') return 2;
  if (t[0] == 'G' && t[1] == 'N') return 0;
  return 1;
}

// Hands the sentence at s (NUL-terminated, checksum checked) to a pending
// capture whose sentence id it matches, with the talker rewritten as asked.
void CaptureDeliver(const char* s) {
  GpsCaptureRequest* req = g.capture;
  if (req == nullptr || std::memcmp(s + 3, req->sentenceId + 2, 3) != 0) return;
  char text[GPS_LINE_MAX] = {};
  const size_t n = strnlen(s, GPS_LINE_MAX - 1);
  std::memcpy(text, s, n);
  const uint32_t have = TalkerClass(s + 1), want = TalkerClass(req->sentenceId);
  if (std::memcmp(s + 1, req->sentenceId, 2) != 0) {
    if (have == 1 && want != 0) return;  // a "GP" sentence only for a "GN" request
    const char letter = want == 1 ? 'P' : want == 0 ? 'N' : 'L';
    char* star = std::strchr(text, '*');
    if (star == nullptr || star[1] == 0) return;
    const int hi = HexValue(star[1]), lo = HexValue(star[2]);
    if (hi < 0 || lo < 0) return;  // not delivered when the digits no longer parse
    static constexpr char kHex[] = "0123456789ABCDEF";
    const int sum = ((hi << 4) | lo) ^ text[2] ^ letter;
    text[2] = letter;
    star[1] = kHex[(sum >> 4) & 0xF];
    star[2] = kHex[sum & 0xF];
  }
  uint8_t record[GPS_CAPTURE_RECORD] = {};
  sys_PutBe16(record, static_cast<uint16_t>(n + 1));
  std::memcpy(record + 2, text, n);
  record[130] = req->replyByte;
  g.capture = nullptr;
  GpsCaptureFn fn = req->callback;
  sys_Free(req);
  fn(record);
}

// Line end at index k: finds the accepted sentence and takes it in.
void LineEnd(uint16_t k) {
  char* d = g.line->data;
  if (k < 4 || d[k - 3] != '*') {  // k - 1 at most 2, or no "*" in its place
    d[k] = 0;
    return;
  }
  for (uint16_t s = 0; s + 1 < k; s++) {
    if (d[s] != '$' || (k - 1) - s <= 9) continue;
    const SentenceHead* match = nullptr;
    for (const SentenceHead& h : GPS_SENTENCE_TABLE)
      if (std::memcmp(d + s + 1, h.head + 1, 5) == 0) {
        match = &h;
        break;
      }
    if (match == nullptr) continue;
    uint8_t sum = 0;
    for (uint16_t i = s + 1; i < k - 3; i++) sum ^= static_cast<uint8_t>(d[i]);
    const int hi = HexValue(d[k - 2]), lo = HexValue(d[k - 1]);
    if (hi < 0 || lo < 0 || ((hi << 4) | lo) != sum) {
      ++g.checksumErrors;
      gps_ChecksumErrorCount();
      continue;
    }
    d[k] = 0;
    gps_SentenceIn(match->kind, d + s, true);
    CaptureDeliver(d + s);
    return;
  }
  d[k] = 0;
}

}  // namespace

// ---- Codeplug questions ---------------------------------------------------------

bool gps_IsReportingEnabled() { return ReadField(GPS_FIELD_REPORTING, 1) != 0; }
uint32_t gps_ReceiverSourceGet() { return ReadField(GPS_FIELD_SOURCE, 32); }
bool gps_IsUbxReceiver() { return gps_ReceiverSourceGet() == GPS_SOURCE_OWN_RECEIVER; }
void gps_RequestFlagSet() { g.requestFlag = true; }

bool gps_IsReceiverInUse() {
  if (g.requestFlag) return true;
  if (!db_IsInstanceOpen(1)) return false;
  if (ReadField(GPS_FIELD_REPORTING, 1) != 0) return true;
  if (g.enabledCache == 0xFF) g.enabledCache = static_cast<uint8_t>(ReadField(GPS_FIELD_ENABLED, 1));
  return g.enabledCache != 0;
}

// ---- Start and stop ---------------------------------------------------------------

void gps_EngineStart(uint32_t silence, uint8_t argSilence, uint32_t loss, uint8_t argFix) {
  g.rmc = g.gga = g.gsa = GpsSentenceRecord{};
  gps_FixRecordsStart();
  g.running = true;
  g.silenceFlag = true;
  g.silencePeriodMs = silence == 0 ? 0 : (silence < GPS_SILENCE_MIN_MS ? GPS_SILENCE_MIN_MS : silence);
  if (g.silencePeriodMs != 0)
    TimerStart(kSilence, g.silencePeriodMs < GPS_SILENCE_FIRST_MIN_MS ? GPS_SILENCE_FIRST_MIN_MS : g.silencePeriodMs);
  g.eventArgSilence = argSilence;
  TimerStart(kWatchdog, GPS_WATCHDOG_MS);
  g.eventArgFix = argFix;
  g.lastValidRmcMs = 0;
  g.lossTimeoutConfiguredMs = loss;
  g.lossTimeoutMs = loss == 0 ? 0 : (loss < GPS_LOSS_MIN_MS ? GPS_LOSS_MIN_MS : loss);
  loc_ClientTableInit();
}

void gps_EngineStartFromCodeplug() {
  uint32_t silence = 5000, loss = 120000;
  uint8_t argSilence = 0, argFix = 0;
  if (db_IsInstanceOpen(1)) {
    silence = ReadField(GPS_FIELD_SILENCE_S, 32) * 1000u;
    argSilence = static_cast<uint8_t>(ReadField(GPS_FIELD_SILENCE_ARG, 1));
    loss = ReadField(GPS_FIELD_LOSS_S, 32) * 1000u;
    argFix = static_cast<uint8_t>(ReadField(GPS_FIELD_FIX_ARG, 1));
    if (!gps_IsReportingEnabled()) silence = loss = 0;
  }
  gps_EngineStart(silence, argSilence, loss, argFix);
  if (g.line == nullptr) {
    g.line = static_cast<GpsLineBuffer*>(sys_Calloc(1, sizeof(GpsLineBuffer)));
    if (g.line == nullptr) SYS_FATAL(sizeof(GpsLineBuffer), 0);
  }
}

void gps_InjectStart() { gps_RequestFlagSet(); }
void gps_InjectPrepare() {
  if (!g.running) gps_EngineStartFromCodeplug();
}
void gps_InjectClear() { g.rmc = g.gga = g.gsa = GpsSentenceRecord{}; }

void gps_EngineStop() {
  g.running = false;
  TimerDelete(kWatchdog);
  TimerDelete(kSilence);
  gps_FixRecordsStop();
}

void gps_ClockSyncLoad() { g.clockSync = db_IsInstanceOpen(1) && ReadField(GPS_FIELD_CLOCK_FROM_GPS, 1) != 0; }

// ---- Line collection ----------------------------------------------------------------

void gps_NmeaLineStart() {
  if (g.line == nullptr) return;
  g.line->data[0] = '$';
  g.line->count = 1;
}

bool gps_NmeaLineConsume(IoDevice* dev, uint16_t available) {
  if (g.line == nullptr) return true;
  while (available > 0) {
    if (g.line->count > GPS_LINE_MAX - 1) {
      g.line->count = 0;
      return true;  // longer than 127 characters: dropped
    }
    uint8_t byte = 0;
    if (io_DevRead(dev, &byte, 1) != 1) return false;
    --available;
    const uint16_t k = g.line->count;
    g.line->data[g.line->count++] = static_cast<char>(byte);
    if (byte == '\r' || byte == '\n') {
      LineEnd(k);
      return true;
    }
  }
  return false;
}

// ---- Sentence intake ----------------------------------------------------------------

void gps_SentenceIn(uint32_t kind, const char* sentence, bool forward) {
  if (g.silenceFlag) {
    g.silenceFlag = false;
    PostEvent(GPS_EVENT_RESUMED, 0);
  }
  if (g.silencePeriodMs != 0) TimerStart(kSilence, g.silencePeriodMs);
  TimerStart(kWatchdog, GPS_WATCHDOG_MS);
  GpsSentenceRecord* rec = kind == 1 ? &g.rmc : kind == 2 ? &g.gga : kind == 4 ? &g.gsa : nullptr;
  if (rec == nullptr) return;
  const size_t n = strnlen(sentence, GPS_LINE_MAX - 1);
  std::memcpy(rec->text, sentence, n);
  rec->text[n] = 0;
  rec->kind = kind;
  rec->receivedMs = sys_NowMs();
  if (kind == 4) return;
  gps_LatestFixUpdate(rec);
  if (forward) gps_RelayForward(rec);
  if (kind == 1) {
    if (g.clockSync) ClockSyncStep();
    const auto now = static_cast<uint32_t>(sys_NowMs());
    if (gps_PartFix(GPS_SENTENCE_RMC)->status == GPS_FIX_VALID) {
      g.lastValidRmcMs = rec->receivedMs;
      g.lossTimeoutMs = g.lossTimeoutConfiguredMs;
      if (g.fixState != GPS_FIX_STATE_FIX) {
        PostEvent(GPS_EVENT_FIX, g.eventArgFix);
        g.fixState = GPS_FIX_STATE_FIX;
      }
    } else if (g.fixState == GPS_FIX_STATE_FIX || g.fixState == GPS_FIX_STATE_INITIAL) {
      PostEvent(GPS_EVENT_NO_FIX, 0);
      g.fixState = GPS_FIX_STATE_NO_FIX;
    } else if (g.fixState == GPS_FIX_STATE_NO_FIX && g.lossTimeoutMs != 0 &&
               now - static_cast<uint32_t>(g.lastValidRmcMs) > g.lossTimeoutMs) {
      PostEvent(GPS_EVENT_FIX_LOST, g.eventArgFix);
      g.fixState = GPS_FIX_STATE_LOST;
    }
  } else if (db_IsInstanceOpen(1) && gps_IsUbxReceiver()) {
    gps_PositionStore(gps_FixToPosition(gps_PartFix(GPS_SENTENCE_GGA)));
  }
  loc_ClientsEvaluate();
}

// ---- Services ---------------------------------------------------------------------

bool gps_UtcTimeGet(struct tm* out) {
  std::memset(out, 0, sizeof *out);
  GpsFix fix;
  const bool fresh = gps_GetLatestFix(&fix) != 0;
  if (io_RtcGetSyncState() == 2) return io_RtcGetTime(out) != -1;
  if (fresh) {
    out->tm_mday = fix.day;
    out->tm_mon = fix.month - 1;
    out->tm_year = fix.year + 100;
    out->tm_hour = fix.hour;
    out->tm_min = fix.minute;
    out->tm_sec = fix.second;
    return true;
  }
  (void)io_RtcGetTime(out);
  return false;
}

void gps_FixQuery(uint16_t id, GpsFixAnswerFn callback) {
  GpsFixAnswer answer{};
  answer.id = id;
  (void)gps_GetLatestFix(&answer.fix);
  callback(&answer);
}

void gps_CaptureRequest(const GpsCaptureRequest* request) {
  if (g.capture != nullptr) return;
  g.capture = static_cast<GpsCaptureRequest*>(sys_Malloc(sizeof(GpsCaptureRequest)));
  if (g.capture == nullptr) SYS_FATAL(sizeof(GpsCaptureRequest), 0);
  *g.capture = *request;
}

void gps_CaptureCancel() {
  if (g.capture == nullptr) return;
  sys_Free(g.capture);
  g.capture = nullptr;
}

void gps_PeriodCallbackSet(GpsPeriodFn fn) {
  void* args = sys_PostCall(
      TASK_PERS, [](void* a) { std::memcpy(&g.period, a, sizeof g.period); }, sizeof fn);
  std::memcpy(args, &fn, sizeof fn);
  sys_PostCommit(TASK_PERS);
}

void gps_PeriodCallbackRun(uint32_t arg) {
  if (g.period == nullptr) return;
  GpsPeriodRecord record{};
  record.kind = arg;
  (void)gps_GetLatestFix(&record.fix);
  g.period(&record);
}

GpsEngineTestView gps_EngineTestView() {
  GpsEngineTestView v{};
  v.running = g.running;
  v.silenceFlag = g.silenceFlag;
  v.fixState = g.fixState;
  v.silencePeriodMs = g.silencePeriodMs;
  v.lossTimeoutMs = g.lossTimeoutMs;
  v.checksumErrors = g.checksumErrors;
  v.staleExpiries = g.counts[0].stale + g.counts[1].stale + g.counts[2].stale;
  v.clockSync = g.clockSync;
  std::memcpy(v.lastRmc, g.rmc.text, GPS_LINE_MAX);
  std::memcpy(v.lastGga, g.gga.text, GPS_LINE_MAX);
  std::memcpy(v.lastGsa, g.gsa.text, GPS_LINE_MAX);
  return v;
}

std::string gps_CaptureTestPending() {
  return g.capture == nullptr ? std::string() : std::string(g.capture->sentenceId, sizeof g.capture->sentenceId);
}

bool gps_CaptureTestDeliver(uint8_t* record) {
  GpsCaptureRequest* req = g.capture;
  if (req == nullptr) return false;
  record[130] = req->replyByte;
  g.capture = nullptr;
  GpsCaptureFn fn = req->callback;
  sys_Free(req);
  fn(record);
  return true;
}

void gps_EngineTestReset() {
  g = Engine{};
}
