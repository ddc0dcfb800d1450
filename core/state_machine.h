// Table-driven state machines in the two shapes the radio's services use.
//
// Cell-coded (SmCellMachine + SmCellDef): an S x E table of signed cells, row
// = current state, column = event, and one entry handler per state. A cell v
// means (standard codes):
//   0 <= v < S        go to state v: previous := state, state := v, then run
//                     v's entry handler (a null handler: no transition at all)
//   S                 nothing (recorded in the history)
//   S + 1             nothing (the history index stays, so the next dispatch
//                     overwrites the entry)
//   S + 2             log an invalid event (def.log_line; aux: state, last event)
//   S + 3, S + 4      stop the system (state, last event)
// With SM_SWAPPED_CODES, S + 2 stops the system and S + 3, S + 4 log.
// State in those words reads 0xFFFFFFFF (-1) for a machine not started.
//
// sm_CellStart sets state and previous to 0, marks the machine started and
// runs state 0's entry, which may already dispatch. Events to a machine not
// started are ignored and leave the last-event word alone. The last-event
// word holds the event being dispatched and E + 1 once the dispatch is over;
// entry handlers read it to learn which event led into their state, and may
// dispatch further events, which nest.
//
// Out-of-range events: sm_CellDispatch stops the system on an event >= E
// unless the definition has SM_DROP_HIGH_EVENTS (then it is dropped).
// sm_CellDispatchRecord takes a record whose first int32 is the event; an
// event above E - 1 there is returned at once, without a log; a negative one
// stops the system. A state >= S, or a cell outside the codes above (a broken
// table), stops the system too (state, event).
//
// History: a machine whose history pointer is set records every dispatch
// that reaches the table as {event, started-marker word (hal_DataAddr32 of
// the machine), cell} in a ring of SM_HISTORY_ENTRIES; the index advances
// before an entry handler runs, so nested dispatches follow their cause.
//
// Handler-matrix (SmMatrixDef): an S x E table of actions, row-major; the
// action at [state][event] runs and sets the next state itself.
//
// No lock: a machine belongs to one task, which alone dispatches to it.
#pragma once

#include <cstdint>

constexpr uint32_t SM_HISTORY_ENTRIES = 50;

struct SmHistoryEntry {
  int32_t event;
  uint32_t started;  // hal_DataAddr32 of the machine's started marker
  int32_t cell;
};

struct SmHistory {
  uint32_t index;  // the entry the next dispatch writes
  SmHistoryEntry ring[SM_HISTORY_ENTRIES];
};

struct SmCellMachine {
  uint32_t state;
  uint32_t previous;
  SmCellMachine* self;  // null: not started
  uint32_t last_event;
  SmHistory* history;   // the owner's ring; null: no history kept
};

using SmEntryFn = void (*)();

// SmCellDef::flags
constexpr uint32_t SM_SWAPPED_CODES = 1u << 0;     // S + 2 fatal, S + 3 and S + 4 logged
constexpr uint32_t SM_DROP_HIGH_EVENTS = 1u << 1;  // sm_CellDispatch drops an event >= E

struct SmCellDef {
  uint32_t states;        // S
  uint32_t events;        // E
  const int32_t* cells;   // S x E, row-major
  const SmEntryFn* entry; // S entry handlers; null: transitions into that state are not taken
  uint32_t log_line;      // fault-log code of an invalid event
  uint32_t flags;
};

// Cell codes relative to S.
constexpr int32_t sm_Ignore(uint32_t states) { return static_cast<int32_t>(states); }
constexpr int32_t sm_IgnoreUnrecorded(uint32_t states) { return static_cast<int32_t>(states) + 1; }
constexpr int32_t sm_Invalid(uint32_t states) { return static_cast<int32_t>(states) + 2; }

// state := previous := 0, marked started, then state 0's entry runs.
void sm_CellStart(SmCellMachine* m, const SmCellDef& def);
void sm_CellStop(SmCellMachine* m);
bool sm_CellStarted(const SmCellMachine* m);
void sm_CellDispatch(SmCellMachine* m, const SmCellDef& def, uint32_t event);
// record: the caller's event record; only its first int32 (the event) is read.
void sm_CellDispatchRecord(SmCellMachine* m, const SmCellDef& def, const void* record);

using SmActionFn = void (*)();

struct SmMatrixDef {
  uint32_t states;
  uint32_t events;
  const SmActionFn* actions;  // S x E, row-major
};

void sm_MatrixDispatch(uint32_t state, const SmMatrixDef& def, uint32_t event);
