#include "mmi/engine/access_code.h"

#include "platform/hal/hal.h"

void mmi_AccessCodeEnter(int32_t) { PLACEHOLDER("mmi_AccessCodeEnter"); }

int32_t mmi_AccessCodeLeave() {
  PLACEHOLDER("mmi_AccessCodeLeave");
  return 0;
}

void mmi_AccessCodeKey(const KeyEvent&) { PLACEHOLDER("mmi_AccessCodeKey"); }
