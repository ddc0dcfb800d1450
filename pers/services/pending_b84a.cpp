#include "pers/services/pending_b84a.h"

#include "platform/hal/hal.h"

uint32_t pers_Category12Toggle() {
  PLACEHOLDER("pers_Category12Toggle");
  return 0;
}
