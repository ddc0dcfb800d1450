// What P25 link control and its receive path ask of the trunking layer that
// trunking does not offer yet: the link parameter record, the
// data-channel and configuration flags and the two
// posted steps around the link (timer stop, link-ready check). Stand-ins with
// their final names: values the tests set, calls counted (trk_LinkFake).
//
// CP task only.
#pragma once

#include <cstdint>

#include "trunking/trk_channel_standins.h"

// The hunt state and the control channel type are the hunt module's.
#include "trunking/trk_hunt_state.h"

// The link parameter record (six words; word 0 or 5 is the receive start
// parameter) is the trunking configuration's: trk_LinkParameterRecord.
#include "trunking/trk_config.h"
// True when trunking's registration state is 1 and its operation state 3 or 4.
bool trk_AltParameterTest();
// The configuration flag byte that makes operating mode 1 analog-capable.
uint8_t trk_DataChannelFlagGet();
// The data channel mode (1 keeps mixed mode 6 analog) is channel
// admission's: trk_GetDataChannelMode.
#include "trunking/trk_admission.h"
// The configuration flag passed to the audio pair control at link resume.
uint8_t trk_ConfigFlagGet();
// Stops trunking's link timer (link stop, sequence start).
void trk_LinkTimerStop();
// Posts the re-evaluation of the control channel after the link became active.
void trk_LinkReadyCheckPost();

struct TrkLinkFake {
  bool alt_parameter;
  uint8_t data_channel_flag;
  uint8_t config_flag;
  uint32_t timer_stops;
  uint32_t ready_checks;
};
TrkLinkFake* trk_LinkFake();
void trk_LinkFakeReset();
