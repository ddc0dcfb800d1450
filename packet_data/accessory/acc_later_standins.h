// What the accessory link's configuration, unit table, transmit control,
// frame relay and traffic activity call of the accessory services built
// later (packet_data/accessory/): the connection machine, the registration
// requests, the attach supervision, the small services and the trunked call
// client. Until they are built: stand-ins with their final names (marked
// PLACEHOLDER) that record each call in pd_AccLaterFake and answer from it.
//
// CP task, like their owners.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/trk_event.h"

/// Connection machine ///

bool pd_AccConnIsActive();  // state ready or linked
bool pd_AccConnIsLinked();  // state linked
// Posts a connection request of the kind (1..4); the caller keeps the word.
void pd_AccConnRequestPost(const uint16_t* kind);
void pd_AccRestartCommandPost();

/// Registration requests ///

void pd_AccRegRestart();

/// Attach supervision ///

void pd_AccAttachInit();
void pd_AccAttachStart(uint32_t value);
void pd_AccAttachStopAlias();
void pd_AccLinkStateSet(uint32_t state);
void pd_AccReportEvent0Post();
// The network-heard trunking events the link service subscribes for it
// (0xD80B, 0x34, 0x3B, 0x3A, 0xD80C, 0xD80D).
void pd_AccAttachHeardEvent(const TrkEvent* event);

/// Small services ///

void pd_AccModeTrackPostAlias();
void pd_AccSearchStart();
void pd_AccSearchStop();
void pd_AccType6CallStart(void* args);  // posted to the PERS task

/// Trunked call client ///

void pd_AccTrunkInit();

struct PdAccLaterFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool conn_active;
  bool conn_linked;
};
PdAccLaterFake* pd_AccLaterFake();
void pd_AccLaterFakeReset();
