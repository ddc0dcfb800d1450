// The scan reports: what the conventional scan, the vote scan session and its
// machines tell the PERS task (task 11) about a scan, and the messages the
// scan machines post to the CP task itself. One definition for the senders
// (cp/scan) and the PERS dispatch (pers/core/pers_request_dispatch.cpp).
//
// Every report is the 8-byte TaskMessage head (the host's record), then
// big-endian fields at their natural offsets (a u32 on a multiple of 4), the
// gaps zero. No host
// pointer crosses: each size and offset is the same whatever sizeof(void*)
// is (scripts/layouts_m32.py compiles this header with 4-byte pointers).
//   ID     SIZE  FIELDS (offset: field)
//   0x0C17 16    8 u16 list, 10 u16 entry (talkback, or the voted member's),
//                12 u16 selected entry (the voted member's again)
//   0x0C18 16    8 u32 list, 12 u32 reason (2 busy, 10 list fields
//                unreadable, 11 fewer than two members, 15 already scanning;
//                0 from the vote session)
//   0x0C19 12    8 u32 list (back to idle)
//   0x0C1A 12    8 u32 list (suspended)
//   0x0C1B 12    8 u32 list (resumed)
//   0x0C1C 16    8 u16 entry (the new home member), 12 u32 0
//   0x0C1E  8    none (the activity member was deleted)
//   0x0C1F 12    8 u32 reason (the delete was refused)
//   0x0C20 24    8 u16 entry, 12 u32 priority level (1, 2, 3 selected, 0
//                other), 16 u32 side (1 candidate, 0 home), 20 u8 flag 1
//   0x0C21  8    none (the recorded activity was cleared)
//   0x0C22 12    8 u16 entry (the voted member changed)
//   0x0C23  8    none (a vote sampling pass starts)
// e.g. 0x0C20 for entry 5, priority 2, a candidate, from byte 8:
//   00 05 00 00 00 00 00 02  00 00 00 01 01 00 00 00
//
// Messages to the CP task (the scan machines' own, posted to themselves):
//   0x1017 0x1018 0x1019 0x101A 0x101B 0x101C 0x101D 0x101E 0x101F 0x1020
//          8 bytes, the timer expiries, no body
//   0x1076 24    8 u32 entry, 12 u8 signal flag, 16 i32 level (tenths of a
//                dB, two's complement), 20 u32 threshold selector: the
//                priority measurement's result
#pragma once

#include <cstdint>

#include "core/msg.h"

enum : uint16_t {
  CP_SCAN_REP_STARTED = 0x0C17,
  CP_SCAN_REP_REFUSED = 0x0C18,
  CP_SCAN_REP_IDLE = 0x0C19,
  CP_SCAN_REP_SUSPENDED = 0x0C1A,
  CP_SCAN_REP_RESUMED = 0x0C1B,
  CP_SCAN_REP_HOME = 0x0C1C,
  CP_SCAN_REP_DELETED = 0x0C1E,
  CP_SCAN_REP_DELETE_REFUSED = 0x0C1F,
  CP_SCAN_REP_ACTIVITY = 0x0C20,
  CP_SCAN_REP_CLEARED = 0x0C21,
  CP_SCAN_REP_MEMBER = 0x0C22,
  CP_SCAN_REP_PASS = 0x0C23,
  CP_SCAN_MSG_MEASURED = 0x1076,
};

// The fields of every report; each id uses the ones its line above names
// (list, entry, selected, word = reason or priority level, side, flag), and
// a get leaves the others 0.
struct ScanReport {
  uint32_t list = 0;
  uint16_t entry = 0;
  uint16_t selected = 0;
  uint32_t word = 0;
  uint32_t side = 0;
  uint8_t flag = 0;
};

constexpr uint16_t CP_SCAN_REP_AT_LIST = 8;  // u16 in 0x0C17, u32 in the others
constexpr uint16_t CP_SCAN_REP_AT_ENTRY = 8;
constexpr uint16_t CP_SCAN_REP_AT_STARTED_ENTRY = 10;
constexpr uint16_t CP_SCAN_REP_AT_SELECTED = 12;
constexpr uint16_t CP_SCAN_REP_AT_REASON = 12;      // 0x0C18
constexpr uint16_t CP_SCAN_REP_AT_ZERO = 12;        // 0x0C1C
constexpr uint16_t CP_SCAN_REP_AT_REFUSED_WHY = 8;  // 0x0C1F
constexpr uint16_t CP_SCAN_REP_AT_LEVEL = 12;
constexpr uint16_t CP_SCAN_REP_AT_SIDE = 16;
constexpr uint16_t CP_SCAN_REP_AT_FLAG = 20;

constexpr uint16_t CP_SCAN_REP_BYTES_STARTED = 16;
constexpr uint16_t CP_SCAN_REP_BYTES_REFUSED = 16;
constexpr uint16_t CP_SCAN_REP_BYTES_LIST = 12;
constexpr uint16_t CP_SCAN_REP_BYTES_HOME = 16;
constexpr uint16_t CP_SCAN_REP_BYTES_WORD = 12;
constexpr uint16_t CP_SCAN_REP_BYTES_ACTIVITY = 24;
constexpr uint16_t CP_SCAN_REP_BYTES_MEMBER = 12;
constexpr uint16_t CP_SCAN_REP_BYTES_NONE = sizeof(TaskMessage);

static_assert(CP_SCAN_REP_AT_LIST == sizeof(TaskMessage) && CP_SCAN_REP_AT_STARTED_ENTRY == 10 &&
              CP_SCAN_REP_AT_SELECTED == 12 && CP_SCAN_REP_BYTES_STARTED == 16);
static_assert(CP_SCAN_REP_AT_REASON == CP_SCAN_REP_AT_LIST + 4 && CP_SCAN_REP_BYTES_REFUSED == CP_SCAN_REP_AT_REASON + 4);
static_assert(CP_SCAN_REP_BYTES_LIST == CP_SCAN_REP_AT_LIST + 4 && CP_SCAN_REP_BYTES_WORD == 12);
static_assert(CP_SCAN_REP_AT_ZERO % 4 == 0 && CP_SCAN_REP_BYTES_HOME == CP_SCAN_REP_AT_ZERO + 4);
static_assert(CP_SCAN_REP_AT_LEVEL == 12 && CP_SCAN_REP_AT_SIDE == 16 && CP_SCAN_REP_AT_FLAG == 20 &&
              CP_SCAN_REP_BYTES_ACTIVITY == 24, "0x0C20: u16, pad, two u32, u8, padded to a u32");
static_assert(CP_SCAN_REP_BYTES_MEMBER == 12 && CP_SCAN_REP_BYTES_NONE == 8);

// The size of a scan report's id; 0 for any other id.
constexpr uint16_t cp_ScanReportBytes(uint16_t id) {
  switch (id) {
    case CP_SCAN_REP_STARTED:
      return CP_SCAN_REP_BYTES_STARTED;
    case CP_SCAN_REP_REFUSED:
      return CP_SCAN_REP_BYTES_REFUSED;
    case CP_SCAN_REP_IDLE:
    case CP_SCAN_REP_SUSPENDED:
    case CP_SCAN_REP_RESUMED:
      return CP_SCAN_REP_BYTES_LIST;
    case CP_SCAN_REP_HOME:
      return CP_SCAN_REP_BYTES_HOME;
    case CP_SCAN_REP_DELETE_REFUSED:
      return CP_SCAN_REP_BYTES_WORD;
    case CP_SCAN_REP_ACTIVITY:
      return CP_SCAN_REP_BYTES_ACTIVITY;
    case CP_SCAN_REP_MEMBER:
      return CP_SCAN_REP_BYTES_MEMBER;
    case CP_SCAN_REP_DELETED:
    case CP_SCAN_REP_CLEARED:
    case CP_SCAN_REP_PASS:
      return CP_SCAN_REP_BYTES_NONE;
    default:
      return 0;
  }
}

// m: cp_ScanReportBytes(id) bytes (id a scan report's). Writes the whole
// message, the head included (plain kind), the gaps zero.
void cp_ScanReportPut(uint8_t* m, uint16_t id, const ScanReport& r);
// The fields of a scan report of at least cp_ScanReportBytes(m->id) bytes
// (the caller checks the size); the fields its id does not carry are 0.
ScanReport cp_ScanReportGet(const TaskMessage* m);
// Builds the report and sends a copy to the PERS task.
void cp_ScanReportSend(uint16_t id, const ScanReport& r);

// 0x1076, the priority measurement's result.
struct ScanMeasurement {
  uint32_t entry;
  uint8_t signal;
  int32_t level;  // tenths of a dB
  uint32_t selector;
};
constexpr uint16_t CP_SCAN_MEASURED_BYTES = 24;
constexpr uint16_t CP_SCAN_MEASURED_AT_ENTRY = 8;
constexpr uint16_t CP_SCAN_MEASURED_AT_SIGNAL = 12;
constexpr uint16_t CP_SCAN_MEASURED_AT_LEVEL = 16;
constexpr uint16_t CP_SCAN_MEASURED_AT_SELECTOR = 20;
static_assert(CP_SCAN_MEASURED_AT_ENTRY == sizeof(TaskMessage) && CP_SCAN_MEASURED_AT_SIGNAL == 12 &&
              CP_SCAN_MEASURED_AT_LEVEL == 16 && CP_SCAN_MEASURED_AT_SELECTOR == 20 && CP_SCAN_MEASURED_BYTES == 24);
// m: CP_SCAN_MEASURED_BYTES bytes; writes the whole message, head included.
void cp_ScanMeasurementPut(uint8_t* m, const ScanMeasurement& r);
// body: the bytes after the head, n of them; false when n is short of the
// body's CP_SCAN_MEASURED_BYTES - 8.
bool cp_ScanMeasurementGet(const uint8_t* body, uint32_t n, ScanMeasurement* out);
