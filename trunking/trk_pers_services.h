// Trunking services the PERS task's start-up, dispatch and status fan-out
// call: the unit services and the registration query. Not built yet:
// stand-ins with their final names. The service mode queries are the site
// events' (trunking/site_events.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

void trk_UnitServicesStartupHook();
void trk_UnitServicesReset();
void trk_UnitServicesStep();
bool trk_IsRegistrationPending();
// The unit services' request bookkeeping of the traffic channel key report
// 0x0C4C (mode 2): records "trk_RequestBookkeeping <code> <value>" (a
// message shorter than 16 bytes: "trk_RequestBookkeeping short").
void trk_RequestBookkeeping(TaskMessage* m);
// The zone and channel selection control's messages from the PERS hub:
// the announcement queue's (trunking/announce_queue.h), with their trace.
void zone_Message1C6E(TaskMessage* m);
void zone_Message1CA0(TaskMessage* m);
void zone_Message1CA1(TaskMessage* m);
void zone_Select1CC5(uint8_t value);
void zone_Message1CCA(TaskMessage* m);

// What the console commands, the serial command functions and the stored
// message lists of the PERS task ask of trunking:
// - trk_PostNvItem15: posts the value to the CP task, which writes
//   persistent variable 15;
// - trk_SetMrxReport: the trunking side's MRx report switch;
// - trk_PostOptionA/B/C: one option byte each to the CP task;
// - trk_SelectTalkgroup: selects a talkgroup;
// - trk_FormatMessageParty: a stored message's party as the user interface
//   shows it for the channel's system (the group alias of a group message
//   when alias is set), with the channel's network value and, for a group
//   message, the group list value the alias lookup uses. Until it is built:
//   the id in decimal, values 0.
struct Sgid;
void trk_PostNvItem15(uint8_t value);
void trk_SetMrxReport(uint8_t on);
void trk_PostOptionA(uint8_t value);
void trk_PostOptionB(uint8_t value);
void trk_PostOptionC(uint8_t value);
void trk_SelectTalkgroup(const Sgid* talkgroup);
struct TrkMessageParty {
  char text[46];  // at most 45 characters and a zero
  uint16_t networkValue;
  uint16_t groupList;
};
void trk_FormatMessageParty(uint32_t party, uint16_t channel, uint8_t group, uint8_t alias, TrkMessageParty* out);

// Test support: the stand-ins above record their calls here ("name args",
// a message by its id in hex) and answer from it.
struct TrkPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool registration_pending;  // trk_IsRegistrationPending
};
TrkPersFake* trk_PersFake();
void trk_PersFakeReset();
