// Roaming system list: the other P25 systems (WACN ID, System ID pairs) on
// which a trunked network lets the radio operate.
//
// The list lives in codeplug instance 1: membership records of table 0x1E2
// (0x00 the list key, sorted; 0x01 the system record in table 0x1E3; 0x02
// the class of the system in this list) and system records of table 0x1E3
// (0x01 name, 0x02 WACN ID, 0x03 System ID, 0x04..0x07 option words A..D,
// 0x08 registration option). A network has a list when its field 0x1E62C is
// non-zero; its members are the membership records whose key equals the
// network's field 0x11526.
//
// Two ways in:
// - The cache (CP task): the configured network's list copied into one heap
//   array of at least four entries, reloaded only for another network. The
//   module keeps the array; trk_ClearSystemList frees it.
// - The codeplug walks (any task, used from the PERS task): the caller's
//   SystemListCursor holds the whole state, so walks never share anything.
//
// "The current system" is the configured network's home system (the
// network set-up's HomeSystem): its class is 0 and its registration option
// is the network's field 0x1E631, whether or not the list also holds it.
//
// A closed database instance 1 is fatal in every codeplug read. A membership
// whose system record lies beyond table 0x1E3 is skipped: the codeplug is the
// outside input here, and a bad index must not stop the radio.
#pragma once

#include <cstdint>

// Log line codes (log_Error): a lookup of a system the list does not hold
// (aux1 System ID, aux2 WACN ID).
enum : uint32_t {
  TRK_LOG_SYSTEM_CLASS_UNLISTED = 430,
  TRK_LOG_SYSTEM_OPTION_UNLISTED = 490,
};
// Fatal stop: database instance 1 closed (info2 the network).
constexpr uint32_t TRK_FATAL_ROAMING_DB_CLOSED = 0x7B70;

constexpr uint32_t TRK_ROAMING_MIN_CAPACITY = 4;

struct RoamingSystem {
  uint32_t wacn;
  uint16_t systemId;
  uint32_t systemClass;  // 1 and 2 are read by the channel table; others count as 0
  uint32_t registrationOption;
  uint32_t optionA;
  uint16_t optionB;
  uint16_t optionC;
  uint16_t optionD;
};

// Iteration over copies of the cached entries.
struct SystemListIterator {
  uint32_t position;
  RoamingSystem system;
};

// A walk of one network's list in the codeplug.
struct SystemListCursor {
  uint16_t first;         // first membership record
  uint16_t end;           // one past the last membership record
  uint16_t current;       // current membership record
  uint16_t systemRecord;  // its record in table 0x1E3
  uint32_t wacn;          // trk_SystemListStartFull and trk_SystemListStep only
  uint32_t systemId;
  uint32_t systemClass;
  uint32_t optionB;
};

/// Cache (CP task) ///

// Fills the cache with network's list; true when it has members. A second
// call for the same network reads nothing.
bool trk_LoadSystemList(uint16_t network);
void trk_ClearSystemList();
// The radio is on a P25 trunked network and the cache holds members.
bool trk_SystemListUsable();
// False when there is no (further) entry; *iter holds the copy.
bool trk_SystemListFirst(SystemListIterator* iter);
bool trk_SystemListNext(SystemListIterator* iter);
bool trk_IsSystemListed(uint16_t systemId, uint32_t wacn);
uint32_t trk_SystemClass(uint16_t systemId, uint32_t wacn);
// 0 register again, 1 location registration without, 2 with the
// location-area flag.
uint32_t trk_SystemRegistrationOption(uint16_t systemId, uint32_t wacn);
bool trk_SystemListHasOptionA();
// A cached System ID equal to systemId in bits 4..11.
bool trk_SystemIdFamilyListed(uint16_t systemId);

/// Codeplug walks (any task) ///

bool trk_SystemListStart(SystemListCursor* cursor, uint16_t network);
// Also reads option B, WACN ID and System ID of the first system.
bool trk_SystemListStartFull(SystemListCursor* cursor, uint16_t network);
bool trk_SystemListStep(SystemListCursor* cursor);
// The class of the listed pair, 0 when absent.
uint32_t trk_FindSystemClass(uint32_t systemId, uint32_t wacn, uint16_t network);
// Copies at most maxLen - 1 characters of the listed pair's name and a NUL
// into buf; returns the characters copied, 0 when absent (buf then empty
// when maxLen is non-zero).
uint16_t trk_FindSystemName(uint32_t systemId, uint32_t wacn, uint16_t network, uint16_t maxLen, char* buf);

/// Roaming group table ///

// The talkgroups of the roaming systems' group lists (table 0x1D6), filled
// by the network set-up: emptied for the table's record count (at most
// TRK_ROAMING_GROUPS_MAX), then one group at a time; a group beyond the
// capacity is counted and dropped.
constexpr uint32_t TRK_ROAMING_GROUPS_MAX = 64;
struct TrkRoamingGroup {
  uint16_t group;
  uint32_t wacn;
  uint16_t system_id;
  uint16_t value;
  uint16_t type;
};
void trk_RoamingGroupsReset(uint32_t count);
void trk_RoamingGroupAdd(const TrkRoamingGroup& group);

/// Tests ///

struct TrkRoamingGroupsView {
  const TrkRoamingGroup* entries;
  uint32_t capacity;
  uint32_t count;
  uint32_t overflow;
};
TrkRoamingGroupsView trk_RoamingGroupsTestView();

struct TrkRoamingListView {
  const RoamingSystem* entries;
  uint32_t capacity;
  uint32_t count;
  uint16_t network;
  uint32_t loads;  // cache fills that read the codeplug
};
TrkRoamingListView trk_RoamingListTestView();
// The cache filled with count copies of systems for network 0xFFFE, as
// a load would fill it.
void trk_RoamingListTestLoad(const RoamingSystem* systems, uint32_t count);
// Power-up state: the cache forgotten (not freed).
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_RoamingListPowerUp();
void trk_RoamingListTestPowerUp();
