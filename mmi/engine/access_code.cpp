#include "mmi/engine/access_code.h"

#include "mmi/engine/startup_modes.h"
#include "mmi/low/user_feedback.h"
#include "platform/hal/hal.h"

namespace {

// The first release without an access code has switched to mode 6.
uint8_t g_firstRelease;

}  // namespace

void mmi_AccessCodeEnter(int32_t) { PLACEHOLDER("mmi_AccessCodeEnter"); }

int32_t mmi_AccessCodeLeave() {
  PLACEHOLDER("mmi_AccessCodeLeave");
  return 0;
}

void mmi_AccessCodeKey(const KeyEvent&) { PLACEHOLDER("mmi_AccessCodeKey"); }

void mmi_LockInput(uint32_t input) {
  PLACEHOLDER("mmi_LockInput");
  if (input != 4 && input != 7 && input != 8 && input != 9) return;
  mmi_DisplayOptionSetOne();
  if (g_firstRelease != 0) {
    mmi_IndicateReject();
    return;
  }
  g_firstRelease = 1;
  mmi_EngineModeSet(MMI_MODE_OPERATION, false);
}

void mmi_UserLockInit() { g_firstRelease = 0; }
