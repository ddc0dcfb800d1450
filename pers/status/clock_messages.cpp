#include "pers/status/clock_messages.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "drivers/rtc.h"
#include "location/gps/gps_fix.h"  // loc_TimeUpdatePost
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"

namespace {

constexpr uint8_t kInstance = 1;

// A zeroed heap message of kind 126 addressed {local, 0, local, 0}.
uint8_t* NewMessage(uint16_t id, uint16_t size) {
  uint8_t* b = pers_ReplyAlloc(id, size, sys_LocalNodeId(), 0);
  b[11] = 0;
  return b;
}

bool LongEnough(const TaskMessage* m, uint32_t size) {
  if (m->size >= size) return true;
  log_Error(PERS_LOG_CLOCK_SHORT, HAL_CALLER(), m->id, m->size);
  return false;
}

void PutTime(uint8_t* at, const PersTime& t) {
  at[0] = t.hour;
  at[1] = t.minute;
  at[2] = t.second;
}
void PutDate(uint8_t* at, const PersDate& d) {
  at[0] = d.day;
  at[1] = d.month;
  sys_PutBe16(at + 2, d.year);
  sys_PutBe32(at + 4, d.weekday);
}
PersTime GetTime(const uint8_t* at) { return {at[0], at[1], at[2]}; }
PersDate GetDate(const uint8_t* at) { return {at[0], at[1], sys_GetBe16(at + 2), sys_GetBe32(at + 4)}; }

// The driver's listener passes its valid flag as a word.
void ClockListener(const struct tm* t, uint32_t sync_state, uint32_t valid) {
  pers_PostClockReport(t, sync_state, valid != 0 ? 1 : 0);
}

void PostSetResult(uint8_t ok) {
  uint8_t* b = NewMessage(PERS_MSG_CLOCK_SET_RESULT, PERS_CLOCK_SET_RESULT_BYTES);
  b[PERS_CLOCK_SET_RESULT_AT_TAKEN] = ok;
  pers_ReplySend(b);
}

// The selection's name and value; false when a read fails (the selected
// record or its name record does not exist).
bool ReadSelection(uint16_t record, char* name, uint8_t* length, uint16_t* value) {
  if (!db_FieldExists(nullptr, PERS_FIELD_SELECTION_NAME, record) ||
      !db_FieldExists(nullptr, PERS_FIELD_SELECTION_VALUE, record))
    return false;
  const auto name_record = static_cast<uint16_t>(db_ReadField(nullptr, PERS_FIELD_SELECTION_NAME, record, 0, 16, 0, 0));
  if (!db_FieldExists(nullptr, PERS_FIELD_NAME_TEXT, name_record)) return false;
  const uint16_t n =
      db_ReadString(nullptr, PERS_FIELD_NAME_TEXT, name_record, PERS_SELECTION_NAME_CHARS, 0, name, 0);
  name[n] = 0;
  *length = static_cast<uint8_t>(std::strlen(name));
  *value = static_cast<uint16_t>(db_ReadField(nullptr, PERS_FIELD_SELECTION_VALUE, record, 0, 8, 0, 0));
  return true;
}

void StoreSelection(int16_t index);
void Report(bool may_select);

}  // namespace

void pers_TimeToDate(const struct tm* t, PersDate* date, PersTime* time) {
  date->day = static_cast<uint8_t>(t->tm_mday);
  date->month = static_cast<uint8_t>(t->tm_mon + 1);
  date->year = static_cast<uint16_t>(t->tm_year - 100);
  date->weekday = static_cast<uint32_t>(t->tm_wday);
  time->hour = static_cast<uint8_t>(t->tm_hour);
  time->minute = static_cast<uint8_t>(t->tm_min);
  time->second = static_cast<uint8_t>(t->tm_sec);
}

int64_t pers_DateToTime(const PersDate* date, const PersTime* time, struct tm* out) {
  *out = {};
  out->tm_sec = time->second;
  out->tm_min = time->minute;
  out->tm_hour = time->hour;
  out->tm_mday = date->day;
  out->tm_mon = date->month - 1;
  out->tm_year = date->year + 100;
  out->tm_isdst = -1;
  const int64_t seconds = io_RtcMakeTime(out);
  if (seconds == -1) return -1;
  io_RtcBreakTime(static_cast<uint32_t>(seconds), out);
  out->tm_isdst = 0;  // UTC: no daylight saving
  return seconds;
}

void pers_PostClockReport(const struct tm* t, uint32_t kind, uint8_t valid) {
  PersDate date{};
  PersTime time{};
  pers_TimeToDate(t, &date, &time);
  uint8_t* b = NewMessage(PERS_MSG_CLOCK_REPORT, PERS_CLOCK_REPORT_BYTES);
  PutTime(b + PERS_CLOCK_REPORT_AT_TIME, time);
  PutDate(b + PERS_CLOCK_REPORT_AT_DATE, date);
  sys_PutBe32(b + PERS_CLOCK_REPORT_AT_KIND, kind == 1 || kind == 2 ? kind : 0);
  b[PERS_CLOCK_REPORT_AT_VALID] = valid;
  pers_ReplySend(b);
}

void pers_OnRequest1D02(TaskMessage* m) {
  if (!LongEnough(m, PERS_CLOCK_REQUEST_AT_PERIOD + 2)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  if (sys_GetBe32(b + PERS_CLOCK_REQUEST_AT_PERIODIC) != 0) {
    io_RtcStartPeriodicReport(sys_GetBe16(b + PERS_CLOCK_REQUEST_AT_PERIOD), ClockListener);
    return;
  }
  struct tm now {};
  const int32_t read = io_RtcGetTime(&now);
  const uint32_t sync = io_RtcGetSyncState();
  pers_PostClockReport(&now, sync, read != -1 ? 1 : 0);
  // The clock is still synchronising: the time follows when it is known.
  if (read == -1 && sync == 1) io_RtcSetListener(ClockListener);
}

void pers_OnRequest1D04(TaskMessage* m) {
  if (!LongEnough(m, PERS_CLOCK_SET_BYTES)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const uint32_t kind = sys_GetBe32(b + PERS_CLOCK_SET_AT_KIND);
  if (kind > 2) {
    log_Error(PERS_LOG_CLOCK_KIND, HAL_CALLER(), kind, 0);
    PostSetResult(0);
    return;
  }
  struct tm now {};
  (void)io_RtcGetTime(&now);  // an unknown clock leaves the kept half zero; the write then refuses it
  PersDate date{};
  PersTime time{};
  pers_TimeToDate(&now, &date, &time);
  if (kind == 0 || kind == 2) time = GetTime(b + PERS_CLOCK_SET_AT_TIME);
  if (kind == 1 || kind == 2) date = GetDate(b + PERS_CLOCK_SET_AT_DATE);
  struct tm set {};
  const int64_t seconds = pers_DateToTime(&date, &time, &set);
  const bool written = seconds != -1 && io_RtcSetTime(&set) != -1;
  const LocTimeRecord record = {static_cast<uint32_t>(set.tm_sec),  static_cast<uint32_t>(set.tm_min),
                                 static_cast<uint32_t>(set.tm_hour), static_cast<uint32_t>(set.tm_mday),
                                 static_cast<uint32_t>(set.tm_mon),  static_cast<uint32_t>(set.tm_year),
                                 static_cast<uint32_t>(set.tm_wday), static_cast<uint32_t>(set.tm_yday),
                                 static_cast<uint32_t>(set.tm_isdst)};
  loc_TimeUpdatePost(&record);
  PostSetResult(written ? 1 : 0);
  io_RtcSetSynchronised(0);
}

void pers_OnRequest1D06(TaskMessage*) {
  uint8_t* b = NewMessage(PERS_MSG_SELECTION_NOTICE, PERS_SELECTION_NOTICE_BYTES);
  b[PERS_SELECTION_NOTICE_AT_FIRST] = 1;
  b[PERS_SELECTION_NOTICE_AT_SECOND] = 0;
  pers_ReplySend(b);
  pers_PostSelectionReport();
}

int16_t pers_GetSelection() {
  uint8_t v[2] = {0xFF, 0xFF};
  (void)nv_Read(PERS_NV_CLOCK_SELECTION, v, sizeof v);  // the default (-1) when not stored
  return static_cast<int16_t>(sys_GetBe16(v));
}

void pers_SetSelection(int16_t index) {
  StoreSelection(index);
  Report(true);
}

void pers_PostSelectionReport() { Report(true); }

namespace {

void StoreSelection(int16_t index) {
  uint8_t v[2];
  sys_PutBe16(v, static_cast<uint16_t>(index));
  if (!nv_BeginUpdate()) return;  // not loaded yet: the selection is kept for this run only through the report
  nv_Write(PERS_NV_CLOCK_SELECTION, v, sizeof v);
  nv_EndUpdate(nullptr);
}

// may_select: the single record may become the selection. The write's own
// report does not try again, so a store that cannot keep the variable does
// not loop.
void Report(bool may_select) {
  int16_t selection = pers_GetSelection();
  uint8_t valid = selection != -1 ? 1 : 0;
  uint8_t count = 0;
  uint8_t length = 0;
  uint16_t value = 0;
  char name[PERS_SELECTION_NAME_CHARS + 1] = {};
  if (db_IsInstanceOpen(kInstance)) {
    count = static_cast<uint8_t>(db_GetRecordCount(nullptr, PERS_FIELD_SELECTION_NAME));
    // A single record is the selection by itself; the write sends its own
    // report before this one.
    if (may_select && count == 1 && valid == 0) {
      StoreSelection(0);
      Report(false);
      selection = 0;
      valid = 1;
    }
    if (valid != 0 && !ReadSelection(static_cast<uint16_t>(selection), name, &length, &value)) {
      valid = 0;
      length = 0;
      value = 0;
      name[0] = 0;
    }
  }
  if (count == 0) valid = 0;
  uint8_t* b = NewMessage(PERS_MSG_CLOCK_SELECTION_REPORT, PERS_CLOCK_SELECTION_REPORT_BYTES);
  b[PERS_SELECTION_REPORT_AT_COUNT] = count;
  b[PERS_SELECTION_REPORT_AT_VALID] = valid;
  b[PERS_SELECTION_REPORT_AT_LENGTH] = length;
  std::memcpy(b + PERS_SELECTION_REPORT_AT_NAME, name, length);
  sys_PutBe16(b + PERS_SELECTION_REPORT_AT_VALUE, value);
  pers_ReplySend(b);
}

}  // namespace
