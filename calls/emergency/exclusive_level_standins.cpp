#include "calls/emergency/exclusive_level_standins.h"

#include "platform/hal/hal.h"

uint32_t call_ExclusiveLevelGet() {
  PLACEHOLDER("call_ExclusiveLevelGet");
  return 0;
}
