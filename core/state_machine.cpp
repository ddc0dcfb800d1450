#include "core/state_machine.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kNotStarted = 0xFFFFFFFF;

uint32_t StateWord(const SmCellMachine* m) { return m->self != nullptr ? m->state : kNotStarted; }

// Steps after the last-event word holds the event and the event is known to
// be below E.
void Run(SmCellMachine* m, const SmCellDef& def, uint32_t event) {
  const uint32_t state = m->state;
  if (state >= def.states) SYS_FATAL(state, event);
  const int32_t cell = def.cells[state * def.events + event];
  const int32_t s = static_cast<int32_t>(def.states);
  if (cell < 0 || cell > s + 4) SYS_FATAL(state, event);
  if (SmHistory* h = m->history; h != nullptr) {
    h->ring[h->index] = {static_cast<int32_t>(event), hal_DataAddr32(m->self), cell};
    // Advanced before the entry handler runs: an event it dispatches takes
    // the next entry instead of overwriting this one.
    if (cell != s + 1) h->index = (h->index + 1) % SM_HISTORY_ENTRIES;
  }
  if (cell < s) {
    const SmEntryFn entry = def.entry[cell];
    if (entry == nullptr) return;
    m->previous = state;
    m->state = static_cast<uint32_t>(cell);
    entry();
    return;
  }
  if (cell <= s + 1) return;
  const bool swapped = (def.flags & SM_SWAPPED_CODES) != 0;
  const bool fatal = (cell == s + 2) == swapped;
  if (fatal) sys_Fatal(StateWord(m), m->last_event, HAL_HERE());
  log_Error(def.log_line, HAL_HERE(), StateWord(m), m->last_event);
}

}  // namespace

void sm_CellStart(SmCellMachine* m, const SmCellDef& def) {
  m->state = 0;
  m->previous = 0;
  m->last_event = def.events + 1;
  m->self = m;
  if (def.entry[0] != nullptr) def.entry[0]();
}

void sm_CellStop(SmCellMachine* m) { m->self = nullptr; }

bool sm_CellStarted(const SmCellMachine* m) { return m->self != nullptr; }

void sm_CellDispatch(SmCellMachine* m, const SmCellDef& def, uint32_t event) {
  if (m->self == nullptr) return;
  m->last_event = event;
  if (event >= def.events) {
    if ((def.flags & SM_DROP_HIGH_EVENTS) == 0) SYS_FATAL(m->state, event);
  } else {
    Run(m, def, event);
  }
  m->last_event = def.events + 1;
}

void sm_CellDispatchRecord(SmCellMachine* m, const SmCellDef& def, const void* record) {
  if (m->self == nullptr) return;
  int32_t e;
  std::memcpy(&e, record, sizeof e);
  const auto event = static_cast<uint32_t>(e);
  m->last_event = event;
  if (e >= 0 && event >= def.events) {
    m->last_event = def.events + 1;
    return;
  }
  if (event >= def.events) SYS_FATAL(m->state, event);
  Run(m, def, event);
  m->last_event = def.events + 1;
}

void sm_MatrixDispatch(uint32_t state, const SmMatrixDef& def, uint32_t event) {
  if (state >= def.states || event >= def.events) SYS_FATAL(state, event);
  def.actions[state * def.events + event]();
}
