#include "p25/diag/measurement_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/bitfield.h"
#include "core/console_reply.h"
#include "core/msg.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/dev_object.h"
#include "drivers/rtc.h"
#include "drivers/upcalls.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_incoming.h"
#include "test_console/cctm_cp_handlers.h"

namespace {

constexpr uint16_t kMarker = 0xAAAA;
constexpr uint32_t kBinaryBase = 18;
constexpr uint32_t kTimeBytes = 6;
constexpr uint32_t kPositionBytes = 8;
constexpr uint32_t kMaxFixAge = 65534;  // a larger age keeps the previous one
constexpr uint32_t kSyncSynchronised = 2;
constexpr char kDegree = static_cast<char>(248);

struct State {
  uint32_t form = P25_MEAS_FORM_TEXT;
  uint16_t mask = P25_MEAS_COL_READINGS;
  uint16_t fix_age = 0;  // seconds, kept between records
};
State g;

// What one record is shown with: the clock and the fix, read once per record.
struct Columns {
  struct tm time;
  bool time_valid;
  uint32_t sync_state;
  uint64_t uptime_ms;
  GpsFix fix;
};

uint16_t Reading(const uint8_t* record, uint32_t index) { return sys_GetBe16(record + 2 * index); }

// Seconds x 100 of a fraction in ten-thousandths of a minute (0..9999 -> 0..5999).
uint32_t Hundredths(uint16_t fraction) { return static_cast<uint32_t>(fraction) * 60 / 100; }

void ReadColumns(Columns* c) {
  std::memset(&c->time, 0, sizeof c->time);
  c->time_valid = io_RtcGetTime(&c->time) != -1;
  if (!c->time_valid) std::memset(&c->time, 0, sizeof c->time);
  c->sync_state = io_RtcGetSyncState();
  c->uptime_ms = sys_NowMs();
  c->fix = GpsFix{};
  (void)gps_GetLatestFix(&c->fix);
  // A fix stamped after now would give a huge age: the kept one stays.
  if (c->fix.receivedMs <= c->uptime_ms) {
    const uint64_t age = (c->uptime_ms - c->fix.receivedMs) / 1000;
    if (age <= kMaxFixAge) g.fix_age = static_cast<uint16_t>(age);
  }
}

/// Text line ///

// Appends one formatted piece while at most P25_MEAS_TEXT_MAX - 1 characters
// are used; the piece is cut to the space left.
struct Line {
  char text[P25_MEAS_TEXT_MAX] = {};
  uint32_t used = 0;

  void Append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (used >= P25_MEAS_TEXT_MAX - 1) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text + used, P25_MEAS_TEXT_MAX - used, format, args);
    va_end(args);
    if (n < 0) return;
    used += static_cast<uint32_t>(n);
    if (used > P25_MEAS_TEXT_MAX - 1) used = P25_MEAS_TEXT_MAX - 1;
  }
};

// The fix's hemisphere values 1-4 are N, S, E, W; anything else shows '-'.
char Hemisphere(uint16_t value) {
  static constexpr char kLetters[] = "-NSEW";
  return value < sizeof kLetters - 1 ? kLetters[value] : '-';
}

void AppendCoordinate(Line* line, uint16_t degrees, uint16_t minutes, uint16_t fraction, uint16_t hemisphere) {
  const uint32_t h = Hundredths(fraction);
  line->Append(",   %3d%c%02d'%02d.%02d\"%c", degrees, kDegree, minutes, h / 100, h % 100, Hemisphere(hemisphere));
}

void BuildText(const uint8_t* record, const Columns& c, Line* line) {
  for (uint32_t i = 2; i < 8; ++i) line->Append("%5d,", static_cast<int16_t>(Reading(record, i)));
  line->Append("%5d,", Reading(record, 1));
  line->Append("%5d", Reading(record, 0));
  if ((g.mask & P25_MEAS_COL_TIME) != 0) {
    const struct tm& t = c.time;
    line->Append(",   %02d-%02d-%02d, %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year - 100, t.tm_hour, t.tm_min,
                 t.tm_sec);
  }
  if ((g.mask & P25_MEAS_COL_POSITION) != 0) {
    line->Append(",   %5d", g.fix_age);
    AppendCoordinate(line, c.fix.latDegrees, c.fix.latMinutes, c.fix.latMinuteFraction, c.fix.latHemisphere);
    AppendCoordinate(line, c.fix.lonDegrees, c.fix.lonMinutes, c.fix.lonMinuteFraction, c.fix.lonHemisphere);
  }
}

/// Binary record ///

// Packs fields from the most significant bit of a 64-bit word.
struct Bits {
  uint64_t word = 0;
  uint32_t used = 0;
  void Put(uint64_t value, uint32_t width) {
    word |= (value & ((uint64_t{1} << width) - 1)) << (64 - used - width);
    used += width;
  }
  void Store(uint8_t* out, uint32_t bytes) const {
    for (uint32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(word >> (56 - 8 * i));
  }
};

void PackTime(const Columns& c, uint8_t* out) {
  Bits b;
  if (c.time_valid) {
    const struct tm& t = c.time;
    b.Put(c.sync_state == kSyncSynchronised ? 1 : 2, 2);
    b.Put(static_cast<uint32_t>(t.tm_year - 100), 10);
    b.Put(static_cast<uint32_t>(t.tm_mon + 1), 4);
    b.Put(static_cast<uint32_t>(t.tm_mday), 5);
    b.Put(static_cast<uint32_t>(t.tm_hour), 5);
    b.Put(static_cast<uint32_t>(t.tm_min), 6);
    b.Put(static_cast<uint32_t>(t.tm_sec), 6);
    b.Put(0, 10);
  } else {
    b.Put(3, 2);
    b.Put(63, 6);
    b.Put(c.uptime_ms, 40);
  }
  b.Store(out, kTimeBytes);
}

void PackCoordinate(Bits* b, uint16_t degrees, uint16_t minutes, uint16_t fraction, bool flag) {
  b->Put(degrees, 8);
  b->Put(minutes, 6);
  b->Put(Hundredths(fraction), 13);
  b->Put(flag ? 1 : 0, 1);
}

void PackPosition(const Columns& c, uint8_t* out) {
  Bits b;
  PackCoordinate(&b, c.fix.latDegrees, c.fix.latMinutes, c.fix.latMinuteFraction, c.fix.latHemisphere == 2);
  PackCoordinate(&b, c.fix.lonDegrees, c.fix.lonMinutes, c.fix.lonMinuteFraction, c.fix.lonHemisphere == 4);
  b.Put(g.fix_age > 255 ? 255 : g.fix_age, 8);
  b.Store(out, kPositionBytes);
}

uint32_t BuildBinary(const uint8_t* record, const Columns& c, uint8_t* out) {
  sys_PutBe16(out, kMarker);
  for (uint32_t i = 2; i < 8; ++i) sys_PutBe16(out + 2 + 2 * (i - 2), Reading(record, i));
  sys_PutBe16(out + 14, Reading(record, 1));
  sys_PutBe16(out + 16, Reading(record, 0));
  uint32_t n = kBinaryBase;
  if ((g.mask & P25_MEAS_COL_TIME) != 0) {
    PackTime(c, out + n);
    n += kTimeBytes;
  }
  if ((g.mask & P25_MEAS_COL_POSITION) != 0) {
    PackPosition(c, out + n);
    n += kPositionBytes;
  }
  return n;
}

void SendBinary(const uint8_t* bytes, uint32_t n) {
  if (g.form == P25_MEAS_FORM_HEX) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char text[2 * P25_MEAS_BINARY_MAX + 1] = {};
    for (uint32_t i = 0; i < n; ++i) {
      text[2 * i] = kHex[bytes[i] >> 4];
      text[2 * i + 1] = kHex[bytes[i] & 0x0F];
    }
    cctm_PrintText(P25_MEAS_CONSOLE_ID, text);
    return;
  }
  // Without a console port there is nobody to read the raw record.
  IoDevice* port = cctm_ConsolePortGet();
  if (port != nullptr) (void)io_DevWrite(port, bytes, static_cast<uint16_t>(n));
}

}  // namespace

void p25_MeasLogInstall() { dsp_MessageEntrySet(P25_MEAS_MESSAGE, &p25_MeasLogRecord); }

void p25_MeasLogPost(const uint8_t* record) {
  void* args = sys_PostCall(TASK_CP, &p25_MeasLogRecord, P25_MEAS_RECORD_BYTES);
  std::memcpy(args, record, P25_MEAS_RECORD_BYTES);
  sys_PostCommit(TASK_CP);
}

void p25_MeasLogRecord(void* record) {
  const auto* r = static_cast<const uint8_t*>(record);
  Columns c;
  ReadColumns(&c);
  if (g.form == P25_MEAS_FORM_TEXT) {
    Line line;
    BuildText(r, c, &line);
    cctm_PrintText(P25_MEAS_CONSOLE_ID, line.text);
    return;
  }
  uint8_t bytes[P25_MEAS_BINARY_MAX];
  SendBinary(bytes, BuildBinary(r, c, bytes));
}

uint32_t p25_MeasLogSetOutput(uint32_t form) {
  if (form > P25_MEAS_FORM_TEXT) return 0;
  g.form = form;
  return 1;
}

uint32_t p25_MeasLogSetColumns(uint32_t set) {
  static constexpr uint16_t kMasks[] = {1, 3, 7};
  if (set >= sizeof kMasks / sizeof kMasks[0]) return 0;
  g.mask = kMasks[set];
  return 1;
}

void p25_MeasLogStart() { dsp_Cmd167(1); }
void p25_MeasLogStop() { dsp_Cmd167(0); }

void p25_MeasLogTestReset() { g = State{}; }
