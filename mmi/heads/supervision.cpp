#include "mmi/heads/supervision.h"

#include <string>

#include "core/standin_calls.h"
#include "mmi/engine/engine_standins.h"
#include "platform/hal/hal.h"

// Until the supervision is built: none runs unless a test says so
// ("mmi_AnySupervisionActive" 1, "mmi_SupervisionLastState" the state);
// state changes are recorded.
bool mmi_AnySupervisionActive() {
  PLACEHOLDER("mmi_AnySupervisionActive");
  return mmi_EngineFakeAnswer("mmi_AnySupervisionActive", 0) != 0;
}

uint32_t mmi_SupervisionLastState() {
  PLACEHOLDER("mmi_SupervisionLastState");
  return mmi_EngineFakeAnswer("mmi_SupervisionLastState", 0);
}

void mmi_SupervisionStateSet(uint32_t state) {
  PLACEHOLDER("mmi_SupervisionStateSet");
  sys_StandinRecord(*mmi_EngineFake(), "mmi_SupervisionStateSet " + std::to_string(state));
}
