#include "pers/run_state.h"

#include "platform/hal/hal.h"

// The run state machine is not built yet: the PERS task counts as running.
bool pers_IsRunning() {
  PLACEHOLDER("pers_IsRunning");
  return true;
}
