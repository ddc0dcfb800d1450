// The data links' state machine and their microsecond event queue.
//
// States: 0 idle, 1 listening, 2 keying, 3 keyed, 4 post-key, 5 sending, 6
// ending. Events 0-14 (below); a cell of the state x event table names the
// handler of its target state, which sets the state and then acts, or is a
// no-op (state unchanged) or invalid (logged, then idle).
//
// Delayed events wait in a delta queue of ten nodes, each holding its delay
// relative to the node before it; the head's delay is reduced by the time
// passed since the reference time before every insert and every run. An
// event due within 100 us is dispatched at once. Running the queue (CP event
// 0x105D) dispatches every due head and leaves one microsecond call-back for
// the next, which only sends 0x105D again. A destroyed link's queued nodes
// get event 15 and are dispatched without touching the link.
//
// Fatal stops (info1, info2): an event above 14 (event, state); no free node
// (event, 0); a full microsecond call-back list (delay, 0).
//
// CP task only, except the microsecond call-back (interrupt context: posts).
#pragma once

#include <cstdint>

struct DataLink;

constexpr uint32_t LINK_STATES = 7;
constexpr uint32_t LINK_EVENTS = 15;
constexpr uint32_t LINK_EVENT_VOID = 15;
constexpr uint32_t LINK_QUEUE_NODES = 10;
constexpr uint32_t LINK_AT_ONCE_US = 100;
constexpr uint32_t LINK_START_DATA_US = 101;
constexpr uint32_t LINK_PREAMBLE_MIN_US = 1000;
constexpr uint32_t LINK_DSP_SERVICE = 33;
constexpr uint32_t LINK_DSP_SERVICE_KEYING = 2;

enum LinkState : uint32_t {
  LINK_IDLE = 0,
  LINK_LISTENING = 1,
  LINK_KEYING = 2,
  LINK_KEYED = 3,
  LINK_POST_KEY = 4,
  LINK_SENDING = 5,
  LINK_ENDING = 6,
};

enum LinkEvent : uint32_t {
  LINK_E_STOP = 0,
  LINK_E_START = 1,
  LINK_E_KEY = 2,          // key without data; also the end of the key
  LINK_E_FRAME_DONE = 3,   // a received frame was handled
  LINK_E_RECEIVED = 4,     // bytes in the receive buffer
  LINK_E_KEY_DATA = 5,
  LINK_E_CHANNEL_KEYED = 6,
  LINK_E_CHANNEL_LOST = 7,
  LINK_E_POST_KEY = 8,
  LINK_E_PREAMBLE = 9,
  LINK_E_TX_NOTICE = 10,
  LINK_E_END = 11,
  LINK_E_QUEUED = 12,
  LINK_E_END2 = 13,
  LINK_E_KEY_REQUEST = 14,
};

// Log codes.
enum : uint32_t {
  LINK_LOG_INVALID = 8830,  // an invalid (state, event): idle
};

void link_PostEvent(DataLink* link, uint32_t event, uint32_t delay_us);
// Event 5 (flag) or 2 (no flag) at the deadline (us, sys_NowUs's low 32
// bits); a deadline passed is at once.
void link_PostAt(DataLink* link, uint32_t flag, uint32_t deadline_us);
void link_Dispatch(DataLink* link, uint32_t event);
void link_RunTimers();  // CP event 0x105D
// Voids the link's queued events (before it is freed).
void link_QueueForget(const DataLink* link);
// Sets one indication; the call-back runs only when it changes.
void link_Indicate(DataLink* link, uint32_t indication, uint32_t on);
uint32_t link_NowUs();

// Read-outs for tests.
uint32_t link_QueueLength();
void link_MachineTestReset();
