#include "location/services/p25_channel_helpers.h"

#include "core/fatal.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/audio/audio_profiles.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "p25/diag/link_log.h"
#include "p25/link/channel_access.h"
#include "p25/link/link_control.h"
#include "p25/link/link_settings.h"
#include "p25/link/rx_path.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_rx.h"
#include "trunking/trk_config.h"

namespace {

constexpr uint32_t kModemVariants = 3;  // DSP 123 takes 0..2
constexpr uint32_t kBandSplit = 13;     // the band whose variant-2 front end differs

struct Helpers {
  SwTimer* modeTimer = nullptr;
  SwStartCount modeCount{};
  uint8_t setupApplied = 0;
};
Helpers g_h;

const RadioSharedState* Shared() { return cp_SharedStateGet(); }

}  // namespace

void p25_RxTransitionTimerExpired() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { p25_RxTransitionFatal(); });
}

void p25_RxTransitionFatal() {
  p25_LogRxTransitionExpired();
  SYS_FATAL(0, 0);
}

void p25_ModeTimerExpired() {
  sys_PostValue(
      TASK_CP,
      [](void* a) {
        if (sys_StartCountCurrent(&g_h.modeCount, sys_ValueOf<uint32_t>(a))) p25_ModeTimerWork();
      },
      sys_StartCountNow(&g_h.modeCount));
}

void p25_ModeTimerStart() {
  SwTimer* t = sys_TimerEnsureFn(&g_h.modeTimer, &p25_ModeTimerExpired);
  if (sys_TimerActive(t)) return;
  (void)sys_StartCountBump(&g_h.modeCount);
  sys_TimerStart(t, Shared()->NetWord1);
}

void p25_ModeTimerStop() {
  if (!sys_TimerActive(g_h.modeTimer)) return;
  (void)sys_StartCountBump(&g_h.modeCount);
  sys_TimerStop(g_h.modeTimer);
}

bool p25_ModeTimerRunning() { return sys_TimerActive(g_h.modeTimer); }

void p25_ApplyModemConfigIndex() { iotxrx_ApplyModemConfig(cp_GetModemConfigIndex(), 0); }

void p25_ModemSetup() {
  const RadioSharedState* s = Shared();
  const uint32_t variant = s->ForcedMode;
  if (s->LinkMode == P25_SIG_NONE || s->LinkMode == P25_SIG_ENDED) {
    g_h.setupApplied = 0;
    if (variant == 0 || variant == 1) {
      iotxrx_ApplyModemConfig(0, 0);
    } else if (variant == 2) {
      iotxrx_ApplyModemConfig(iotxrx_GetBandIndex() == kBandSplit ? 1 : 2, 0);
    }
    return;
  }
  // Any other mode word B, known signal or not: the front end is set once
  // until an idle set-up clears the flag.
  if (g_h.setupApplied != 0) return;
  g_h.setupApplied = 1;
  switch (variant) {
    case 0:
      if (s->TrunkResetWord == 1) {
        iotxrx_ApplyModemConfig(0, 0);
      } else {
        iotxrx_SetRfSetting(2);
      }
      break;
    case 1:
      iotxrx_SetRfSetting(3);
      break;
    case 2:
      iotxrx_SetRfSetting(4);
      break;
    default:
      break;
  }
}

uint8_t p25_ModemSetupFlag() { return g_h.setupApplied; }

void p25_SendModemVariant() {
  const uint32_t variant = Shared()->ForcedMode;
  if (variant < kModemVariants) dsp_Cmd123(static_cast<uint16_t>(variant));
}

void p25_LinkStartFinish() {
  const uint32_t code = cp_ConvStateCode();
  if (code == 2 || code == 3) return;
  p25_LinkEvent6Offer();
  cp_AudioPairSet(trk_ConfigGetFlagC());
}

void p25_PendingKindFinish(uint32_t kind) {
  if (kind == 1) return;
  if (kind == 2) {
    p25_LinkEvent4Offer();
  } else {
    p25_RxStart();
  }
}

void p25_ModeRecheckPost() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { p25_ApplyModemConfig(); });
}

void p25_LayerReset() {
  p25_RegisterChannelMode();
  p25_SharedIdsReset();
  p25_LinkStateReset();
  RadioSharedState* s = cp_SharedStateModify();
  s->TxTargetUnit = 0;
  s->SuidUnit = 0;
  s->SuidSystem = 0;
  s->SuidWacn = 0;
  p25_TestCmd222Apply(0, 0);
  p25_TestCmd224Apply(0, 0);
  p25_TestCmd223Apply(0, 0);
  p25_TestCmd220Apply(0, 0);
  p25_TestCmd221Apply(0);
  cp_SharedStateModify()->LinkMode = P25_SIG_NONE;
}

void p25_ChannelHelpersTestReset() {
  p25_ModeTimerStop();
  g_h.setupApplied = 0;
}

void p25_ChannelHelpersPowerUp() { g_h = Helpers{}; }
void p25_ChannelHelpersTestForgetTimer() { p25_ChannelHelpersPowerUp(); }
