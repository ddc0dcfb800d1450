// The vote list: the members of the vote scan session's list (a scan list
// record of type 1) in one heap block, with three parallel tables: one
// record per member for the vote logic (samples, ignore window, rank,
// penalty), one channel sweep entry per member (the request) and one sweep
// result per member (where a sweep's measurements arrive). The vote machines
// rank the members here and tune the one chosen.
//
// The block is allocated by the first cp_VoteListBuild and kept until
// cp_VoteListFree (the session frees it at every stop); a build reuses it.
// The request and result tables handed out by cp_VoteMeasureTableGet and
// cp_VoteResultTableGet stay owned by the list: a sweep given them must end
// before the list is freed.
//
// Invariants: member count <= VOTE_LIST_CAPACITY; a member's penalty and its
// sweep entry's RF parameter B are always equal; a member not ignored has
// ignore level VOTE_NO_LEVEL.
//
// Timers: the 10000 ms periodic decay timer posts CP message 0x101F, the
// one-shot ignore timer 0x1020 (8-byte messages); with a vote session the CP
// task answers them with cp_VotePenaltyDecay and cp_VoteIgnoreClearAll
// (cp_VoteListTimerMessage), without one they are dropped.
//
// Fatal stops (info1, info2): a member index above 49 or no block (index,
// 50); a 51st member (51, list); codeplug instance closed (instance, field or
// 0); current member none (current, 0); tuning an entry 0xFFFF (index,
// 0xFFFF).
//
// CP task only; the timers' expiries only post messages.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/scan/channel_sweep.h"
#include "cp/scan/scan_router.h"

constexpr uint16_t VOTE_LIST_CAPACITY = 50;
constexpr uint16_t VOTE_NONE = 50;  // no member
constexpr int16_t VOTE_NO_LEVEL = -2000;
constexpr uint32_t VOTE_DECAY_MS = 10000;
constexpr uint32_t VOTE_IGNORE_MS = 5000;

enum : uint16_t {
  CP_MSG_VOTE_DECAY = 0x101F,
  CP_MSG_VOTE_IGNORE_END = 0x1020,
};

// A vote list member's record.
struct VoteMember {
  uint16_t entry;  // zone-channel entry
  uint8_t excluded;
  uint8_t visited;
  uint8_t measured;
  uint8_t valid;
  int16_t level;  // tenths of a dB; VOTE_NO_LEVEL none
  uint8_t ignored;
  int16_t ignore_level;  // VOTE_NO_LEVEL when not ignored
  uint32_t rank;         // 0 unranked, 1 best
  uint8_t penalty_enabled;
  uint32_t penalty;
};

// The channel request with which a vote machine tunes a member: the signal
// monitor's three override fields (handed over in the network context's scan
// hand-over block) and the receive configuration.
struct VoteChannelTuning {
  uint8_t mode2_request;
  uint8_t alt_request;  // the member's penalty-enabled byte
  uint32_t alt_value;   // the member's penalty: the detector value for it
  ScanRxConfig rx;
};

// Session list reference: low 16 bits the list record; set by the session's
// start. cp_VoteListFieldGet reads a 16-bit field of that record (instance =
// bits 16-23 of the id; a closed instance is fatal).
void cp_VoteListRefSet(uint32_t ref);
uint32_t cp_VoteListRefGet();
uint32_t cp_VoteListFieldGet(uint32_t field);
int32_t cp_VoteListFieldGetSigned(uint32_t field);
// The ignore window's half width in dB for an ignore level: 5 below -1249,
// else 4.
uint32_t cp_VoteIgnoreTolerance(int16_t ignore_level);

// Life.
uint16_t cp_VoteListBuild();
void cp_VoteListFree();

// Queries and small updates (i 0..49).
uint16_t cp_VoteListCountGet();
uint16_t cp_VoteListUsableCountGet();
uint16_t cp_VoteMemberChannelGet(uint16_t i);
uint16_t cp_VoteMemberFind(uint16_t entry);  // VOTE_NONE when absent
uint16_t cp_VoteListCurrentGet();
void cp_VoteListCurrentRestore();
void cp_VoteListCurrentClear();
uint16_t cp_VoteListNextUsable(uint16_t i);
void cp_VoteListFirstUsable(uint16_t* out);
bool cp_VoteListNextUnvisited(uint16_t* out);
void cp_VoteListPositionSet(uint16_t i, uint16_t* out);
bool cp_VoteListNextUnmeasured(uint16_t* out);
void cp_VoteVisitedClear();
void cp_VoteSamplesClear();
void cp_VoteMemberSampleSet(uint16_t i, uint8_t valid, int16_t level);
void cp_VoteMemberResultCopy(uint16_t i);
// Result tests: each false without a done result.
bool cp_VoteResultLevelGet(uint16_t i, int16_t* out);
bool cp_VoteResultActivityAny(uint16_t i);  // activity not 0
bool cp_VoteResultActivityHit(uint16_t i);  // activity 1
bool cp_VoteResultWordAny(uint16_t i);      // word not 0
bool cp_VoteResultWordOne(uint16_t i);      // word 1
SweepEntry* cp_VoteMeasureTableGet();
SweepResult* cp_VoteResultTableGet();
void cp_VoteMeasureEnableAll();
void cp_VoteMeasureDisable(uint16_t i);
uint8_t cp_VoteMemberPenaltyEnabledGet(uint16_t i);
uint32_t cp_VoteMemberPenaltyGet(uint16_t i);
void cp_VoteMemberPenalty(uint16_t i);
void cp_VotePenaltyDecay();
uint32_t cp_VoteMemberRankGet(uint16_t i);

// Ignore windows.
void cp_VoteMemberIgnore(uint16_t i, int16_t level);
void cp_VoteMemberUnignore(uint16_t i);
void cp_VoteIgnoreClearAll();
uint8_t cp_VoteMemberIgnoredGet(uint16_t i);
uint8_t cp_VoteMemberIgnoreGet(uint16_t i, int16_t* level);
bool cp_VoteIgnoreHolds(uint16_t i);

// The vote.
void cp_VoteMemberResultRecord(uint16_t i, bool measured_now, bool flag);
bool cp_VoteMemberTune(uint16_t i, const VoteChannelTuning* tuning);
uint32_t cp_VoteExcludeCurrent();
uint8_t cp_VoteBetterMemberExists(uint16_t i, int16_t level);
void cp_VoteListRank();
// The member ranked one after member's rank (after an unranked member: the
// one ranked 1); VOTE_NONE when there is none.
uint16_t cp_VoteNextRanked(uint16_t member);

// CP messages 0x101F and 0x1020.
void cp_VoteListTimerMessage(TaskMessage* m);

// For tests: the member record, and everything back to the start (the
// timers went with the test's kernel).
VoteMember cp_VoteMemberGet(uint16_t i);
uint16_t cp_VoteListCursorGet();
uint16_t cp_VoteListTunedGet();
bool cp_VoteIgnoreTimerRunning();
void cp_VoteListTestReset();
