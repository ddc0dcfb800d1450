#include "mmi/engine/startup_modes.h"

#include "core/bitfield.h"
#include "core/node_id.h"
#include "mmi/heads/control_heads.h"
#include "pers/core/pers_routing.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kReportSize = 34;
constexpr uint32_t kModeReportSize = 16;
constexpr uint32_t kKindCodeMax = 5;

constexpr uint32_t kPowerRunning = 2;

struct State {
  bool persModeSeen = false;
  uint32_t powerState = kPowerRunning;
  bool startupNotDone = false;
};

State g;

}  // namespace

void mmi_StartupRecordInit() { g = State{}; }

void mmi_StartupModesTestSet(uint32_t powerState, bool startupNotDone) {
  g.powerState = powerState;
  g.startupNotDone = startupNotDone;
}

int32_t mmi_StartOperationSetup() {
  PLACEHOLDER("mmi_StartOperationSetup");
  return 0;
}

void mmi_StartupScreenEnter(int32_t) { PLACEHOLDER("mmi_StartupScreenEnter"); }

void mmi_StartupScreenKey(const KeyEvent&) { PLACEHOLDER("mmi_StartupScreenKey"); }

void mmi_AltStartEnter(int32_t) { PLACEHOLDER("mmi_AltStartEnter"); }

int32_t mmi_AltStartLeave() {
  PLACEHOLDER("mmi_AltStartLeave");
  return 0;
}

void mmi_StartupReport(const TaskMessage* m) {
  PLACEHOLDER("mmi_StartupReport");
  if (!pers_MessageHas(m, kReportSize)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const uint32_t kindCode = sys_GetBe32(p + 12);
  mmi_HeadRegister(static_cast<uint8_t>(sys_VariantFromNodeId(p[10])), kindCode, p[32]);
  if (mmi_EngineMode() == MMI_MODE_INITIAL && (kindCode <= 2 || kindCode > kKindCodeMax)) {
    mmi_EngineModeSet(MMI_MODE_STARTUP_SCREEN, false);
  }
}

void mmi_PersModeReport(const TaskMessage* m) {
  PLACEHOLDER("mmi_PersModeReport");
  if (!pers_MessageHas(m, kModeReportSize)) return;
  const uint32_t kind = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12);
  switch (kind) {
    case 0:
      if (!g.persModeSeen) mmi_EngineModeSet(MMI_MODE_START_OPERATION, false);
      break;
    case 1:
      mmi_EngineModeSet(MMI_MODE_SERVICE_B, false);
      break;
    case 2:
      mmi_EngineModeSet(MMI_MODE_SERVICE_C, false);
      break;
    case 3:
      mmi_EngineModeSet(MMI_MODE_SERVICE_A, false);
      break;
    default:
      break;
  }
  g.persModeSeen = true;
}

bool mmi_PowerStateRunning() {
  PLACEHOLDER("mmi_PowerStateRunning");
  return g.powerState == kPowerRunning;
}

bool mmi_StartupNotDone() {
  PLACEHOLDER("mmi_StartupNotDone");
  return g.startupNotDone;
}

void mmi_IdlePowerKey() { PLACEHOLDER("mmi_IdlePowerKey"); }

bool mmi_ModeChosen() {
  PLACEHOLDER("mmi_ModeChosen");
  return g.persModeSeen;
}

uint32_t mmi_HeadClass() {
  PLACEHOLDER("mmi_HeadClass");
  return 0;
}

uint32_t mmi_ReducedState() {
  PLACEHOLDER("mmi_ReducedState");
  return 2;
}

bool mmi_StartupLightOff() {
  PLACEHOLDER("mmi_StartupLightOff");
  return false;
}
