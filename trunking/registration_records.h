// The registration and affiliation records (PERS task): what the
// registration machine (CP task, registration_machine.h) learns from the
// site is posted here and kept for every other task: the registration record
// the site granted, the group affiliation record, and six registration
// listener slots whose modules hear of changes and release the network
// before a network change. The identity questions (which unit and which
// talkgroup are in use, a group's full identity on this system) are answered
// here too.
//
// Registration record (36 bytes, stored whole; compared field by field):
//   OFFSET SIZE FIELD
//    0  2  Site ID of the registration site (non-zero while valid)
//    2  2  RFSS ID            4  2  System ID (2 bytes padding follow)
//    8  4  WACN ID           12  4  unit ID the site assigned
//   16 12  the configured own identity (unit 16, System 20, WACN 24)
//   28  4  network index (handed to the listeners on registration)
//   32  4  system class: 1 groups use the configured System and WACN, other
//          values those of the registration
// Affiliation record (12 bytes): u16 affiliated group, u16 announcement
// group, the selected talkgroup's Sgid.
//
// Listener kinds: onRegistration 0 registered, 1 lost, 2 lost with the
// identity reset; onAffiliation 0 affiliated, 1 cleared, 2 refused.
//
// Written only on the PERS task; the getters are read from the CP and PERS
// tasks without a lock. The posts copy their argument (any task).
//
// Fatal stops (info1, info2): a seventh listener (0, 0); a release
// confirmation for a slot above 5 (slot, 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "trunking/trk_channel_context.h"  // OwnSuid, Sgid
#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

struct RegistrationRecord {
  uint16_t regField0;  // Site ID
  uint16_t regField1;  // RFSS ID
  uint16_t regSystemId;
  uint16_t padding;
  uint32_t regWacnId;
  uint32_t regUnitId;
  OwnSuid homeSuid;
  uint32_t listenerValue;
  uint32_t regKind;
};
static_assert(sizeof(RegistrationRecord) == 36);
static_assert(offsetof(RegistrationRecord, regUnitId) == 12 && offsetof(RegistrationRecord, homeSuid) == 16);
static_assert(offsetof(RegistrationRecord, listenerValue) == 28 && offsetof(RegistrationRecord, regKind) == 32);

struct AffiliationRecord {
  uint16_t group;
  uint16_t affField1;  // announcement group
  Sgid identity;
};
static_assert(sizeof(AffiliationRecord) == 12);

constexpr uint32_t TRK_REG_LISTENERS = 6;

enum : uint32_t {
  TRK_LOG_AFFILIATION_REFUSED = 329,  // a refusal while affiliated (group, 0)
};

// Posted by the registration machine and the hunt.
void trk_PostRegistration(const RegistrationRecord* record);
void trk_PostRegistrationLost(uint8_t resetIdentity);
void trk_PostAffiliation(const AffiliationRecord* record);
void trk_PostAffiliationCleared();
void trk_PostAffiliationRefused();
// Clears the re-report flag, then a loss without identity reset and an
// affiliation clear.
void trk_PostSiteLost();

// Listener table (PERS task). Adding posts the slot's first notification.
void trk_RemoveRegistrationListener(uint32_t slot);
// Calls every release operation and marks those slots pending; true when
// any was called (the network change then waits for the confirmations).
bool trk_ReleaseRegistrationListeners();
// Posted; the last pending confirmation tells the network change.
void trk_ConfirmListenerRelease(uint32_t slot);

// Getters (0 or none while not registered).
bool trk_IsRegisteredFlag();
bool trk_GetReReportFlag();
void trk_MarkReReport();  // sets it while registered
// The registration's data-tunnel flag and service mask flag (0x400) the
// unit services read: no registration record carries them, both stay clear.
bool trk_GetDataTunnelFlag();
bool trk_GetServiceMaskFlag();
uint16_t trk_GetRegisteredField0();
uint16_t trk_GetRegisteredField1();
uint16_t trk_GetRegHomeSystemId();
uint32_t trk_GetRegHomeWacnId();
OwnSuid trk_GetRegHomeSuid();
uint32_t trk_GetRegistrationKind();

// Group identity.
Sgid trk_GetEffectiveSgid(uint16_t group);
uint16_t trk_ResolveSgidGroup(const Sgid& sgid);
bool trk_NeedsReaffiliation();
uint32_t trk_CheckAffiliationForScan();
uint32_t trk_AffiliateSelectedGroup();

// The simulator's view: called on the PERS task each time a new
// registration or affiliation record is stored (null: none).
struct RegistrationRecordHooks {
  void (*registered)(const RegistrationRecord* record);
  void (*affiliated)(const AffiliationRecord* record);
};
void trk_RegistrationRecordsHookSet(const RegistrationRecordHooks* hooks);

// Test support: the stored state, edited in place; the reset empties the
// records and the listener table.
struct RegistrationRecordsView {
  RegistrationRecord registration;
  uint8_t registered;
  uint8_t reReport;
  AffiliationRecord affiliation;
  const RegistrationListenerOps* listeners[TRK_REG_LISTENERS];
  uint8_t pending[TRK_REG_LISTENERS];
};
RegistrationRecordsView* trk_RegistrationRecordsTestEdit();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_RegistrationRecordsPowerUp();
void trk_RegistrationRecordsTestReset();
