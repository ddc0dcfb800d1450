// Table-driven state machines in the two shapes the radio's services use.
//
// Cell-coded (SmCellMachine + SmCellDef): an S x E table of signed cells, row
// = current state, column = event, and one entry handler per state. A cell v
// means:
//   0 <= v < S        go to state v (previous = old state) and run v's entry
//   S, S + 1          nothing
//   S + 2             log an invalid event (def.log_line; aux: state, event)
//   S + 3, S + 4      stop the system (state, event)
// The machine is started when its self pointer is set; events to a stopped
// machine are ignored, events >= E are dropped. Entry handlers may dispatch
// further events, which nest. The last-event word holds the event being
// dispatched and E + 1 once the dispatch is over.
//
// Handler-matrix (SmMatrixDef): an S x E table of actions, row-major; the
// action at [state][event] runs and sets the next state itself.
//
// No lock: a machine belongs to one task, which alone dispatches to it.
// A state or event outside a matrix, or a cell outside the codes above, is a
// broken table and stops the system (state, event).
#pragma once

#include <cstdint>

struct SmCellMachine {
  uint32_t state;
  uint32_t previous;
  SmCellMachine* self;  // null: not started
  uint32_t last_event;
};

using SmEntryFn = void (*)();

struct SmCellDef {
  uint32_t states;        // S
  uint32_t events;        // E
  const int32_t* cells;   // S x E, row-major
  const SmEntryFn* entry; // S entry handlers
  uint32_t log_line;      // fault-log code of an invalid event
};

// Cell codes relative to S.
constexpr int32_t sm_Ignore(uint32_t states) { return static_cast<int32_t>(states); }
constexpr int32_t sm_Invalid(uint32_t states) { return static_cast<int32_t>(states) + 2; }

// Sets state and previous to initial, runs its entry, marks the machine started.
void sm_CellStart(SmCellMachine* m, const SmCellDef& def, uint32_t initial);
void sm_CellStop(SmCellMachine* m);
bool sm_CellStarted(const SmCellMachine* m);
void sm_CellDispatch(SmCellMachine* m, const SmCellDef& def, uint32_t event);

using SmActionFn = void (*)();

struct SmMatrixDef {
  uint32_t states;
  uint32_t events;
  const SmActionFn* actions;  // S x E, row-major
};

void sm_MatrixDispatch(uint32_t state, const SmMatrixDef& def, uint32_t event);
