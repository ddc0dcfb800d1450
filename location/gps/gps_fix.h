// The GPS fix record and its NMEA fields: the RMC and GGA field readers, the
// building of a fix from one sentence, the merging of an RMC part and a GGA
// part, the latest fix with its freshness rule, the conversion to signed
// integer coordinates and the picking of sentences out of a free text.
//
// Records: GpsFix (drivers/upcalls.h) is an in-memory record in native order;
// it never crosses the system edge as bytes. The fix engine owns three of
// them here: the RMC part, the GGA part (each the fix built from the last
// sentence of its kind) and the latest fix, which readers on any task copy
// out with gps_GetLatestFix. The latest fix is written and read only under
// the scheduler lock, so a reader never sees half of a write; the part fixes
// belong to the PERS task alone.
//
// Field readers: the text given is what follows the six-character sentence
// name (it starts with the comma before the time field) and must be
// NUL-terminated; the readers never step past the NUL. Malformed or
// out-of-range fields are cleared and set formatError; they never stop the
// parse. Fractions keep four decimals (ten-thousandths) for coordinates and
// one decimal (tenths) for speed, course, variation, HDOP and altitude.
//
// Worked example: ",123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"
// gives status 1, 12:35:19, 23/3/94, 48 deg 7 min 380/10000 N, 11 deg 31 min
// 0 E, speed 22.4, course 84.4, variation 3.1 west.
#pragma once

#include <cstdint>

#include "drivers/upcalls.h"  // GpsFix, gps_GetLatestFix

enum GpsSentenceKind : uint32_t {
  GPS_SENTENCE_NONE = 0,
  GPS_SENTENCE_RMC = 1,
  GPS_SENTENCE_GGA = 2,
  GPS_SENTENCE_GSA = 4,
};

enum GpsFixStatus : uint32_t {
  GPS_FIX_INVALID = 0,  // the receiver reports no fix (RMC "V", GGA quality 0)
  GPS_FIX_VALID = 1,
  GPS_FIX_STALE = 2,
  GPS_FIX_NONE = 3,     // no data or unusable data
};

enum : uint32_t {
  GPS_HEMISPHERE_NORTH = 1,
  GPS_HEMISPHERE_SOUTH = 2,
  GPS_HEMISPHERE_EAST = 3,
  GPS_HEMISPHERE_WEST = 4,
};

// The latest fix is fresh for this long after the last valid one was stored.
constexpr uint32_t GPS_FIX_FRESH_MS = 2000;
// Two parts further apart than this are not merged into one fix.
constexpr uint32_t GPS_MERGE_WINDOW_MS = 2000;
constexpr uint32_t GPS_SENTENCE_TEXT = 128;  // text bytes with the NUL

// The last sentence of one kind as the engine keeps it.
struct GpsSentenceRecord {
  uint32_t kind;                  // GpsSentenceKind
  char text[GPS_SENTENCE_TEXT];   // from "$", NUL-terminated, the line end removed
  uint64_t receivedMs;            // system ms at which it was taken in
};

// Signed integer coordinates of a fix.
struct GpsPosition {
  int32_t latitude;   // 1e-7 degree, negative south
  int32_t longitude;  // 1e-7 degree, negative west
  int32_t altitude;   // centimetres; 0x7FFFFFFF when unknown
  int32_t accuracy;   // horizontal, centimetres; -1 when unknown
};
constexpr int32_t GPS_ALTITUDE_UNKNOWN = 0x7FFFFFFF;

enum : uint32_t {
  GPS_LOG_POSITION_NO_GGA = 9341,  // a fix without its GGA part converted (kind, 0)
};

// ---- The record and its readers ---------------------------------------------

void gps_FixClear(GpsFix* fix);  // all zero, status 3
// Reads one decimal field: out[0] the integer part (saturated to the s32
// range), out[1] up to four decimals in ten-thousandths. -> characters
// consumed: 0 for a missing field (end of text), 1 for an empty one (",");
// above 1 the field holds a value.
uint16_t nmea_NumberFieldRead(int32_t out[2], const char* s, uint8_t* formatError);
void nmea_RmcFieldsParse(const char* fields, GpsFix* fix);
void nmea_GgaFieldsParse(const char* fields, GpsFix* fix);
// Clears out and builds it from one sentence record (fields: the text after
// the sentence name); kinds other than 1, 2 and 4 leave it cleared.
void gps_FixFromSentence(const GpsSentenceRecord* rec, const char* fields, GpsFix* out);
// Takes src's part into dst. -> dst now usable (status not 3); false when
// src is unusable.
bool gps_FixMergePart(const GpsFix* src, GpsFix* dst);
// Merges the later of a and b with the earlier one when they lie at most
// GPS_MERGE_WINDOW_MS apart; kinds 0 and 4 are never merged. -> the number
// of merges that gave a usable fix (0..2).
uint8_t gps_FixMergePair(GpsFix* a, GpsFix* b, GpsFix* out);
// The sentence name is six characters; a shorter text has empty fields.
const char* gps_SentenceFields(const char* text);

// ---- The engine's fix records -----------------------------------------------

// The engine's update step for an RMC (kind 1) or GGA (kind 2) record; other
// kinds do nothing. PERS task.
void gps_LatestFixUpdate(const GpsSentenceRecord* rec);
// True only for a valid fix stored at most GPS_FIX_FRESH_MS ago; an older
// valid copy gets status 2. out may be null. Any task.
// (uint32_t gps_GetLatestFix(GpsFix* out) is declared in drivers/upcalls.h.)
bool gps_HasFreshFix();
// The fix engine's switches of its records: start and stop clear the three
// fixes; while stopped gps_GetLatestFix hands out a cleared fix.
void gps_FixRecordsStart();
void gps_FixRecordsStop();
bool gps_FixRecordsRunning();
// Counts a sentence dropped for a bad checksum (readers see the count).
void gps_ChecksumErrorCount();
// The engine's RMC (kind 1) or GGA (kind 2) part fix; null for other kinds.
// PERS task.
const GpsFix* gps_PartFix(uint32_t kind);
// Sets periodMark on the latest fix (the receiver went silent).
void gps_LatestFixMarkPeriod();
// Talker of stored GNSS sentences: 1 "GP", 2 "GL", others leave "$GN" as is.
void gps_TalkerSet(uint32_t talker);
// Rewrites a "$GN" sentence's talker to the stored talker's, with the
// checksum corrected; other texts and unparsable checksums stay as they are.
void gps_TalkerRewrite(char* text);

// ---- Time update ------------------------------------------------------------

// The broken-down time handed to the location module after the clock is set
// (and the clock's time when an RMC comes without a date): seconds, minutes,
// hours, day of month, month 0..11, years since 1900, weekday, day of year,
// daylight flag (36 bytes).
struct LocTimeRecord {
  uint32_t sec, min, hour, mday, mon, year, wday, yday, isdst;
};
static_assert(sizeof(LocTimeRecord) == 36);
// Posts the time to the PERS task, where it aids the radio's own receiver
// (location reporting on, receiver source 2, its port open) while no fresh
// valid fix exists. Any task.
void loc_TimeUpdatePost(const LocTimeRecord* time);

// ---- Conversions ------------------------------------------------------------

GpsPosition gps_FixToPosition(const GpsFix* fix);
// A fix from the first "$GPRMC" and the first "$GPGGA" anywhere in text.
void gps_sentence_pick(const char* text, GpsFix* out);

// ---- Test support -------------------------------------------------------------

// Makes fix the latest fix, kept fresh as if a receiver repeated it every
// second, whatever the engine's records hold (across engine starts and the
// test resets); null ends the feed (the engine's own records are the
// latest again).
void gps_SetLatestFix(const GpsFix* fix);
// True while the feed stands: a receiver repeating its fix never goes
// silent, so the engine's watchdog and silence expiries do nothing then.
bool gps_FixFed();
// Restarts the records as at power-on (also forgets a valid fix seen).
void gps_FixTestReset();
// Time updates that reached the receiver step (no fresh fix) since the last
// reset, and the last of them.
uint32_t gps_FixTestTimeAids();
LocTimeRecord gps_FixTestLastTimeAid();
