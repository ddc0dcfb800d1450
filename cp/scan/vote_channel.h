// The voted channel machine (machine 2 of the vote event queue, events
// 24-35): asks the vote sample machine for a vote, tunes the member handed
// over (or a member a call asked to return to), reports it to the PERS task,
// holds it while there is activity, moves on to the next-ranked member when
// the signal goes, and tells the session machine when it has stopped.
//
// The record lives on the heap from the session start (cp_VoteChannelCreate,
// made only when absent) to its stop (cp_VoteChannelFree). Without it the
// accessors answer 0 and the event function does nothing.
//
// Timer: the channel timer (100 ms after a failed tune, 750 ms after a tune)
// posts CP message 0x101C (an 8-byte message): event 34.
//
// PERS reports (task 11; layouts in cp/scan/scan_reports.h): 0x0C20 with
// the member's entry, level 0, side 0 and flag 1; 0x0C21; 0x0C22 with the
// entry of the new member.
//
// Fatal stops (info1, info2): a state above 13 (state, 14).
//
// CP task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/scan/scan_reports.h"
#include "cp/scan/vote_list.h"

enum : uint16_t {
  CP_MSG_VOTE_CHANNEL_TIMER = 0x101C,
  CP_REP_VOTE_ACTIVITY = CP_SCAN_REP_ACTIVITY,
  CP_REP_VOTE_MEMBER = CP_SCAN_REP_MEMBER,
};

void cp_VoteChannelCreate();
void cp_VoteChannelFree();
void cp_VoteChannelStateSet(uint32_t state);
void cp_VoteChannelEvent(uint32_t event);
void cp_VoteChannelTimerMessage(TaskMessage* m);  // 0x101C

uint16_t cp_VoteChannelCurrentGet();
void cp_VoteChannelCurrentSet(uint16_t member);
uint32_t cp_VoteChannelHeldGet();
void cp_VoteChannelPendingSet(uint16_t member);
void cp_VoteChannelSignalSet();
void cp_VoteChannelReturnSet(uint16_t entry);
VoteChannelTuning cp_VoteChannelTuningBuild(uint16_t member);

// For tests: the record's state (0xFFFFFFFF without one) and fields.
struct VoteChannelView {
  uint8_t exists;
  uint32_t state;
  uint16_t current;
  uint8_t held;
  uint8_t pending;
  uint16_t pending_member;
  uint8_t recording;
  uint8_t signal;
  VoteChannelTuning tuning;
  uint16_t return_member;
  uint8_t timer_running;
};
VoteChannelView cp_VoteChannelView();
// A record without its entry handlers running in `state` (tests of the
// table and of single entries).
void cp_VoteChannelTestPlace(uint32_t state, uint8_t held = 0, uint16_t current = 0);
void cp_VoteChannelTestReset();
