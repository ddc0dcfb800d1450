// P25 channel helpers on the CP task: the modem set-up that goes with the
// link's signal type, the DSP's modem variant, the mode timer (the analog
// carrier hold of the link control) with its expiry, the fatal end of the
// receive transition timer, the end of a pending receive kind, the channel
// start's finish, the channel mode re-check post and the P25 layer reset.
//
// The link control (p25/link/link_control.h) calls these; they read and
// write RadioSharedState and keep two items of their own:
//   mode timer       created by the first p25_ModeTimerStart, never deleted;
//                    a start while it runs neither restarts nor extends it
//   set-up flag      set by the first p25_ModemSetup that finds a non-idle
//                    mode word B, so the receive front end is set once per
//                    signal; cleared by a set-up with an idle one
// Shared state fields read here, by their names in RadioSharedState:
//   LinkMode       mode word B, the signal type (P25_SIG_*): NONE and ENDED
//                  are the idle values, every other value is non-idle
//   ForcedMode     the modem variant, 0..2 (others: nothing is applied)
//   TrunkResetWord the modem option word (1: the variant-0 non-idle front
//                  end is modem configuration 0 with RF setting 0)
//   NetWord1       the mode timer time, ms
//
// Everything runs on the CP task but the two expiry functions, which only
// post there.
#pragma once

#include <cstdint>

// The receive transition timer's expiry (timer context) and its end on the
// CP task: the link debug line, then the fatal stop with both words 0.
void p25_RxTransitionTimerExpired();
[[noreturn]] void p25_RxTransitionFatal();

void p25_ModeTimerExpired();  // timer context: posts the link control's p25_ModeTimerWork
void p25_ModeTimerStart();
void p25_ModeTimerStop();
bool p25_ModeTimerRunning();

// The call processing core's modem configuration index applied to the RF
// control with RF setting 0 (iotxrx_ApplyModemConfig).
void p25_ApplyModemConfigIndex();
// The receive front end for mode word B and the modem variant:
//   mode word B   variant  call
//   idle (0, 3)   0, 1     iotxrx_ApplyModemConfig (0, 0)
//   idle          2        iotxrx_ApplyModemConfig (1, 0) on band 13, else (2, 0)
//   non-idle      0        option word 1: iotxrx_ApplyModemConfig (0, 0);
//                          else iotxrx_SetRfSetting (2)
//   non-idle      1, 2     iotxrx_SetRfSetting (3), (4)
// Other variants apply nothing; a non-idle set-up runs once until an idle
// one.
void p25_ModemSetup();
uint8_t p25_ModemSetupFlag();
// DSP command 123 with the modem variant (0..2; nothing for others).
void p25_SendModemVariant();
// The channel start's last step: unless the conventional machine transmits,
// the transmit request event to the access machine (refused: fatal) and the
// DSP audio pair switched by the trunking configuration's flag.
void p25_LinkStartFinish();
// The receive path's cancel is over: kind 1 nothing, 2 the reception-ended
// event to the access machine, others a new receive request.
void p25_PendingKindFinish(uint32_t kind);
// Posts the link control's modem configuration of the operating mode.
void p25_ModeRecheckPost();
// Trunking's start of a P25 configuration, in this order: the channel mode
// registered, the receive-frame identifiers reset, the link's call and
// receive state reset, the call target address and identity 0, the test
// overrides 222, 224, 223, 220 and 221 off, mode word B 0.
void p25_LayerReset();

// Tests: back to power-up (the timer stopped and kept), or forgetting the
// timer that lived in an earlier machine's heap.
void p25_ChannelHelpersTestReset();
void p25_ChannelHelpersTestForgetTimer();
// A new boot: the carrier hold timer of the previous run forgotten.
void p25_ChannelHelpersPowerUp();
