// Notice repeat machine: announces a numbered notice (ids 0..5) to the PERS
// side continuously, a number of times, or for a number of seconds, as the
// notice's record of codeplug table 0x0B (instance 1) defines it.
//
// At most one notice runs (`current`), one waits (`waiting`, the newest
// request) and one is kept over a suspension (`saved`). A running notice is
// announced with the live state notice mmi_PostStateNotice(1, id, 0, 11, 0)
// and ended with the forced one mmi_PostStateNotice(0, lastId, 0, 11, 1).
// An 8-state x 9-event cell table drives it (kNoticeCells below, in the
// cell machine form of core/state_machine.h: 8 nothing, 10 invalid, logged
// with line 199, the state and the event).
//
// Configuration of record id: 0x10B01 (1 bit) continuous, 0x10B02 (16 bits)
// count, 0x10B03 (16 bits) seconds, 0x10B04 (16 bits, 0 = interruptible).
// A count wins over seconds, seconds over the continuous bit; the losing
// combinations are logged (658, 667) and a record with none of them asks
// for no notice (677). Instance 1 not open is a fatal read.
//
// One timer, created on first use: the timed notice's length and the 2 s
// wait after a resume. Its expiry is posted to the UIMMI_ENGINE task with
// the timer's start count, so an expiry that a stop or restart overtook
// (a suspend that runs before the posted expiry) is dropped.
//
// UIMMI_ENGINE task only, the timer expiry included.
#pragma once

#include <cstdint>

enum NoticeKind : uint32_t {
  MMI_NOTICE_NONE = 0,
  MMI_NOTICE_CONTINUOUS = 1,
  MMI_NOTICE_COUNTED = 2,
  MMI_NOTICE_TIMED = 3,
};

struct NoticeRequest {
  uint32_t id;
  uint32_t kind;          // NoticeKind; MMI_NOTICE_NONE marks an empty slot
  uint8_t amount;         // count, or seconds
  uint8_t announced;      // acknowledged announcements of a counted notice
  uint8_t remaining;      // announcements still to send (counted)
  uint64_t startMs;       // sys_NowMs at the start of a timed notice
  uint8_t interruptible;
};

enum NoticeState : uint32_t {
  MMI_NOTICE_IDLE = 0,
  MMI_NOTICE_FIRST_COUNT = 1,
  MMI_NOTICE_RUNNING = 2,
  MMI_NOTICE_TIMED_START = 3,
  MMI_NOTICE_NEXT_COUNT = 4,
  MMI_NOTICE_STOP = 5,
  MMI_NOTICE_SUSPENDED = 6,
  MMI_NOTICE_RESUME_WAIT = 7,
  MMI_NOTICE_STATES = 8,
};

enum NoticeEvent : uint32_t {
  MMI_NOTICE_EV_COUNTED = 0,
  MMI_NOTICE_EV_CONTINUOUS = 1,
  MMI_NOTICE_EV_TIMED = 2,
  MMI_NOTICE_EV_PROCEED = 3,
  MMI_NOTICE_EV_TIMER = 4,
  MMI_NOTICE_EV_STOP = 5,
  MMI_NOTICE_EV_SUSPEND = 6,
  MMI_NOTICE_EV_RESUME = 7,
  MMI_NOTICE_EV_AGAIN = 8,
  MMI_NOTICE_EVENTS = 9,
};

constexpr uint32_t MMI_NOTICE_TYPE = 11;            // the state notice type
constexpr uint32_t MMI_NOTICE_RESUME_MS = 2000;
constexpr uint16_t MMI_NOTICE_RECORDS = 6;          // records of table 0x0B
constexpr uint32_t MMI_FIELD_NOTICE_CONTINUOUS = 0x10B01;
constexpr uint32_t MMI_FIELD_NOTICE_COUNT = 0x10B02;
constexpr uint32_t MMI_FIELD_NOTICE_SECONDS = 0x10B03;
constexpr uint32_t MMI_FIELD_NOTICE_NOT_INTERRUPTIBLE = 0x10B04;

enum : uint32_t {
  MMI_LOG_NOTICE_INVALID = 199,       // an invalid event (state, event)
  MMI_LOG_NOTICE_FIRST_KIND = 272,    // first count entered without a counted notice (kind, 0)
  MMI_LOG_NOTICE_NEXT_KIND = 293,     // next count entered without a counted notice (kind, 0)
  MMI_LOG_NOTICE_RUN_KIND = 319,      // running entered with a counted or no notice (kind, 0)
  MMI_LOG_NOTICE_TIMED_KIND = 349,    // timed start entered without a timed notice (kind, 0)
  MMI_LOG_NOTICE_COUNT_AND = 658,     // a count with seconds or the continuous bit (id, count)
  MMI_LOG_NOTICE_SECONDS_AND = 667,   // seconds with the continuous bit (id, seconds)
  MMI_LOG_NOTICE_NONE = 677,          // a record that asks for no notice (id, 0)
};

// Sets the machine up afresh (no requests, idle). The engine start calls it
// once per start; every operation below starts the machine on first use
// when that has not happened yet.
void mmi_NoticeMachineInit();
void mmi_NoticeRequest(uint32_t id);
void mmi_NoticeCancel(uint32_t id);
void mmi_NoticeCancelAll();
void mmi_NoticeAnnounced(uint32_t id);
void mmi_NoticeSuspend();
void mmi_NoticeResume();

// Test view.
struct NoticeMachineView {
  NoticeRequest current;
  NoticeRequest waiting;
  NoticeRequest saved;
  uint32_t lastId;
  uint8_t suspended;
  uint32_t state;
};
NoticeMachineView mmi_NoticeMachineView();
// The transition cell of (state, event) as the table holds it.
int32_t mmi_NoticeCell(uint32_t state, uint32_t event);
// Forgets the machine and its timer (a new heap holds none).
void mmi_NoticeMachineTestReset();
