// Call processing modules the CP task reaches but that are not built yet:
// each is a stand-in with its final name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

// Conventional channel machine, request layer and network context.
void cp_ConvRequestMessage(TaskMessage* m);

// In-band tone data modem.
void cp_OnModemHoldTimer(TaskMessage* m);
void cp_ModemTxAbort(TaskMessage* m);
void cp_OnModemSendRequest(TaskMessage* m);
void cp_OnModemStop(TaskMessage* m);
void cp_OnModemNop(TaskMessage* m);
void cp_OnModemAttach(TaskMessage* m);
void cp_OnModemFlags(TaskMessage* m);
void cp_OnModemInhibitSet(TaskMessage* m);
void cp_OnModemHoldOn(TaskMessage* m);
void cp_OnModemHoldOff(TaskMessage* m);
// The sub-type 4 flags (network fields 0x11541, 0x11545) of a built record.
void cp_ModemSubtype4Set(bool flag41, bool flag45, uint32_t subtype);
// The in-band data mode of a prepared channel.
void cp_SibtModemModeSet(uint32_t mode);
// Releases the in-band tone audio routes (route mode 1 re-applied).
void cp_InbandRoutesRelease();

// Scanning and voting.
void cp_VoteSampleTimerMessage(TaskMessage* m);
void cp_VoteChannelTimerMessage(TaskMessage* m);
void cp_VoteScanTimerMessage(TaskMessage* m);
void cp_ScanLinePeriodRestart(TaskMessage* m);
void cp_ScanLinesConfigure(TaskMessage* m);

// Radio operating state, signalling and channel parameters.
void cp_ProfileSignallingSend(TaskMessage* m);
void cp_OnSignallingStep(TaskMessage* m);
void cp_SignallingQueueMessage(TaskMessage* m);

// Audio output.

// DSP events.
void cp_ConvStepRerun(uint32_t mode);
void cp_CryptoDspEvent(uint32_t id, const uint8_t* record);

// Services the conventional request layer starts and ends activities with
// (the sequential tone send is cp/audio/tone_sequence_params.h): the in-band
// tone modem's burst, the single
// in-band tone transmit set-up and end, and the channel service record's
// release, hold timer and audio route option. Each stand-in appends its name
// to the step list of cp_ConvServicesFake; the value stand-ins answer from it.
void cp_SibtModemBurstStart();
void cp_SibtModemBurstStop();
uint32_t cp_SibtModemNetworkFlag();
uint32_t cp_SibtToneTxSetup();  // 1: ready
void cp_SibtToneTxEnd();
void cp_ServiceRecordRelease();
void cp_ServiceHoldTimerStart();
uint32_t cp_ServiceRecordRouteOption();

struct CpConvServicesFake {
  std::vector<std::string> steps;
  uint32_t modem_network_flag;
  uint32_t sibt_ready;
  uint32_t route_option;
};
CpConvServicesFake* cp_ConvServicesFake();
