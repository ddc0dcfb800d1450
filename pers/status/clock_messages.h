// Clock messages of the PERS task and the persistent selection.
//
// The user interface and the device API ask the PERS task for the date and
// time (0x1D02), set the clock (0x1D04) and ask for the selection (0x1D06).
// The answers are heap messages (kind 126) to the PERS task, addressed
// {local node, port 0, local node, port 0}; being of the 0x1C00 class, the
// hub copies them to the user interface.
//
// Layouts (offsets from the message start, big-endian):
//   0x1D02 request   12 u32 periodic (non-zero: start the clock's periodic
//                    report), 16 u16 its period in seconds
//   0x1D04 set       12 u32 kind (0 time, 1 date, 2 both), 16..18 time,
//                    20..27 date
//   0x1D03 report    32 bytes: 12..14 time; 16..23 date; 24 u32 kind (the
//                    clock's synchronisation state when 1 or 2, else 0);
//                    28 u8 valid
//   0x1D05 result    16 bytes: 12 u8 1 when the clock took the time, else 0
//   0x1D07 notice    16 bytes: 12 u8 first, 13 u8 second argument
//   0x1D47 selection 32 bytes: 12 u8 records of table 0x15D (0 with the
//                    database closed); 13 u8 valid; 14 u8 name length;
//                    15..29 name (at most 14 characters, NUL-terminated);
//                    30 u16 value (field 0x15D01)
// Time (3 bytes): hour, minute, second. Date (8 bytes): day, month 1..12,
// u16 years since 2000, u32 weekday (0 Sunday).
// Example: 3 March 2023, 10:20:30, synchronised (kind 2), valid:
//   00 20 1D 03 00 00 00 7E | n 00 n 00 | 0A 14 1E 00 | 03 03 00 17 00 00 00 05
//   | 00 00 00 02 | 01 00 00 00
//
// Persistent variable 59 (i16, stored big-endian, default FF FF): the
// selected record of table 0x15D, -1 for none.
//
// The radio has no time zone: dates are turned into seconds and back with
// the clock's own UTC conversions, so results never depend on the host.
//
// A request shorter than the fields it reads is logged and dropped (the
// device API's peers are outside the radio). A set of a kind other than 0, 1
// or 2 names no time: it is answered with 0x1D05 carrying 0 and nothing is
// written.
//
// PERS task.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/msg.h"
#include "core/msg_forms.h"

constexpr uint16_t PERS_MSG_CLOCK_REQUEST = 0x1D02;
constexpr uint16_t PERS_MSG_CLOCK_REPORT = 0x1D03;
constexpr uint16_t PERS_MSG_CLOCK_SET = 0x1D04;
constexpr uint16_t PERS_MSG_CLOCK_SET_RESULT = 0x1D05;
constexpr uint16_t PERS_MSG_SELECTION_REQUEST = 0x1D06;
constexpr uint16_t PERS_MSG_SELECTION_NOTICE = 0x1D07;
constexpr uint16_t PERS_MSG_CLOCK_SELECTION_REPORT = 0x1D47;

// The requests, one definition for their senders (the clock screen, the
// device API) and the handlers here; each in the addressed form
// (core/msg_forms.h).
constexpr uint32_t PERS_CLOCK_REQUEST_BYTES = 20;  // read up to 18
constexpr uint32_t PERS_CLOCK_REQUEST_AT_PERIODIC = 12;
constexpr uint32_t PERS_CLOCK_REQUEST_AT_PERIOD = 16;
constexpr uint32_t PERS_CLOCK_SET_BYTES = 28;
constexpr uint32_t PERS_CLOCK_SET_AT_KIND = 12;
constexpr uint32_t PERS_CLOCK_SET_AT_TIME = 16;
constexpr uint32_t PERS_CLOCK_SET_AT_DATE = 20;
constexpr uint32_t PERS_SELECTION_REQUEST_BYTES = 12;
static_assert(PERS_CLOCK_REQUEST_AT_PERIODIC == MSG_ADDRESSED_AT_BODY && PERS_CLOCK_SET_AT_KIND == MSG_ADDRESSED_AT_BODY &&
              PERS_SELECTION_REQUEST_BYTES == MSG_ADDRESSED_AT_BODY);
static_assert(PERS_CLOCK_REQUEST_AT_PERIOD + 2 <= PERS_CLOCK_REQUEST_BYTES &&
              PERS_CLOCK_SET_AT_TIME + 3 < PERS_CLOCK_SET_AT_DATE && PERS_CLOCK_SET_AT_DATE + 8 == PERS_CLOCK_SET_BYTES);

// The answers, one definition for the builders here and their readers (the
// engine's clock store, the heads, the clock screen, the device API).
constexpr uint32_t PERS_CLOCK_REPORT_BYTES = 32;
constexpr uint32_t PERS_CLOCK_REPORT_AT_TIME = 12;   // 3 bytes
constexpr uint32_t PERS_CLOCK_REPORT_AT_DATE = 16;   // 8 bytes
constexpr uint32_t PERS_CLOCK_REPORT_AT_KIND = 24;   // u32
constexpr uint32_t PERS_CLOCK_REPORT_AT_VALID = 28;  // u8
constexpr uint32_t PERS_CLOCK_SET_RESULT_BYTES = 16;
constexpr uint32_t PERS_CLOCK_SET_RESULT_AT_TAKEN = 12;  // u8
constexpr uint32_t PERS_SELECTION_NOTICE_BYTES = 16;
constexpr uint32_t PERS_SELECTION_NOTICE_AT_FIRST = 12;   // u8
constexpr uint32_t PERS_SELECTION_NOTICE_AT_SECOND = 13;  // u8
constexpr uint32_t PERS_CLOCK_SELECTION_REPORT_BYTES = 32;
constexpr uint32_t PERS_SELECTION_REPORT_AT_COUNT = 12;   // u8
constexpr uint32_t PERS_SELECTION_REPORT_AT_VALID = 13;   // u8
constexpr uint32_t PERS_SELECTION_REPORT_AT_LENGTH = 14;  // u8
constexpr uint32_t PERS_SELECTION_REPORT_AT_NAME = 15;    // 15 bytes, NUL-terminated
constexpr uint32_t PERS_SELECTION_REPORT_AT_VALUE = 30;   // u16
static_assert(PERS_CLOCK_REPORT_AT_TIME == MSG_ADDRESSED_AT_BODY && PERS_CLOCK_REPORT_AT_TIME + 3 < PERS_CLOCK_REPORT_AT_DATE &&
              PERS_CLOCK_REPORT_AT_DATE + 8 == PERS_CLOCK_REPORT_AT_KIND &&
              PERS_CLOCK_REPORT_AT_VALID < PERS_CLOCK_REPORT_BYTES);
static_assert(PERS_CLOCK_SET_RESULT_AT_TAKEN == MSG_ADDRESSED_AT_BODY &&
              PERS_SELECTION_NOTICE_AT_SECOND < PERS_SELECTION_NOTICE_BYTES);
static_assert(PERS_SELECTION_REPORT_AT_NAME + 15 == PERS_SELECTION_REPORT_AT_VALUE &&
              PERS_SELECTION_REPORT_AT_VALUE + 2 == PERS_CLOCK_SELECTION_REPORT_BYTES);

constexpr uint16_t PERS_NV_CLOCK_SELECTION = 59;
constexpr uint32_t PERS_FIELD_SELECTION_NAME = 0x15D00;   // a record of table 0x149 (16 bits)
constexpr uint32_t PERS_FIELD_SELECTION_VALUE = 0x15D01;  // 5 bits
constexpr uint32_t PERS_FIELD_NAME_TEXT = 0x14900;
constexpr uint32_t PERS_SELECTION_NAME_CHARS = 14;

enum : uint32_t {
  PERS_LOG_CLOCK_SHORT = 9280,  // a clock or selection request shorter than it reads (id, size)
  PERS_LOG_CLOCK_KIND = 9281,   // 0x1D04 with a kind other than 0, 1, 2 (kind, 0)
};

struct PersDate {
  uint8_t day;
  uint8_t month;     // 1..12
  uint16_t year;     // years since 2000
  uint32_t weekday;  // 0 Sunday
};
struct PersTime {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};

void pers_TimeToDate(const struct tm* t, PersDate* date, PersTime* time);
// Fills out from date and time and normalises it (31 February is 3 March of
// a common year); returns the seconds since 1970 UTC, -1 when the result
// lies before 1970 or beyond the clock's 32 bits (out is then left as filled).
int64_t pers_DateToTime(const PersDate* date, const PersTime* time, struct tm* out);
// Sends 0x1D03; kind is the clock's synchronisation state.
void pers_PostClockReport(const struct tm* t, uint32_t kind, uint8_t valid);

void pers_OnRequest1D02(TaskMessage* m);
void pers_OnRequest1D04(TaskMessage* m);
void pers_OnRequest1D06(TaskMessage* m);

int16_t pers_GetSelection();
// Writes variable 59 (one update session) and sends the selection report.
void pers_SetSelection(int16_t index);
void pers_PostSelectionReport();
