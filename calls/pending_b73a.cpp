#include "calls/pending_b73a.h"

#include "platform/hal/hal.h"

uint32_t call_MessageServiceStateGet() {
  PLACEHOLDER("call_MessageServiceStateGet");
  return 0;
}
