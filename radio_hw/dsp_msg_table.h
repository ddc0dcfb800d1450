// The DSP's unsolicited messages as one constant table of the ids 0..104:
// how each payload is checked and decoded, the task its record is posted to,
// the record's size and the module that receives it. The same table drives
// the dispatch, the simulated DSP's payload builders and the incoming tests.
//
// DspMessage layout, big-endian:
//   OFFSET SIZE FIELD
//   0      2    message type 3
//   2      2    not used by the host
//   4      2    message id 0..104
//   6      2    payload length 0..120
//   8      ...  payload
// Example: id 76 with an 18-byte echo is 00 03 00 00 00 4C 00 12 <18 bytes>.
#pragma once

#include <cstdint>

#include "core/task.h"

enum DspValidator : uint8_t {
  DSP_VALID_RAW = 0,            // even length; the payload bytes
  DSP_VALID_WORD_ARRAY = 1,     // u16 n (even), n bytes of words
  DSP_VALID_COUNTED_WORDS = 2,  // u16 w, u16 count <= 20, count words
  DSP_VALID_COUNTED_BYTES = 3,  // u16 n, n bytes
  DSP_VALID_MSG87 = 4,
  DSP_VALID_MSG88 = 5,
  DSP_VALID_MSG89 = 6,
  DSP_VALID_MSG90 = 7,
  DSP_VALID_MSG91 = 8,
  DSP_VALID_MSG92 = 9,
  DSP_VALID_MSG93 = 10,
  DSP_VALID_MSG94 = 11,
};

enum DspMsgOwner : uint8_t {
  DSP_OWNER_NONE = 0,  // accepted and ignored
  DSP_OWNER_RF,
  DSP_OWNER_AUDIO,
  DSP_OWNER_P25,
  DSP_OWNER_CP,
  DSP_OWNER_CP_TRANSFER,
  DSP_OWNER_SERIAL_LINK,
  DSP_OWNER_CONSOLE,
  DSP_OWNER_FATAL_REPORT,
  DSP_OWNER_ECHO_TEST,
};

constexpr uint32_t DSP_MSG_IDS = 105;
constexpr uint32_t DSP_NO_TASK = 0xFF;
constexpr uint32_t DSP_RECORD_MAX = 132;
constexpr uint32_t DSP_PAYLOAD_MAX = 120;
constexpr uint32_t DSP_COUNTED_WORDS_MAX = 20;

struct DspMsgRow {
  DspValidator validator;
  uint32_t task;    // DSP_NO_TASK: ignored
  uint8_t record;   // bytes posted
  DspMsgOwner owner;
};

inline constexpr DspMsgRow kDspMessages[DSP_MSG_IDS] = {
    /*   0 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*   1 */ {DSP_VALID_RAW, TASK_IO_HI, 4, DSP_OWNER_RF},
    /*   2 */ {DSP_VALID_RAW, TASK_IO_HI, 4, DSP_OWNER_RF},
    /*   3 */ {DSP_VALID_RAW, TASK_IO_HI, 4, DSP_OWNER_RF},
    /*   4 */ {DSP_VALID_RAW, TASK_IO_HI, 4, DSP_OWNER_RF},
    /*   5 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_RF},
    /*   6 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*   7 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*   8 */ {DSP_VALID_RAW, TASK_CP, 1, DSP_OWNER_CP},
    /*   9 */ {DSP_VALID_RAW, TASK_CP, 1, DSP_OWNER_CP},
    /*  10 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  11 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  12 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  13 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_AUDIO},
    /*  14 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_AUDIO},
    /*  15 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  16 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  17 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  18 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  19 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  20 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  21 */ {DSP_VALID_RAW, TASK_CP, 4, DSP_OWNER_CP},
    /*  22 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  23 */ {DSP_VALID_RAW, TASK_CP, 8, DSP_OWNER_CP},
    /*  24 */ {DSP_VALID_RAW, TASK_CP, 20, DSP_OWNER_CP},
    /*  25 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  26 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  27 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  28 */ {DSP_VALID_RAW, TASK_CP, 4, DSP_OWNER_CP},
    /*  29 */ {DSP_VALID_RAW, TASK_CP, 4, DSP_OWNER_CP},
    /*  30 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  31 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  32 */ {DSP_VALID_RAW, TASK_CP, 4, DSP_OWNER_CP},
    /*  33 */ {DSP_VALID_RAW, TASK_CP, 44, DSP_OWNER_CP},
    /*  34 */ {DSP_VALID_RAW, TASK_CP, 44, DSP_OWNER_CP},
    /*  35 */ {DSP_VALID_RAW, TASK_CP, 46, DSP_OWNER_CP},
    /*  36 */ {DSP_VALID_RAW, TASK_CP, 36, DSP_OWNER_CP},
    /*  37 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  38 */ {DSP_VALID_RAW, TASK_CP, 4, DSP_OWNER_CP},
    /*  39 */ {DSP_VALID_RAW, TASK_CP, 20, DSP_OWNER_CP},
    /*  40 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  41 */ {DSP_VALID_RAW, TASK_CP, 4, DSP_OWNER_CP},
    /*  42 */ {DSP_VALID_RAW, TASK_CP, 26, DSP_OWNER_CP},
    /*  43 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_P25},
    /*  44 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  45 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  46 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_P25},
    /*  47 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_P25},
    /*  48 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  49 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  50 */ {DSP_VALID_RAW, TASK_CP, 6, DSP_OWNER_CP},
    /*  51 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  52 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  53 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  54 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  55 */ {DSP_VALID_RAW, TASK_IO_HI, 12, DSP_OWNER_FATAL_REPORT},
    /*  56 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  57 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  58 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /*  59 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  60 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  61 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  62 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  63 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  64 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  65 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  66 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  67 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  68 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  69 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  70 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  71 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  72 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  73 */ {DSP_VALID_RAW, TASK_CP, 16, DSP_OWNER_P25},
    /*  74 */ {DSP_VALID_WORD_ARRAY, TASK_CP, 14, DSP_OWNER_CP_TRANSFER},
    /*  75 */ {DSP_VALID_COUNTED_BYTES, TASK_CP, 22, DSP_OWNER_CP_TRANSFER},
    /*  76 */ {DSP_VALID_RAW, TASK_CP, 18, DSP_OWNER_ECHO_TEST},
    /*  77 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_RF},
    /*  78 */ {DSP_VALID_COUNTED_WORDS, TASK_CP, 44, DSP_OWNER_SERIAL_LINK},
    /*  79 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_SERIAL_LINK},
    /*  80 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_AUDIO},
    /*  81 */ {DSP_VALID_RAW, TASK_CP, 4, DSP_OWNER_AUDIO},
    /*  82 */ {DSP_VALID_WORD_ARRAY, TASK_CP, 130, DSP_OWNER_AUDIO},
    /*  83 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_AUDIO},
    /*  84 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_AUDIO},
    /*  85 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_AUDIO},
    /*  86 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CONSOLE},
    /*  87 */ {DSP_VALID_MSG87, TASK_CP, 4, DSP_OWNER_P25},
    /*  88 */ {DSP_VALID_MSG88, TASK_CP, 4, DSP_OWNER_P25},
    /*  89 */ {DSP_VALID_MSG89, TASK_CP, 8, DSP_OWNER_P25},
    /*  90 */ {DSP_VALID_MSG90, TASK_CP, 8, DSP_OWNER_P25},
    /*  91 */ {DSP_VALID_MSG91, TASK_CP, 4, DSP_OWNER_P25},
    /*  92 */ {DSP_VALID_MSG92, TASK_CP, 40, DSP_OWNER_P25},
    /*  93 */ {DSP_VALID_MSG93, TASK_CP, 12, DSP_OWNER_P25},
    /*  94 */ {DSP_VALID_MSG94, TASK_CP, 4, DSP_OWNER_P25},
    /*  95 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  96 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  97 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  98 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /*  99 */ {DSP_VALID_RAW, DSP_NO_TASK, 0, DSP_OWNER_NONE},
    /* 100 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /* 101 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /* 102 */ {DSP_VALID_RAW, TASK_CP, 68, DSP_OWNER_CP},
    /* 103 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
    /* 104 */ {DSP_VALID_RAW, TASK_CP, 2, DSP_OWNER_CP},
};

constexpr bool dsp_MessageTableSane() {
  for (uint32_t id = 0; id < DSP_MSG_IDS; ++id) {
    const DspMsgRow& m = kDspMessages[id];
    if ((m.task == DSP_NO_TASK) != (m.owner == DSP_OWNER_NONE)) return false;
    if ((m.task == DSP_NO_TASK) != (m.record == 0)) return false;
    if (m.record > DSP_RECORD_MAX) return false;
  }
  return true;
}
static_assert(dsp_MessageTableSane(), "message table: task, owner and record size disagree");
