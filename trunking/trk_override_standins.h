// What the link-control override asks of the trunking layer that trunking
// does not offer yet: the operation's start, resume and override-applied
// routines, the tune service, the control channel and the frequencies of
// channels.
// Stand-ins with their final names: answers the tests set, calls recorded
// (trk_OverrideFake).
//
// CP task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A tune target: the current control channel (control 1, index) or a
// traffic channel {identifier, number, flag}.
struct TrkTuneChannel {
  uint8_t control;
  uint32_t index;
  uint8_t identifier;
  uint16_t number;
  uint8_t flag;
};

// The operation state and its texts: trunking/operation_state.h.
#include "trunking/operation_state.h"

// Directions: 1 downlink (receive), 0 uplink (transmit).
void trk_OperationStart();
void trk_OperationResume();
void trk_OverrideApplied();
// 0: tuned.
uint32_t trk_Tune(const TrkTuneChannel& channel, uint32_t direction);
uint32_t trk_ControlChannelIndexGet();
uint32_t trk_ChannelFrequencyGet(uint32_t index, uint32_t direction);
// Defined by the channel identifier table (trunking/trk_iden.cpp): the
// current site system's frequency of the channel.
uint32_t trk_IdenFrequencyGet(uint32_t identifier, uint32_t number, uint32_t direction);
bool trk_FrequencyValid(uint32_t hz);
// The channel-quality supervision: a clamped quality offered (on_traffic 1
// on a traffic channel, 0 from a full control channel window), and each
// decode rate of the control channel window with its full flag.
void trk_OperationQualityOffer(uint16_t quality, uint8_t on_traffic);
void trk_OperationDecodeRate(uint16_t rate, uint8_t full);

struct TrkOverrideFake {
  std::vector<std::string> calls;  // the quality hooks, "name args"
  uint32_t starts, resumes, applied;
  uint32_t tune_result;
  uint32_t tunes;
  TrkTuneChannel last_tune;
  uint32_t last_tune_direction;
  uint32_t control_index;
  uint32_t control_hz[2];  // by direction
  uint32_t invalid_hz;     // the one frequency trk_FrequencyValid refuses (0 also)
};
TrkOverrideFake* trk_OverrideFake();
void trk_OverrideFakeReset();
