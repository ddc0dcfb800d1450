// Test-mode test channel and group test commands, run on the CP task: the
// zone used for channel numbers (404), the selection of a channel of that
// zone by its number (400) and the scan and vote lists with the start of a
// group test on the selected channel (405). Call processing carries out the
// channel change (CP message 0x1800) and the group test (0x1822 start,
// 0x1824 stop); the selection's final reply comes from the PERS task when the
// channel change reports back (pending console command 160).
//
// Codeplug (instance 1): table 7 the zone channel entries (field 0 zone,
// field 4 channel number, sorted by zone and then number; the channel record
// through cfg_GetEntryChannel), table 16 the scan lists (field 1 list id,
// field 2 vote flag).
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"
#include "messages/cp.h"

enum TestChannelLogCode : uint32_t {
  CCTM_LOG_TESTCH_ENTRY = 2490,  // a handler called without command or reply, or for another id (id, own id)
};

constexpr uint16_t CCTM_MSG_SELECT_CHANNEL = MSG_ID_CHANNEL_SELECT;
constexpr uint16_t CCTM_MSG_GROUP_TEST_START = MSG_ID_ENTRY_SELECT;
constexpr uint16_t CCTM_MSG_GROUP_TEST_STOP = MSG_ID_SCAN_STOP;

void cctm_Cmd400(ConsoleCommand* c, ConsoleReply* reply);  // select channel n of the test zone
void cctm_Cmd404(ConsoleCommand* c, ConsoleReply* reply);  // test zone
void cctm_Cmd405(ConsoleCommand* c, ConsoleReply* reply);  // scan and vote lists; group test start

// Stops a group test started here (message 0x1824); nothing when none runs.
void cctm_GroupTestStop();
bool cctm_GroupTestActive();

void cctm_TestChannelTestReset();  // zone 1, channel 0, no group test
