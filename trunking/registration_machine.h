// The registration and affiliation machine (CP task): decides when the radio
// registers its unit with a P25 trunked system, affiliates with its selected
// talkgroup, registers its location in a new location area and
// de-registers. Inputs: the hunt's settled site and talkgroup, the request
// service's results (registration_requests.h), four timers and the
// de-registration request. Outputs: the requests, the registered unit and
// affiliated group the radio reads, the event bus's own unit, the hunt's
// outcomes, the channel table's acquisition records and the posts to the
// registration records (registration_records.h, PERS task).
//
// A cell-coded machine (core/state_machine.h), 17 states x 30 events,
// standard codes, invalid-event line TRK_LOG_REG_INVALID_EVENT, no history;
// the table is in the source in its state order (- ignored without a record,
// ! invalid and logged, F fatal). States 3 and 15 are transient: their entry
// handler dispatches event 1 at once, so any other event there is fatal.
//
// Events carry their data in the machine's pending values, set by the
// source before it dispatches. Timer expiries (back-off 1..20 x 50 ms,
// affiliation settle and retry 900 ms, the de-registration wait) post their
// event to the CP task; one that arrives after its timer was stopped or
// started again is dropped (start counts).
//
// Fatal stops (info1, info2): a fatal cell (state, event).
#pragma once

#include <cstdint>

#include "trunking/registration_requests.h"
#include "trunking/trk_channel_context.h"  // OwnSuid
#include "trunking/trk_config.h"           // TrkHomeIdentity
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

enum : uint32_t {
  TRK_REG_IDLE = 0,
  TRK_REG_BACKOFF = 1,
  TRK_REG_REGISTERING = 2,
  TRK_REG_ACCEPTED = 3,
  TRK_REG_FAILED = 4,
  TRK_REG_REFUSED = 5,
  TRK_REG_AFFILIATING = 6,
  TRK_REG_AFFILIATION_RETRY = 7,
  TRK_REG_AFFILIATION_DENIED = 8,
  TRK_REG_AFFILIATION_REFUSED = 9,
  TRK_REG_AFFILIATED = 10,
  TRK_REG_SETTLED = 11,
  TRK_REG_LOCATION_BACKOFF = 12,
  TRK_REG_LOCATION = 13,
  TRK_REG_DEREGISTERING = 14,
  TRK_REG_DEREGISTERED = 15,
  TRK_REG_UNAVAILABLE = 16,
};
constexpr uint32_t TRK_REG_STATES = 17;
constexpr uint32_t TRK_REG_EVENTS = 30;

enum : uint32_t {
  TRK_LOG_REG_INVALID_EVENT = 7421,  // an invalid cell (state, event)
};

constexpr uint32_t TRK_REG_BACKOFF_STEP_MS = 50;
constexpr uint32_t TRK_REG_BACKOFF_STEPS = 20;
constexpr uint32_t TRK_REG_SETTLE_MS = 900;
constexpr uint32_t TRK_REG_RETRY_MS = 900;

// The first call starts the machine (Idle); later calls dispatch event 0.
void trk_RegistrationStart();
void trk_RegistrationMachine(uint32_t event);
// From the hunt, settled on a control channel with the selected talkgroup.
void trk_RegistrationSiteSettled(const TrkHomeIdentity& identity);
void trk_RegistrationDeregister(uint32_t waitMs);
// The request service's result callback.
void trk_RegistrationResult(const RegResult* result);

// Getters (any task; written on the CP task).
uint16_t trk_GetAffiliatedGroup();
uint32_t trk_GetRegisteredUnitId();
// The latched working unit address: the registered unit, 0 when none.
uint32_t trk_GetWorkingAddress();
// The identity the accessory link announces: the working address on a P25
// trunked system while there is one, else the configured own unit id.
uint32_t trk_GetLinkIdentity();
bool trk_IsRegistered();
TrkHomeIdentity trk_GetRegistrationIdentity();
// 0xFFFF while the traffic channel hold is active.
uint16_t trk_GetAffiliatedGroupOrNone();
// A registration or a location registration under way (states 1, 2, 12,
// 13): the PERS task's request dispatch reads it.
bool trk_IsRegistrationPending();

// Test support.
// The request service the machine calls; the tests put a fake in its place
// (null: the real one).
struct RegistrationRequestService {
  void (*install)(RegResultFn fn);
  void (*uninstall)();
  RegDoneFn (*sendUnit)(RegDoneFn done, const OwnSuid& configured);
  RegDoneFn (*sendGroup)(RegDoneFn done, uint32_t unit, const TrkHomeIdentity& group);
  RegDoneFn (*sendQueryAnswer)(RegDoneFn done, uint32_t unit, uint16_t group, uint16_t announcement);
  RegDoneFn (*sendLocation)(RegDoneFn done, const OwnSuid& configured, uint32_t unit, uint16_t group, uint16_t lra,
                            uint16_t previousLra, uint8_t locationAreaFlag);
  RegDoneFn (*sendDeregistration)(RegDoneFn done, const OwnSuid& configured);
  void (*cancel)();
};
void trk_RegistrationTestUseRequests(const RegistrationRequestService* service);
// The machine's record and pending values, edited in place.
struct RegistrationMachineView {
  OwnSuid configured;
  TrkHomeIdentity identity;  // the selected talkgroup as the hunt reports it
  uint32_t siteWacn;
  uint16_t siteSystem;
  uint16_t siteRfss;
  uint16_t siteId;
  uint16_t lra;
  uint16_t previousLra;
  uint32_t registeredUnit;
  uint16_t affiliatedGroup;
  uint16_t announcementGroup;
  uint32_t pendingUnit;
  uint16_t pendingGroup;
  uint16_t pendingAnnouncement;
  uint8_t locationAreaFlag;
  uint32_t deregistrationWaitMs;
  uint8_t timedOut;
};
RegistrationMachineView* trk_RegistrationTestEdit();
uint32_t trk_RegistrationState();
// The transition table, row-major (TRK_REG_STATES x TRK_REG_EVENTS cells).
const int32_t* trk_RegistrationTable();
// Puts the machine into a state (started; no entry handler runs).
void trk_RegistrationTestSetState(uint32_t state);
// Forgets the machine of an earlier boot (not started, record cleared,
// timers forgotten).
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_RegistrationPowerUp();
void trk_RegistrationTestReset();
