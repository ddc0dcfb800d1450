// The selected talkgroup and the call target.
//
// Keeps which talkgroup the radio has selected (a record of codeplug table
// 0x1CA and its identity Sgid), remembers the user's choice per channel in
// persistent variable 55, announces the selected identity to the control
// channel hunt (trk_HuntIdentityChanged, posted to the CP task) at once or
// after a guard time, and keeps the call-target mode the TSBK processing
// reads: 0 a talkgroup call, 1 another group or a unit, 2 a telephone call.
// Each call-target change is also posted to the trunking core
// (trk_PostTalkgroupInfo kinds 1 group, 2 unit, 8 phone).
//
// Persistent variable 55 (4 bytes, big-endian):
//   OFFSET SIZE FIELD
//   0      2    channel record of the remembered choice (0xFFFF none)
//   2      2    talkgroup record
// Example: channel 2, record 5 is 00 02 00 05; the default FF FF 00 00.
// A record beyond table 0x1CA (a choice kept under an earlier codeplug)
// counts as no remembered choice.
//
// While the radio is inhibited every selection announces {group 0, own
// System ID, own WACN}.
//
// The audio path owner watch: the path's owner notifications (state 1 held)
// set the path-held flag and post report 0 (held) or 1 (released).
//
// PERS task; the guard timer's expiry, the path notification and the
// client callback only post to it.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "trunking/isp_builders.h"         // Suid
#include "trunking/trk_event.h"
#include "trunking/trk_channel_context.h"  // Sgid
#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint16_t TRK_NV_SELECTED_GROUP = 55;
constexpr uint16_t TRK_MSG_SELECT_GROUP_RECORD = 0x2801;

enum : uint8_t {
  TRK_TARGET_GROUP = 0,
  TRK_TARGET_UNIT = 1,
  TRK_TARGET_PHONE = 2,
};
// The trk_PostTalkgroupInfo kinds.
enum : uint16_t {
  TRK_TALKGROUP_INFO_GROUP = 1,
  TRK_TALKGROUP_INFO_UNIT = 2,
  TRK_TALKGROUP_INFO_PHONE = 8,
};

enum : uint32_t {
  TRK_LOG_GROUP_RECORD_RANGE = 7576,  // 0x2801 naming a record beyond table 0x1CA (record, count)
  TRK_LOG_GROUP_RECORD_SHORT = 7577,  // 0x2801 shorter than its record (size, 0)
};

// The record of a trunked channel's group (the site events' channel group
// identity); nothing is selected or announced.
void trk_SetSelectedGroupRecord(uint16_t record);
uint16_t trk_GetSelectedGroupListKey();

// Selects the identity (the inhibited identity while inhibited), re-applies
// the talkgroup encryption state and announces it now (delayMs 0) or when
// the guard timer expires; a newer selection replaces a pending one.
void trk_SelectGroupNow(const Sgid* sgid);
// Message 0x2801 (16 bytes: the address, u16 record at +12, u16 the
// sender's value at +14): the talkgroup record selected now and
// remembered for the current channel; a record beyond the table is logged
// and ignored.
void trk_SelectGroupRecord(TaskMessage* m);
// On each channel change: the talkgroup hint, then the channel's group.
void trk_LoadChannelGroup(uint16_t channel);
// Creates the guard timer, reads variable 55, registers the list getters and
// (once) the trunking client that re-announces the pending identity.
void trk_SelectedGroupInit(uint32_t unused);

// The call target. trk_CallTargetStart: start of trunking (mode 0).
void trk_CallTargetStart();
void trk_CallTargetGroup();
void trk_CallTargetOther(const Suid* suid, uint32_t unit);
void trk_CallTargetUnit(const Suid* suid, uint32_t unit);
void trk_CallTargetPhone();
bool trk_IsCallTargetPhone();
uint8_t trk_GetCallTargetMode();

// Registers the audio path owner watch (once).
void trk_PathOwnerRegister();
bool trk_IsPathHeld();

// The talkgroup module: the operation set the group call registers (kept,
// nothing calls it yet) and the module's flags as the group call reads them
// (grant wait not held, no renewal, not blocked, requests allowed, no
// offered group).
const TrkGroupModuleOps* trk_GetGroupModuleOps();

// Variable 55's bytes.
struct TrkRememberedGroup {
  uint16_t channel;
  uint16_t record;
};
void trk_EncodeRememberedGroup(const TrkRememberedGroup& v, uint8_t* out);
TrkRememberedGroup trk_DecodeRememberedGroup(const uint8_t* in);

// Tests: the selections made and the last one's delay; the selected
// identity set directly.
struct TrkSelectGroupView {
  uint32_t count;
  uint32_t lastDelayMs;
};
TrkSelectGroupView trk_SelectedGroupTestView();
void trk_SelectedGroupTestSetSgid(const Sgid& sgid);
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_SelectedGroupPowerUp();
void trk_SelectedGroupTestReset();
