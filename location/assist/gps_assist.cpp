#include "location/assist/gps_assist.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/cmd_value.h"
#include "core/console_reply.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "drivers/gps_ubx.h"
#include "drivers/rtc.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/codeplug_writer.h"
#include "storage/nv_store.h"

namespace {

constexpr uint8_t kDb = 1;
constexpr int64_t kGpsEpochUnix = 315964800;  // 1980-01-06 00:00:00 UTC
constexpr int64_t kWeekSeconds = 604800;
// GPS - UTC steps, seconds since the GPS epoch (UTC) at which each applies.
constexpr uint32_t kGpsLeapThresholds[] = {46828800,  78364800,  109900800, 173059200, 252028800, 315187200,
                                           346723200, 393984000, 425520000, 457056000, 504489600, 551750400,
                                           599184000, 820108800, 914803200, 1025136000};
static_assert(sizeof kGpsLeapThresholds / sizeof kGpsLeapThresholds[0] == 16);

enum Timer : uint32_t { kPositionSave = 0, kDownloadRestart = 1, kDownloadStep = 2, kUploadStep = 3, kTimers = 4 };

struct Engine {
  IoDevice* device = nullptr;
  bool active = false;
  uint32_t transfer = GPS_ASSIST_IDLE;
  int32_t index = -1;
  bool uploading = false;
  bool uploaded = false;  // once per power-on
  bool firstPosition = false;
  bool downloadWaiting = false;
  bool iniInStep = false;  // the next upload step counts the AID-INI
  SwTimer* timers[kTimers] = {};
  SwStartCount counts[kTimers] = {};
  GpsPosition position{0, 0, 0, -1};
  uint32_t uploadCalls = 0, stepCalls = 0, almanacReplies = 0, ephemerisReplies = 0, rowWrites = 0;
  uint32_t stepBytes[16] = {};
  uint32_t steps = 0;
};
Engine g;
GpsAssistData g_data;

// ---- Records as stored ---------------------------------------------------------------

void PutWords(uint8_t* out, const uint32_t* words, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) sys_PutBe32(out + 4 * i, words[i]);
}
void GetWords(const uint8_t* in, uint32_t* words, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) words[i] = sys_GetBe32(in + 4 * i);
}
void AlmanacBytes(const GpsAlmanacRecord& r, uint8_t out[GPS_ASSIST_ALMANAC_BYTES]) {
  const uint32_t head[2] = {r.satellite, r.week};
  PutWords(out, head, 2);
  PutWords(out + 8, r.words, 8);
}
void EphemerisBytes(const GpsEphemerisRecord& r, uint8_t out[GPS_ASSIST_EPHEMERIS_BYTES]) {
  const uint32_t head[2] = {r.satellite, r.how};
  PutWords(out, head, 2);
  PutWords(out + 8, r.words, 24);
}

void PositionBytes(const GpsPosition& p, uint8_t out[16]) {
  const uint32_t words[4] = {static_cast<uint32_t>(p.latitude), static_cast<uint32_t>(p.longitude),
                             static_cast<uint32_t>(p.altitude), static_cast<uint32_t>(p.accuracy)};
  PutWords(out, words, 4);
}

// Variable 40; an absent record reads accuracy -1.
GpsPosition PositionRead() {
  uint8_t b[16] = {};
  if (!nv_Read(GPS_ASSIST_NV_POSITION, b, sizeof b)) return {0, 0, 0, -1};
  uint32_t w[4];
  GetWords(b, w, 4);
  return {static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1]), static_cast<int32_t>(w[2]),
          static_cast<int32_t>(w[3])};
}

void PositionWrite(const GpsPosition& p) {
  if (!nv_BeginUpdate()) return;
  uint8_t b[16];
  PositionBytes(p, b);
  nv_Write(GPS_ASSIST_NV_POSITION, b, sizeof b);
  nv_EndUpdate(nullptr);
}

void PositionInvalidate() {
  if (!nv_BeginUpdate()) return;
  nv_Invalidate(GPS_ASSIST_NV_POSITION);
  nv_EndUpdate(nullptr);
}

void PositionSave() {
  if (g.position.accuracy != -1) PositionWrite(g.position);
}

// ---- Timers ---------------------------------------------------------------------------

void UploadStep();
void DownloadStep();

void OnExpiry(Timer which, uint32_t posted) {
  if (!sys_StartCountCurrent(&g.counts[which], posted)) return;
  switch (which) {
    case kPositionSave:
      PositionSave();
      break;
    case kDownloadRestart:
      if (g.transfer == GPS_ASSIST_IDLE || !g.uploading) DownloadStep();
      break;
    case kDownloadStep:
      DownloadStep();
      break;
    default:
      UploadStep();
      break;
  }
}

template <Timer T>
void Expired() {
  sys_PostValue(
      TASK_PERS, [](void* a) { OnExpiry(T, sys_ValueOf<uint32_t>(a)); }, sys_StartCountNow(&g.counts[T]));
}

constexpr SwTimerFn kExpiry[kTimers] = {Expired<kPositionSave>, Expired<kDownloadRestart>, Expired<kDownloadStep>,
                                        Expired<kUploadStep>};

void TimerCreate(Timer t) {
  if (g.timers[t] != nullptr) SYS_FATAL(t, 0);
  g.timers[t] = sys_TimerCreate(kExpiry[t]);
}

void TimerStart(Timer t, uint32_t ms, bool periodic) {
  if (g.timers[t] == nullptr) g.timers[t] = sys_TimerCreate(kExpiry[t]);
  (void)sys_StartCountBump(&g.counts[t]);
  if (periodic) {
    sys_TimerStartPeriodic(g.timers[t], ms);
  } else {
    sys_TimerStart(g.timers[t], ms);
  }
}

void TimerDelete(Timer t) {
  (void)sys_StartCountBump(&g.counts[t]);
  if (g.timers[t] != nullptr) sys_TimerDelete(&g.timers[t]);
}

// ---- Upload ---------------------------------------------------------------------------

void DownloadBegin();

// The upload ended: a download asked for meanwhile starts now.
void UploadDone() {
  TimerDelete(kUploadStep);
  g.transfer = GPS_ASSIST_IDLE;
  g.uploading = false;
  if (g.downloadWaiting) {
    g.downloadWaiting = false;
    DownloadBegin();
  }
}

// One message's cost, or 0 when the transfer is past its last message.
uint32_t NextCost() {
  const int32_t next = g.index + 1;
  if (g.transfer == GPS_ASSIST_EPHEMERIS) {
    if (next >= static_cast<int32_t>(GPS_ASSIST_SATELLITES)) return GPS_ASSIST_COST_HUI;
    return g_data.ephemeris[next].how != 0 ? GPS_ASSIST_COST_EPH : GPS_ASSIST_COST_EMPTY;
  }
  if (g.transfer == GPS_ASSIST_ALMANAC && next < static_cast<int32_t>(GPS_ASSIST_SATELLITES))
    return g_data.almanac[next].week != 0 ? GPS_ASSIST_COST_ALM : GPS_ASSIST_COST_EMPTY;
  return 0;
}

// Sends messages while the step's bytes stay within the budget (a message
// that would pass it waits for the next step).
void UploadStep() {
  if (!g.uploading) return;
  uint32_t bytes = g.iniInStep ? GPS_ASSIST_COST_INI : 0;
  g.iniInStep = false;
  if (g.transfer == GPS_ASSIST_IDLE) {
    g.transfer = GPS_ASSIST_EPHEMERIS;
    g.index = -1;
  }
  while (g.transfer != GPS_ASSIST_DONE) {
    const uint32_t cost = NextCost();
    if (cost != 0 && bytes + cost > GPS_ASSIST_STEP_BUDGET) break;
    bytes += cost;
    g.index++;
    const uint32_t satellite = static_cast<uint32_t>(g.index) + 1;
    if (g.transfer == GPS_ASSIST_EPHEMERIS) {
      if (g.index < static_cast<int32_t>(GPS_ASSIST_SATELLITES)) {
        const GpsEphemerisRecord& r = g_data.ephemeris[g.index];
        io_UbxAidEphSend(g.device, satellite, r.how, r.words);
      } else {
        io_UbxAidHuiSend(g.device, g_data.hui);
        g.transfer = GPS_ASSIST_ALMANAC;
        g.index = -1;
      }
    } else if (g.index < static_cast<int32_t>(GPS_ASSIST_SATELLITES)) {
      const GpsAlmanacRecord& r = g_data.almanac[g.index];
      io_UbxAidAlmSend(g.device, satellite, r.week, r.words);
    } else {
      g.transfer = GPS_ASSIST_DONE;
    }
  }
  if (g.steps < 16) g.stepBytes[g.steps] = bytes;
  g.steps++;
  if (g.transfer == GPS_ASSIST_DONE) {
    UploadDone();
  } else {
    TimerStart(kUploadStep, GPS_ASSIST_UPLOAD_STEP_MS, false);
  }
}

// ---- Download -------------------------------------------------------------------------

void ClearForDownload() {
  g_data = GpsAssistData{};
  for (uint32_t i = 0; i < GPS_ASSIST_SATELLITES; i++) {
    g_data.almanac[i].satellite = i + 1;
    g_data.ephemeris[i].satellite = i + 1;
  }
  g_data.valid = 1;
}

void DownloadBegin() {
  if (g.uploading) {
    g.downloadWaiting = true;
    return;
  }
  if (g.transfer == GPS_ASSIST_IDLE) DownloadStep();
}

void DownloadStep() {
  if (!g.active || g.device == nullptr || g.uploading) return;
  switch (g.transfer) {
    case GPS_ASSIST_IDLE:
      g.transfer = GPS_ASSIST_EPHEMERIS;
      g.index = 0;
      if (!gps_AssistLoad(&g_data)) ClearForDownload();
      [[fallthrough]];
    case GPS_ASSIST_EPHEMERIS:
      if (g.index < static_cast<int32_t>(GPS_ASSIST_SATELLITES)) {
        g.index++;
        io_UbxAidEphPoll(g.device, static_cast<uint8_t>(g.index));
      } else {
        io_UbxAidHuiPoll(g.device);
        g.transfer = GPS_ASSIST_HUI_DONE;
      }
      return;
    case GPS_ASSIST_HUI_DONE:
      g.transfer = GPS_ASSIST_ALMANAC;
      g.index = 0;
      [[fallthrough]];
    case GPS_ASSIST_ALMANAC:
      if (g.index < static_cast<int32_t>(GPS_ASSIST_SATELLITES)) {
        g.index++;
        io_UbxAidAlmPoll(g.device, static_cast<uint8_t>(g.index));
        return;
      }
      g.transfer = GPS_ASSIST_DONE;
      [[fallthrough]];
    default:
      if (g_data.valid != 1) log_Error(GPS_LOG_ASSIST_NOT_PREPARED, HAL_HERE(), g_data.valid, 0);
      gps_AssistSave(&g_data);
      g.transfer = GPS_ASSIST_IDLE;
      return;
  }
}

// A reply of the running download: the next step 300 ms on.
void ReplyStep() {
  if (g.uploading || g.transfer == GPS_ASSIST_IDLE || g.transfer == GPS_ASSIST_DONE) return;
  TimerStart(kDownloadStep, GPS_ASSIST_DOWNLOAD_STEP_MS, false);
}

// The satellite number of a reply, checked: a record index outside the
// tables stores nothing.
bool SatelliteIndex(uint32_t satellite, uint8_t id, uint32_t* index) {
  if (satellite == 0 || satellite > GPS_ASSIST_SATELLITES) {
    log_Error(GPS_LOG_ASSIST_SATELLITE, HAL_HERE(), satellite, id);
    return false;
  }
  *index = satellite - 1;
  return true;
}

// ---- Console 409 ----------------------------------------------------------------------

constexpr const char* kHelp409[] = {
    "409 <option>",
    " ",
    " 0  Output saved position",
    " 1  Output saved ephemeris data",
    " 2  Output saved almanac data",
    " 3  Output saved HUI data",
    " 4  Display RTC time",
    " 5  Erase stored position",
    " 6  Erase stored almanac/ephemeris/HUI",
    " 7  Simulate a warm start (erases EPH)",
    " 8  Simulate a cold start (erases POS/EPH/ALM/HUI)",
    " 9  Write fake position #1 to the store",
    "10  Write fake position #2 to the store",
};

constexpr uint32_t kStatusBadParameters = 3;
constexpr uint32_t kStatusBusy = 4;

// One cursor per listing kind (ephemeris, almanac, HUI): a listing of a
// kind runs while its text is set.
ConsoleLongTextCursor g_listing[3];

// Appends to a bounded text; output past the capacity is cut.
struct Text {
  char* at;
  uint32_t size;
  uint32_t used;
};
void Append(Text* t, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(Text* t, const char* format, ...) {
  if (t->used + 1 >= t->size) return;
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(t->at + t->used, t->size - t->used, format, args);
  va_end(args);
  if (n > 0) t->used += static_cast<uint32_t>(n) < t->size - t->used ? static_cast<uint32_t>(n) : t->size - t->used - 1;
}

void EphemerisListing(const GpsAssistData& d, Text* t) {
  for (uint32_t i = 0; i < GPS_ASSIST_SATELLITES; i++) {
    const GpsEphemerisRecord& r = d.ephemeris[i];
    Append(t, "%02d: SV%02ld: HOW=%08lx\n", static_cast<int>(i), static_cast<long>(r.satellite),
           static_cast<unsigned long>(r.how));
    if (r.how == 0) continue;
    for (uint32_t w = 0; w < 24; w += 4)
      Append(t, "- sf[%02d]: %08lx - sf[%02d]: %08lx - sf[%02d]: %08lx - sf[%02d]: %08lx\n", static_cast<int>(w),
             static_cast<unsigned long>(r.words[w]), static_cast<int>(w + 1),
             static_cast<unsigned long>(r.words[w + 1]), static_cast<int>(w + 2),
             static_cast<unsigned long>(r.words[w + 2]), static_cast<int>(w + 3),
             static_cast<unsigned long>(r.words[w + 3]));
  }
}

void AlmanacListing(const GpsAssistData& d, Text* t) {
  for (uint32_t i = 0; i < GPS_ASSIST_SATELLITES; i++) {
    const GpsAlmanacRecord& r = d.almanac[i];
    Append(t, "%02d: SV%02ld: week=%ld\n", static_cast<int>(i), static_cast<long>(r.satellite),
           static_cast<long>(r.week));
    if (r.week == 0) continue;
    for (uint32_t w = 0; w < 8; w += 4)
      Append(t, "- w[%d]: %08lx - w[%d]: %08lx - w[%d]: %08lx - w[%d]: %08lx\n", static_cast<int>(w),
             static_cast<unsigned long>(r.words[w]), static_cast<int>(w + 1),
             static_cast<unsigned long>(r.words[w + 1]), static_cast<int>(w + 2),
             static_cast<unsigned long>(r.words[w + 2]), static_cast<int>(w + 3),
             static_cast<unsigned long>(r.words[w + 3]));
  }
}

void HuiListing(const GpsAssistData& d, Text* t) {
  for (uint32_t o = 0; o < GPS_AID_HUI_BYTES; o += 8) {
    const uint8_t* b = d.hui + o;
    Append(t, "hui[%d]: %02x %02x %02x %02x %02x %02x %02x %02x\n", static_cast<int>(o), b[0], b[1], b[2], b[3],
           b[4], b[5], b[6], b[7]);
  }
}

void ReplyText(ConsoleReply* r, const char* text) {
  cctm_ValueInit(&r->value, sidata_FLAVOUR_STRING);
  cctm_TextSet(&r->value, text);
}

// Options 1..3: the stored data as a long text.
void Listing(ConsoleReply* r, uint32_t option) {
  ConsoleLongTextCursor* cursor = &g_listing[option - 1];
  if (cursor->text != nullptr) {
    r->status = kStatusBusy;
    return;
  }
  static GpsAssistData stored;
  if (!gps_AssistLoad(&stored)) return ReplyText(r, "No data stored");
  static constexpr uint32_t kSizes[3] = {GPS_ASSIST_EPH_TEXT, GPS_ASSIST_ALM_TEXT, GPS_ASSIST_HUI_TEXT};
  Text t{static_cast<char*>(sys_Malloc(kSizes[option - 1])), kSizes[option - 1], 0};
  if (t.at == nullptr) {
    r->status = kStatusBusy;
    return;
  }
  t.at[0] = 0;
  if (option == 1) {
    EphemerisListing(stored, &t);
  } else if (option == 2) {
    AlmanacListing(stored, &t);
  } else {
    HuiListing(stored, &t);
  }
  *cursor = {t.at, 0, t.used, 1};
  cctm_ValueInit(&r->value, sidata_FLAVOUR_STRING);
  cctm_ContinueLongText(r, cursor);
}

void RtcLines(ConsoleReply* r) {
  struct tm now{};
  if (io_RtcGetTime(&now) == -1) return ReplyText(r, "No date time set");
  char text[96];
  (void)snprintf(text, sizeof text, " RTC Date: %02d-%02d-%02d (dd-mm-yy), weekday=%d\n RTC Time: %02d:%02d:%02d (24h)",
                 now.tm_mday, now.tm_mon, now.tm_year - 100, now.tm_wday, now.tm_hour, now.tm_min, now.tm_sec);
  ReplyText(r, text);
}

}  // namespace

// ---- Receiver control -------------------------------------------------------------------

void gps_AssistStart(IoDevice* device) {
  g.device = device;
  g.active = true;
  g.firstPosition = false;
  if (g.timers[kDownloadRestart] == nullptr) g.timers[kDownloadRestart] = sys_TimerCreate(kExpiry[kDownloadRestart]);
  TimerCreate(kPositionSave);
}

void gps_AssistStop() {
  PositionSave();
  for (uint32_t t = 0; t < kTimers; t++) TimerDelete(static_cast<Timer>(t));
  g.device = nullptr;
  g.active = false;
  g.transfer = GPS_ASSIST_IDLE;
  g.index = -1;
  g.uploading = false;
  g.downloadWaiting = false;
}

void gps_AssistUpload() {
  g.uploadCalls++;
  if (g.uploaded || g.device == nullptr) return;
  g.uploaded = true;
  const GpsPosition p = PositionRead();
  struct tm now{};
  const bool timeValid = io_RtcGetTime(&now) != -1;
  const uint32_t sync = io_RtcGetSyncState();
  uint16_t week = 0;
  uint32_t tow = 0, timeAccuracy = IO_UBX_ACCURACY_NONE;
  if (sync > 2) {
    log_Error(GPS_LOG_ASSIST_RTC_STATE, HAL_HERE(), sync, 0);
  } else if ((sync == 1 || sync == 2) && timeValid && gps_TimeToWeekTow(&now, 0xFFFF, &week, &tow)) {
    timeAccuracy = GPS_ASSIST_TIME_ACCURACY_MS;
  } else {
    week = 0;
    tow = 0;
  }
  io_UbxAidIniSend(g.device, p.latitude, p.longitude, p.altitude, static_cast<uint32_t>(p.accuracy), week,
                   tow * 1000, timeAccuracy);
  // A download that began at an earlier first position starts again after
  // the upload (both use the transfer state).
  if (g.transfer != GPS_ASSIST_IDLE) {
    TimerDelete(kDownloadStep);
    g.transfer = GPS_ASSIST_IDLE;
    g.downloadWaiting = true;
  }
  if (gps_AssistLoad(&g_data)) {
    g.uploading = true;
    g.iniInStep = true;
    sys_PostCallNoArgs(TASK_PERS, [](void*) { UploadStep(); });
  } else {
    g_data = GpsAssistData{};
    g_data.valid = 1;
    if (g.downloadWaiting) {
      g.downloadWaiting = false;
      DownloadBegin();
    }
  }
}

void gps_PositionStore(const GpsPosition& position) {
  if (position.accuracy == -1) return;
  g.position = position;
  if (g.firstPosition || !g.active) return;
  g.firstPosition = true;
  sys_PostCallNoArgs(TASK_PERS, [](void*) { PositionSave(); });
  TimerStart(kPositionSave, GPS_ASSIST_POSITION_PERIOD_MS, true);
  TimerStart(kDownloadRestart, GPS_ASSIST_DOWNLOAD_PERIOD_MS, true);
  DownloadBegin();
}

void gps_AssistAlmanacReply(uint16_t length, const uint8_t* payload) {
  g.almanacReplies++;
  GpsAlmanacRecord r{};
  uint32_t index = 0;
  if (io_UbxAidAlmParse(length, payload, &r.satellite, &r.week, r.words) == GPS_ASSIST_ALMANAC_BYTES &&
      SatelliteIndex(r.satellite, IO_UBX_ID_AID_ALM, &index))
    g_data.almanac[index] = r;
  ReplyStep();
}

void gps_AssistEphemerisReply(uint16_t length, const uint8_t* payload) {
  g.ephemerisReplies++;
  GpsEphemerisRecord r{};
  uint32_t index = 0;
  if (io_UbxAidEphParse(length, payload, &r.satellite, &r.how, r.words) == GPS_ASSIST_EPHEMERIS_BYTES &&
      SatelliteIndex(r.satellite, IO_UBX_ID_AID_EPH, &index))
    g_data.ephemeris[index] = r;
  ReplyStep();
}

uint8_t* gps_AssistHuiBlock() { return g_data.hui; }

void gps_AssistDownloadNext() {
  g.stepCalls++;
  ReplyStep();
}

// ---- Codeplug copy ----------------------------------------------------------------------

bool gps_AssistLoad(GpsAssistData* out) {
  *out = GpsAssistData{};
  if (!db_IsInstanceOpen(kDb)) SYS_FATAL(kDb, GPS_FIELD_ASSIST_MARKER);
  if (db_ReadField(nullptr, GPS_FIELD_ASSIST_MARKER, 0, 0, 32, 0, 0) != GPS_ASSIST_MARKER) return false;
  if (db_ReadArray(nullptr, GPS_FIELD_ASSIST_HUI, 0, GPS_AID_HUI_BYTES, DB_ARRAY_BYTES, out->hui, 0) !=
      GPS_AID_HUI_BYTES)
    return false;
  for (uint16_t row = 0; row < GPS_ASSIST_SATELLITES; row++) {
    uint8_t alm[GPS_ASSIST_ALMANAC_BYTES], eph[GPS_ASSIST_EPHEMERIS_BYTES];
    if (db_ReadArray(nullptr, GPS_FIELD_ASSIST_ALMANAC, row, sizeof alm, DB_ARRAY_BYTES, alm, 0) != sizeof alm ||
        db_ReadArray(nullptr, GPS_FIELD_ASSIST_EPHEMERIS, row, sizeof eph, DB_ARRAY_BYTES, eph, 0) != sizeof eph)
      return false;
    GpsAlmanacRecord& a = out->almanac[row];
    a.satellite = sys_GetBe32(alm);
    a.week = sys_GetBe32(alm + 4);
    GetWords(alm + 8, a.words, 8);
    GpsEphemerisRecord& e = out->ephemeris[row];
    e.satellite = sys_GetBe32(eph);
    e.how = sys_GetBe32(eph + 4);
    GetWords(eph + 8, e.words, 24);
  }
  out->valid = 1;
  return true;
}

namespace {

void WaitWrite(DbWriter* w, uint32_t step) {
  const uint32_t status = db_WaitWrite(w);
  if (status != 0) SYS_FATAL(status, step);
  g.rowWrites++;
}

// Writes a row's record unless the stored one reads the same.
void WriteRowIfChanged(DbWriter* w, uint32_t field, uint16_t row, const uint8_t* bytes, uint16_t size) {
  uint8_t stored[GPS_ASSIST_EPHEMERIS_BYTES];
  if (db_IsInstanceOpen(kDb) && db_ReadArray(nullptr, field, row, size, DB_ARRAY_BYTES, stored, 0) == size &&
      std::memcmp(stored, bytes, size) == 0)
    return;
  db_WriteBytes(w, field, row, size, 0, bytes);
  WaitWrite(w, field << 8 | row);
}

}  // namespace

void gps_AssistSave(const GpsAssistData* d) {
  DbWriter* w = nullptr;
  const uint8_t begun = db_BeginWrite(kDb, &w, 0);
  if (begun != 0 || w == nullptr) {
    log_Error(GPS_LOG_ASSIST_NO_WRITER, HAL_HERE(), begun, 0);
    return;
  }
  db_WriteField(w, GPS_FIELD_ASSIST_MARKER, 0, 0, 0, GPS_ASSIST_MARKER);
  WaitWrite(w, GPS_FIELD_ASSIST_MARKER);
  db_WriteBytes(w, GPS_FIELD_ASSIST_HUI, 0, GPS_AID_HUI_BYTES, 0, d->hui);
  WaitWrite(w, GPS_FIELD_ASSIST_HUI);
  for (uint16_t row = 0; row < GPS_ASSIST_SATELLITES; row++) {
    uint8_t alm[GPS_ASSIST_ALMANAC_BYTES], eph[GPS_ASSIST_EPHEMERIS_BYTES];
    AlmanacBytes(d->almanac[row], alm);
    EphemerisBytes(d->ephemeris[row], eph);
    WriteRowIfChanged(w, GPS_FIELD_ASSIST_ALMANAC, row, alm, sizeof alm);
    WriteRowIfChanged(w, GPS_FIELD_ASSIST_EPHEMERIS, row, eph, sizeof eph);
  }
  const uint32_t end = db_EndWrite(&w, nullptr, nullptr);
  if (end != 0) SYS_FATAL(end, 0);
}

// ---- GPS time ---------------------------------------------------------------------------

uint16_t gps_LeapSeconds(int64_t s) {
  uint16_t n = 0;
  for (uint32_t threshold : kGpsLeapThresholds)
    if (threshold <= s) n++;
  return n;
}

bool gps_TimeToWeekTow(const struct tm* time, uint16_t leap, uint16_t* week, uint32_t* tow) {
  const int64_t utc = io_RtcMakeTime(time);
  if (utc < 0) return false;
  int64_t s = utc - kGpsEpochUnix;
  if (s < 0) return false;
  s += leap == 0xFFFF ? gps_LeapSeconds(s) : leap;
  *week = static_cast<uint16_t>(s / kWeekSeconds);
  *tow = static_cast<uint32_t>(s % kWeekSeconds);
  return true;
}

// ---- Console 409 ----------------------------------------------------------------------

void cctm_Cmd409(ConsoleCommand* c, ConsoleReply* r) {
  if (c == nullptr || r == nullptr) {
    log_Error(GPS_LOG_ASSIST_NO_RECORD, HAL_HERE(), (c == nullptr ? 1u : 0u) | (r == nullptr ? 2u : 0u), 0);
    return;
  }
  if (c->id != GPS_CMD_ASSIST) SYS_FATAL(c->id, GPS_CMD_ASSIST);
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_NONE) != 0) {
    r->final = 0;
    return cctm_PrintLines(GPS_CMD_ASSIST, kHelp409, sizeof kHelp409 / sizeof kHelp409[0]);
  }
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_32S) == 0 || cctm_IntListCount(&c->params) != 1 ||
      cctm_IntListInRange(&c->params, 0, 0, 10) == 0) {
    r->status = kStatusBadParameters;
    return;
  }
  const auto option = static_cast<uint32_t>(cctm_IntListGet(&c->params, 0));
  switch (option) {
    case 0: {
      const GpsPosition p = PositionRead();
      if (p.accuracy == -1) return ReplyText(r, "No position data stored");
      char text[96];
      (void)snprintf(text, sizeof text, "Lat %ld, Long %ld, Alt %ld, accuracy %lu", static_cast<long>(p.latitude),
                     static_cast<long>(p.longitude), static_cast<long>(p.altitude),
                     static_cast<unsigned long>(static_cast<uint32_t>(p.accuracy)));
      return ReplyText(r, text);
    }
    case 1:
    case 2:
    case 3:
      return Listing(r, option);
    case 4:
      return RtcLines(r);
    case 5:
      return PositionInvalidate();
    case 8:
      PositionInvalidate();
      [[fallthrough]];
    case 6: {
      static const GpsAssistData kEmpty{};
      return gps_AssistSave(&kEmpty);
    }
    case 7: {
      static GpsAssistData stored;
      if (!gps_AssistLoad(&stored)) return;
      for (GpsEphemerisRecord& e : stored.ephemeris) {
        e.how = 0;
        std::memset(e.words, 0, sizeof e.words);
      }
      return gps_AssistSave(&stored);
    }
    case 9:
      return PositionWrite(GPS_ASSIST_TEST_POSITION_1);
    default:
      return PositionWrite(GPS_ASSIST_TEST_POSITION_2);
  }
}

// ---- Test support -----------------------------------------------------------------------

GpsAssistTestView gps_AssistTestView() {
  GpsAssistTestView v{};
  v.active = g.active;
  v.device = g.device;
  v.transfer = g.transfer;
  v.index = g.index;
  v.uploading = g.uploading;
  v.uploaded = g.uploaded;
  v.firstPosition = g.firstPosition;
  v.downloadWaiting = g.downloadWaiting;
  v.uploadCalls = g.uploadCalls;
  v.stepCalls = g.stepCalls;
  v.almanacReplies = g.almanacReplies;
  v.ephemerisReplies = g.ephemerisReplies;
  v.rowWrites = g.rowWrites;
  std::memcpy(v.stepBytes, g.stepBytes, sizeof v.stepBytes);
  v.steps = g.steps;
  v.position = g.position;
  return v;
}

const GpsAssistData* gps_AssistTestData() { return &g_data; }

// The timers and listing texts lived in the earlier machine's heap: forgotten.
void gps_AssistTestReset() {
  for (ConsoleLongTextCursor& c : g_listing) c = {};
  g = Engine{};
  g_data = GpsAssistData{};
}
