// The group call activity tracker: which key groups ("trunking aliases") of
// the trunked system carry which member groups right now.
//
// A talkgroup call on the site can carry up to ten member groups under one
// key group. The tracker keeps one entry per key group, built from the
// trunking events it subscribes to (0x9000 add, 0x9001 removal, 0xA430
// announcements, 0x9007 deny, the registration command 45 and the group
// grants and updates 0, 2, 3 and 77), and keeps in an entry only the member
// groups this radio cares about: its affiliated group, the affiliation's
// announcement group, the configured home-call group, or a group the scan
// list accepts. Kind 3 entries also track an activity addressed to this
// unit (its unit ID). An entry lives 20000 ms after its last update (its
// timer runs only while the radio is on the control channel).
//
// Invariants: keys are unique and non-zero; a member address is listed in at
// most one entry; an entry has at most TRK_ACTIVITY_MEMBERS members; an
// entry without a member that trk_PickActivityGroup accepts is removed,
// except a kind-3 entry that still has a unit.
//
// Ownership: the entry array is a heap block owned by the tracker (room for
// 2, grown by 2, never shrunk); each entry owns its timer (deleted with the
// entry). trk_GetActivityCopy hands out a copy.
//
// PERS task. The bus, hunt and registration call-backs only post copies of
// what they are told; the getters take no lock (one writer, the PERS task).
#pragma once

#include <cstdint>

#include "core/sw_timer.h"
#include "trunking/trk_channel_context.h"  // Sgid
#include "trunking/isp_queue.h"  // IspDoneFn
#include "trunking/trk_event.h"
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint32_t TRK_ACTIVITY_MEMBERS = 10;
constexpr uint32_t TRK_ACTIVITY_LIFETIME_MS = 20000;
constexpr uint32_t TRK_ACTIVITY_INITIAL_ROOM = 2;
constexpr uint32_t TRK_ACTIVITY_GROWTH = 2;

// Entry kinds.
enum : uint32_t {
  TRK_ACTIVITY_KEY = 1,     // a key group call (0x9000)
  TRK_ACTIVITY_ANNOUNCE = 2, // an announced group call (0xA430 first selector 0)
  TRK_ACTIVITY_UNIT = 3,     // an activity addressed to this unit (0xA430 first selector 1)
};

struct GroupActivityMember {
  uint16_t address;
  uint16_t spare;
  uint32_t heardMs;  // low 32 bits of the clock when last heard
};

struct GroupActivity {
  uint16_t key;          // key group address, 0 none
  uint32_t kind;         // 1, 2 or 3
  uint8_t option;        // option byte of the creating event
  uint16_t memberCount;  // 0..10
  GroupActivityMember members[TRK_ACTIVITY_MEMBERS];
  uint32_t unitId;       // kind 3: the unit the activity was addressed to
  uint32_t stamp;        // ms of the last kind-3 event
  SwTimer* timer;        // 20000 ms one-shot; expiry removes the entry
  uint8_t marked;
  uint8_t serviceByte;
  uint16_t serviceWord;
  // Expiry bookkeeping: the entry's timer argument, the module start count
  // at its last start or stop, and whether that was a start.
  uint32_t timerTag;
  uint32_t timerStartedAt;
  uint8_t timerArmed;
};

// Log lines (log_Error aux words in brackets).
enum : uint32_t {
  TRK_LOG_ACTIVITY_TIMER = 1162,      // an entry's timer could not be made (key, kind)
  TRK_LOG_ACTIVITY_UNIT_ENTRY = 1210, // a kind-3 entry could not be made; event dropped (key, 0)
  TRK_LOG_ACTIVITY_NO_LIST = 1271,    // an announcement of kind 2 without a list indicator (key, option)
  TRK_LOG_ACTIVITY_UNIT_SERVICE = 872, // a kind-3 entry carries service values (serviceByte, serviceWord)
};

// Start-up: the entry array, the bus handle and subscriptions, the
// registration and hunt listeners.
void trk_GroupActivityInit();

// Queries.
const GroupActivity* trk_FindGroupActivity(uint16_t key);  // null: none
const GroupActivity* trk_FindActivityOfMember(uint16_t address);
bool trk_IsMemberOfGroupCall(uint32_t address);  // the member's entry has kind 2 or 3
uint32_t trk_GetActivityKind(uint16_t key);      // 0 none
uint8_t trk_GetActivityMark(uint16_t key);
void trk_MarkGroupActivity(uint16_t key);
bool trk_HasGroupActivity();
GroupActivity trk_GetActivityCopy(uint16_t index);  // an empty entry beyond the count
uint16_t trk_GroupActivityCount();

// The OR of the scan classes of the key group's members on the registered
// system (trk_ScanClassForGroups); 0 without an entry.
uint16_t trk_GetActivityScanClass(uint16_t key);

void trk_RemoveGroupActivity(uint16_t key);
// Only while affiliated: recomputes the home-call group when the network
// changed and drops every member no longer accepted.
void trk_RefreshGroupActivities();
// The network scan's offer of a member for a key group.
void trk_OfferGroupActivity(uint16_t key, uint16_t address, uint8_t onlyExisting);
// Requests group voice service (trk_GroupVoiceRequest) for the key group of a
// key entry carrying address, or for address itself in an announced entry;
// returns the request's handle, 0 when no entry of those kinds carries it.
using TrkActivityCallFn = IspDoneFn;
uint32_t trk_StartActivityCall(TrkActivityCallFn fn, uint16_t address);
void trk_ClearActivityBusy();
// The key choice of a talkgroup record carried by an activity; false: none.
bool trk_GetActivityAlias(uint16_t groupRecord, uint16_t network, uint32_t* outKind, uint32_t* outValue);

// Event handlers (PERS task; the subscriptions post copies to them).
void trk_OnActivityEvent(const TrkEvent* e);

// Test support.
struct GroupActivityView {
  uint16_t count;
  uint16_t capacity;
  uint16_t systemId;
  uint32_t wacn;
  uint16_t pendingNetwork;
  uint16_t homeNetwork;  // the pending network the home-call group was computed for
  uint16_t homeGroup;
  uint16_t homeSystemId;
  uint32_t homeWacn;
  uint16_t handle;
  uint32_t staleExpiries;
};
GroupActivityView trk_GroupActivityTestView();
// Runs the registration listener's and hunt listener's posted steps directly.
void trk_GroupActivityTestRegistration(uint32_t kind, uint32_t value);
void trk_GroupActivityTestAffiliation(uint32_t kind);
void trk_GroupActivityTestHunt(uint8_t inService, uint32_t state, uint32_t cchType);
// Adds an entry (or members to it) as the events would, without the
// acceptance rules, with the unit it is addressed to (tests of the
// tracker's users); sets the home-call group.
void trk_GroupActivityTestAdd(uint16_t key, uint32_t kind, uint16_t n, const uint16_t* members, uint32_t unitId = 0);
void trk_GroupActivityTestSetHome(const Sgid& home);
// Sets the option byte of the entry of key (as its creating event would).
void trk_GroupActivityTestSetOption(uint16_t key, uint8_t option);
// Removes every entry (their timers deleted).
void trk_GroupActivityTestClear();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_GroupActivityPowerUp();
void trk_GroupActivityTestPowerUp();
