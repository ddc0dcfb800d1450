#include "mmi/heads/head_state.h"

#include "core/heap.h"
#include "platform/hal/hal.h"

HeadState* mmi_HeadStateCreate() {
  PLACEHOLDER("mmi_HeadStateCreate");
  auto* s = static_cast<HeadState*>(sys_Malloc(sizeof(HeadState)));
  *s = HeadState{};
  return s;
}
