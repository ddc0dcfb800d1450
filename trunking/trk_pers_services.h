// Trunking services the PERS task's start-up, dispatch and stored message
// lists call: the unit services' start-up step and the unit service
// messages it consumes, and a stored message's party as the user interface
// shows it. The service mode queries are the site events'
// (trunking/site_events.h); the registration query the request dispatch
// reads is the registration machine's (trunking/registration_machine.h).
#pragma once

#include <cstdint>

#include "core/msg.h"

// The service verdict's start-up step: with codeplug bit 0x1DF00 set, the
// talkgroup encryption state's start-up (trk_GroupCryptoStartup).
void trk_UnitServicesStartupHook();
// The traffic channel key report 0x0C4C of mode 2: nothing in the radio
// acts on it; it is counted (a message shorter than its 16 bytes too).
void trk_RequestBookkeeping(TaskMessage* m);
struct TrkUnitServiceCounts {
  uint32_t bookkeeping;
};
TrkUnitServiceCounts trk_UnitServiceCounts();
// The zone and channel selection control's messages from the PERS hub:
// the announcement queue's (trunking/announce_queue.h).
void zone_Message1C6E(TaskMessage* m);
void zone_Message1CA0(TaskMessage* m);
void zone_Message1CA1(TaskMessage* m);
void zone_Select1CC5(uint8_t value);
void zone_Message1CCA(TaskMessage* m);

// A stored message's party as the user interface shows it for the
// channel's system: for a group message with alias set, the group's alias in
// the channel network's group list; otherwise the party as a unit of the
// channel's system (trk_FormatSuid); the id in decimal when neither gives a
// text. groupList is the list the alias lookup uses (the channel network's
// list key, the selected one without a network); networkValue stays 0.
struct TrkMessageParty {
  char text[46];  // at most 45 characters and a zero
  uint16_t networkValue;
  uint16_t groupList;
};
void trk_FormatMessageParty(uint32_t party, uint16_t channel, uint8_t group, uint8_t alias, TrkMessageParty* out);

// Test support: the unit service counts of a fresh power-up.
void trk_UnitServiceCountsTestReset();
