// Scan and vote event routing: every scan request, timer expiry and channel
// notice of scanning enters here and goes to the vote scan when a vote scan
// session exists, else to the conventional scan (the choice is made again for
// every message). Also here: the hand-over records through which a scan tells
// the network record how to receive on the channel it tunes to (receive
// configuration, tune hints, priority return flag), the scan-mode queries,
// and the event queue that feeds the three vote scan machines.
//
// CP task only; other tasks reach it through CP messages and the *Post
// deferred calls.
//
// CP message bodies (after the TaskMessage head, big-endian):
//   0x1028            u32 word (must be 0: a re-tune request)
//   0x1822, 0x1823    u16 list, u16 selected entry
//   0x1825            u16 entry
//   0x1826            u16 vote list
// PERS message 0x0C18: u32 list, u32 reason (2: busy, 10: list fields
// unreadable).
//
// A start is refused as busy (0x0C18 {list, 2}) while a conventional call
// hold or a busy channel mode stands, and a vote list's start while a vote
// session runs (the running scan goes on). A start naming a list the list
// table does not hold is logged and refused with 0x0C18 {list, 10}.
//
// Fatal stops (info1, info2): 0x1028 with a word other than 0 (word, 0x1028);
// a start with codeplug instance 1 closed (1, list).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/cp.h"

// The receive configuration a scan hands to the network record (16 bytes);
// the channel activity monitor applies it.
struct ScanRxConfig {
  uint8_t enabled;
  uint8_t clear_check;
  uint32_t rule;  // 1 carrier, 2 decoded activity, 3 transmit-clear
  uint8_t decoder_check;
  uint8_t carrier_hit;
  uint8_t no_carrier_miss;
  uint8_t keep_trunking_quiet;
  uint16_t miss_delay_ms;
};
static_assert(sizeof(ScanRxConfig) == 16);
constexpr ScanRxConfig CP_SCAN_RX_DEFAULT = {1, 1, 2, 1, 0, 0, 0, 0};

struct ScanTuneHints {
  uint8_t resume_set;
  uint8_t check_set;
  uint32_t resume;
  uint32_t check;
};

enum : uint16_t {
  CP_MSG_SCAN_RETUNE = 0x1028,
  CP_MSG_SCAN_TUNED = 0x1029,
  CP_MSG_SCAN_START = MSG_ID_ENTRY_SELECT,
  CP_MSG_SCAN_START_HELD = MSG_ID_ENTRY_SELECT_HELD,
  CP_MSG_SCAN_REFUSED = 0x0C18,
};
constexpr uint32_t CP_SCAN_REFUSED_BUSY = 2;
constexpr uint32_t CP_SCAN_REFUSED_UNREADABLE = 10;  // list fields unreadable
constexpr uint32_t CP_VOTE_QUEUE_ENTRIES = 10;

enum : uint32_t {
  CP_LOG_SCAN_RESUME_FIELD = 5291,  // the resume rule of the list unreadable (list, 0)
  CP_LOG_SCAN_SHORT = 5292,         // a scan message body too short (id, size)
  CP_LOG_SCAN_LIST_LOOKUP = 5293,   // a start naming a list the list table does not hold (list, id)
};

// CP messages 0x1013, 0x1014, 0x1017, 0x1018, 0x1028, 0x1029, 0x1076 and
// 0x1820-0x182d.
void cp_ScanEventMessage(TaskMessage* m);

// Deferred calls from other tasks (each posts to the CP task).
void cp_ScanCallRequestPost(uint16_t entry);
void cp_ScanCallHoldPost(uint16_t entry);
void cp_ScanPathStatePost(const uint32_t* state);
void cp_ScanChannelConfigHook();

// Queries.
uint32_t cp_ScanModeGet();
uint32_t cp_ScanSuspendedGet();
uint32_t cp_ScanActivityGet();
uint32_t cp_ConvScanRoaming();
void cp_ScanTuneHintsGet(ScanTuneHints* out);

// Hand-over records.
void cp_ScanRxConfigSet(const ScanRxConfig* config);
void cp_ScanRxConfigTake(ScanRxConfig* out);
void cp_ScanRxConfigDefault();
void cp_ScanTuneHintResumeSet(uint32_t value);
void cp_ScanTuneHintResumeClear();
void cp_ScanTuneHintCheckSet(uint32_t value);
void cp_ScanTuneHintCheckClear();
void cp_ScanTuneHintsClear();
void cp_ScanTuneHintsTake(ScanTuneHints* out);
void cp_ScanPriorityReturnSet(uint8_t value);
void cp_ScanPriorityReturnTake(uint8_t* out);

// Start-up and resets. cp_ScanRouterInit runs once: a second call does
// nothing (the path arbiter would hold the owner call-back twice).
void cp_ScanRouterInit();
void cp_ScanRouterReset();
void cp_ScanRouterRestart();

// Vote event queue.
void cp_VoteEventQueueCreate();
void cp_VoteEventQueueFree();
uint32_t cp_VoteEventPost(uint32_t machine, uint32_t event);
uint32_t cp_VoteEventPostNext(uint32_t machine, uint32_t event);
void cp_VoteEventRun();
struct VoteEvent {
  uint32_t machine;  // 0 session, 1 sample, 2 channel
  uint32_t event;
};
void cp_VoteEventDispatch(VoteEvent e);
// The step cp_VoteEventRun hands each event to: cp_VoteEventDispatch from
// start-up. Only the test kit puts another in its place (one that looks at
// the event, then passes it on), to act from inside a drain; null puts
// cp_VoteEventDispatch back.
using VoteDispatchFn = void (*)(VoteEvent e);
void cp_VoteDispatchSet(VoteDispatchFn fn);

// For tests: the queue's state (all zero without a queue) and a fresh start.
struct VoteQueueView {
  uint8_t exists;
  uint32_t write;
  uint32_t read;
  uint8_t full;
  uint8_t non_empty;
  uint8_t next_pending;
  uint8_t running;
};
VoteQueueView cp_VoteEventQueueView();
void cp_ScanRouterTestReset();
