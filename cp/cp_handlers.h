// Call processing modules the CP task reaches but that are not built yet:
// each is a stand-in with its final name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

// Conventional channel machine, request layer and network context.
void cp_ConvRequestMessage(TaskMessage* m);

// Releases the in-band tone audio routes (route mode 1 re-applied).
void cp_InbandRoutesRelease();

// Scanning and voting.
void cp_VoteSampleTimerMessage(TaskMessage* m);
void cp_VoteChannelTimerMessage(TaskMessage* m);
void cp_VoteScanTimerMessage(TaskMessage* m);
void cp_ScanLinePeriodRestart(TaskMessage* m);
void cp_ScanLinesConfigure(TaskMessage* m);

// Radio operating state, signalling and channel parameters.

// Audio output.

// DSP events.

// Services the conventional request layer starts and ends activities with
// (the sequential tone send is cp/audio/tone_sequence_params.h, the in-band
// code sender's burst cp/network/burst_sender.h): the single
// in-band tone transmit set-up and end, and the channel service record's
// release, hold timer and audio route option. Each stand-in appends its name
// to the step list of cp_ConvServicesFake; the value stand-ins answer from it.
uint32_t cp_SibtToneTxSetup();  // 1: ready
void cp_SibtToneTxEnd();
uint32_t cp_ServiceRecordRouteOption();

struct CpConvServicesFake {
  std::vector<std::string> steps;
  uint32_t sibt_ready;
  uint32_t route_option;
};
CpConvServicesFake* cp_ConvServicesFake();
