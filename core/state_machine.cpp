#include "core/state_machine.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"

void sm_CellStart(SmCellMachine* m, const SmCellDef& def, uint32_t initial) {
  if (initial >= def.states) SYS_FATAL(initial, def.states);
  m->state = initial;
  m->previous = initial;
  m->last_event = def.events + 1;
  def.entry[initial]();
  m->self = m;
}

void sm_CellStop(SmCellMachine* m) { m->self = nullptr; }

bool sm_CellStarted(const SmCellMachine* m) { return m->self != nullptr; }

void sm_CellDispatch(SmCellMachine* m, const SmCellDef& def, uint32_t event) {
  if (m->self == nullptr) return;
  m->last_event = event;
  if (event >= def.events) return;
  const uint32_t state = m->state;
  if (state >= def.states) SYS_FATAL(state, event);
  const int32_t cell = def.cells[state * def.events + event];
  const int32_t s = static_cast<int32_t>(def.states);
  if (cell >= 0 && cell < s) {
    m->previous = state;
    m->state = static_cast<uint32_t>(cell);
    def.entry[cell]();
  } else if (cell == s + 2) {
    log_Error(def.log_line, HAL_HERE(), state, event);
  } else if (cell == s + 3 || cell == s + 4 || cell < 0 || cell > s + 4) {
    SYS_FATAL(state, event);
  }
  m->last_event = def.events + 1;
}

void sm_MatrixDispatch(uint32_t state, const SmMatrixDef& def, uint32_t event) {
  if (state >= def.states || event >= def.events) SYS_FATAL(state, event);
  def.actions[state * def.events + event]();
}
