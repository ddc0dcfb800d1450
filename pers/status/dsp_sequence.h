// The DSP sequence service: DSP service 8 of the audio service table runs a
// sequence generator that the CP task's channel services drive through this
// module. Two clients (0 and 1) each own an 84-byte sequence record and a
// parameter block; a third kind of user plays one of 16 stored entries. One
// primary run (a sequence started with DSP command 21 or a stored entry
// started with 23) is active at a time and has an owner number.
//
// DspSequence record (84 bytes, sent as the only item of DSP command 22,
// words big-endian):
//   OFFSET SIZE    FIELD
//   0      32 x 2  steps
//   64     8 x 2   values: distinct values the steps refer to, in order of first use
//   80     2       length: 2 x the number of steps (32 right after allocation)
//   82     2       busy: 1 while the DSP works on the record
// Step word: bits 0-4 the duration's low five bits; 5-7 the index of the
// step's value; 8-11 zero; 12 one; 13-15 the index of the parameter block's
// value2. Example: value index 1, value2 index 0, duration 35 -> 0x1023.
//
// The builder chooses each step's value by its kind: 0 value0, 1 value1,
// 2 multiplier x value0, 3 multiplier x value1 (16-bit products), 4 value2
// (kind-4 entries before the first written step are skipped). A ninth
// distinct value is logged and refers to values[0].
//
// Ownership: the module allocates and frees the two records; the caller's
// parameter blocks and lists are copied or read during the call only.
// Runs on the CP task, except pers_SeqServiceStart (IO_HI, from the service
// table) and pers_SeqRequestService (any task). No lock: the pending level is
// written before its flag.
#pragma once

#include <cstdint>

constexpr uint32_t PERS_SEQ_STEPS = 32;
constexpr uint32_t PERS_SEQ_VALUES = 8;
constexpr uint32_t PERS_SEQ_RECORD_BYTES = 84;
constexpr uint32_t PERS_SEQ_STORED_ENTRIES = 16;
constexpr uint8_t PERS_SEQ_SERVICE_SLOT = 8;

struct DspSequence {
  uint16_t steps[PERS_SEQ_STEPS];
  uint16_t values[PERS_SEQ_VALUES];
  uint16_t length;
  uint16_t busy;
};

// Client 0 copies the first 10 bytes, client 1 all 14 (the last four are kept
// but not used).
struct SequenceParams {
  uint16_t value0;
  uint16_t value1;
  uint16_t value2;
  uint8_t multiplier;
  uint8_t spare;
  uint16_t level;
  uint8_t extra[4];
};

struct SequenceList {
  uint16_t count;  // at most 32
  const uint32_t* durations;
  const uint32_t* kinds;
};

enum PersSeqLog : uint32_t {
  PERS_LOG_SEQ_ALLOC0_AGAIN = 135,  // client 0 already had a record (0, 0)
  PERS_LOG_SEQ_ALLOC1_AGAIN = 137,  // client 1 already had a record (0, 0)
  PERS_LOG_SEQ_VALUES0 = 300,       // client 0: a ninth distinct step value (value, step)
  PERS_LOG_SEQ_VALUE2_0 = 305,      // client 0: value2 found no room (value2, step)
  PERS_LOG_SEQ_VALUES1 = 315,       // client 1: a ninth distinct step value (value, step)
  PERS_LOG_SEQ_VALUE2_1 = 320,      // client 1: value2 found no room (value2, step)
  PERS_LOG_SEQ_OWNER = 417,         // a stop with an unknown owner (owner, 0)
  PERS_LOG_SEQ_NO_RECORD = 6013,    // a stop for a client without a record (owner, 0)
};

void pers_SeqInit();
void pers_SeqRequestService();
void pers_SeqServiceStart();
uint32_t pers_SeqSetLevel(const uint16_t* level);
void pers_SeqConfigure0(const SequenceParams* p);
void pers_SeqConfigure1(const SequenceParams* p);
void pers_SeqAlloc0();
void pers_SeqAlloc1();
void pers_SeqFree0();
void pers_SeqFree1();
uint32_t pers_SeqBuild0(const SequenceList* l);
uint32_t pers_SeqBuild1(const SequenceList* l);
uint32_t pers_SeqStart0();
uint32_t pers_SeqStart1();
uint32_t pers_SeqStartRecord(const DspSequence* record);
void pers_SeqMarkBusy0();
void pers_SeqMarkBusy1();
uint32_t pers_SeqStartPrimary(uint32_t owner);
uint32_t pers_SeqPlayIndex(uint32_t index, uint32_t owner);
void pers_SeqCancel();
void pers_SeqStopPrimary();
void pers_SeqStopIfOwner0();
void pers_SeqStopIfOwner1();
void pers_SeqRoutesOn();
void pers_SeqDone0();
void pers_SeqDone1();
void pers_SeqAssertNoRecord0();
void pers_SeqAssertNoRecord1();
bool pers_SeqPrimaryActive();
bool pers_SeqSecondaryActive();
uint32_t pers_SeqPrimaryOwner();
uint32_t pers_SeqSecondaryOwner();
void pers_SeqSecondaryReset();

// Test views: a client's record (null when none), the primary state word,
// and the second pair set as a channel service would (no builder of it yet).
const DspSequence* pers_SeqRecord(uint32_t client);
uint32_t pers_SeqPrimaryState();
void pers_SeqSecondarySet(uint32_t state, uint32_t owner);
// Forgets records and state without freeing (a power-up of the test machine).
void pers_SeqTestReset();
