// Site events and trunked status (PERS task).
//
// Follows the control channel hunt (hunt states 0..4, trk_hunt_state.h)
// through a hunt listener, keeps the trunked service state (0 in service,
// 1 out of service, 2 out of service for a reason the trunking operation
// flags), reports the trunked status to the PERS hub (0x2C01) and the
// registration status through it (0x1C82, pers_PostUnitReport1C82), and runs
// four one-shot timers:
// - site event: an episode (a run of valid hunt reports) ends this long after
//   its last valid report: global field 0x12625 (8 bits, s) x 1000 ms;
// - report: delays the registration status report: 1000 ms when registered
//   and affiliated or out of service, 17000 ms while the system flag is set,
//   else the site-event period;
// - affiliation refresh: network field 0x1E607 (16 bits, minutes) x 60000 ms;
//   its expiry asks the call request manager for the selected talkgroup's
//   channel (talkgroup field 0x1CA09), which re-affiliates the radio.
// Every expiry posts to the PERS task with its start count (a stale one is
// dropped). The site-event timer is created at its first start, the report
// and refresh timers by trk_SiteEventsInit.
//
// Writers: the posting entries below copy their argument into a deferred
// call to the PERS task; everything else runs there. Getters read single
// words without a lock from any task.
//
// Trunked status, heap message 0x2C01 to the PERS task, 28 bytes, big-endian:
//   OFFSET SIZE FIELD
//        0    2 size 28
//        2    2 id 0x2C01
//        4    4 kind 0x7E (heap-built)
//        8    2 RFSS ID of the registration
//       10    2 Site ID of the registration
//       12    2 selected talkgroup ID
//       14    1 channel information byte (0 when not registered)
//       15    1 0
//       16    2 channel information word (0 when not registered)
//       18    2 0
//       20    4 hunt state of the last valid report (0 when not registered)
//       24    4 status: 3 not a trunked network; else 1 out of range,
//                0 registered, 2 out of service, 4 none of these
// Example: registered at site 1 of RFSS 2, talkgroup 1, on control channel
// {1, 200}: 00 1C 2C 01 00 00 00 7E 00 02 00 01 00 01 01 00 00 C8 00 00
// 00 00 00 02 00 00 00 00.
//
// The registration status report (0x1C82) carries, in the order of
// pers_PostUnitReport1C82: 0, 1, the 88-byte record (the site name, at most
// 14 characters, NUL-padded), the affiliated group, the status (1 not
// registered, 2 registered without a non-zero affiliated group, 3 affiliated),
// network bit 0x1E60E, 0, the service hold, the out-of-range flag, whether
// the registration kind is non-zero, an empty text and trk_GetStatusHoldMs.
// Group and bit are 0 unless the status is 3. A status other than 3 is not
// sent while the network scan is active; the copy kept for
// trk_ResendRegistrationStatus is updated either way.
#pragma once

#include <cstdint>

#include "trunking/trk_channel_context.h"  // Sgid
#include "messages/pers.h"
#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint16_t TRK_MSG_TRUNKED_STATUS = MSG_ID_TRUNKED_STATUS;
constexpr uint32_t TRK_TRUNKED_STATUS_BYTES = TRUNKED_STATUS_BYTES;
constexpr uint32_t TRK_SITE_NAME_CHARS = 14;
constexpr uint32_t TRK_REPORT_RECORD_BYTES = 88;

enum : uint32_t {
  TRK_SERVICE_IN = 0,
  TRK_SERVICE_OUT = 1,
  TRK_SERVICE_OUT_FLAGGED = 2,
};

// The trunked status word (byte 24 of 0x2C01).
enum : uint32_t {
  TRK_STATUS_REGISTERED = 0,
  TRK_STATUS_OUT_OF_RANGE = 1,
  TRK_STATUS_OUT_OF_SERVICE = 2,
  TRK_STATUS_NOT_TRUNKED = 3,
  TRK_STATUS_NONE = 4,
};

constexpr uint32_t TRK_REPORT_FAST_MS = 1000;
constexpr uint32_t TRK_REPORT_SYSTEM_MS = 17000;
constexpr uint32_t TRK_STATUS_HOLD_MAX_MS = 0xFFFF;

// The channel the hunt reached (control or traffic).
struct TrkSiteChannelInfo {
  uint8_t identifier;
  uint16_t number;
};

// The serial data port's service report: connection active, remote flag,
// the data-channel mode word and the peer value.
struct TrkServiceReport {
  uint8_t mode;
  uint8_t flag;
  uint16_t unused;
  uint32_t modeWord;
  uint32_t value;
};
static_assert(sizeof(TrkServiceReport) == 12);

// The system tables' flag and value.
struct TrkSystemFlag {
  uint8_t flag;
  uint32_t value;
};
static_assert(sizeof(TrkSystemFlag) == 8);

/// Posted to the PERS task (any task) ///

void trk_SetServiceHold(uint8_t flag);  // 2 when flag is set, else 1
void trk_ClearServiceHold();            // 0
void trk_SuspendAffiliationRefresh();
void trk_ResumeAffiliationRefresh();
void trk_PostChannelInfo(uint16_t identifier, uint16_t number);
void trk_PostServiceReport(const TrkServiceReport* report);
void trk_PostSystemFlag(const TrkSystemFlag* flag);
// The site tables' in-range byte: the out-of-range flag becomes its inverse
// (0 without a network or with network field 0x1E61B clear).
void trk_PostOutOfRangeByte(uint8_t inRange);
void trk_SetTalkgroupHint(uint16_t hint);

/// Getters (any task) ///

bool trk_IsSiteEventActive();
// 1 for hunt state 2; 2 for states 1, 3 and 4; 0 otherwise. The PERS hub's
// service-state query on a trunked network.
uint32_t trk_GetSiteServiceState();
uint32_t trk_GetSiteHuntState();
bool trk_GetOutOfRangeFlag();
TrkSiteChannelInfo trk_GetChannelInfo();
uint8_t trk_GetServiceReportMode();
bool trk_GetServiceReportFlag();
uint32_t trk_GetReportedServiceMode();
uint8_t trk_GetSystemFlagByte();
bool trk_HasSystemValue();
uint32_t trk_GetSystemValue();
uint16_t trk_GetTalkgroupHint();  // 0 while the registration kind is non-zero
// Global field 0x1262D (s) in ms, saturated at 65535.
uint32_t trk_GetStatusHoldMs();

// The names the network scan and the request dispatch know them by.
inline bool trk_UsesSecondServiceFlag() { return trk_GetServiceReportFlag(); }

/// Operations (PERS task) ///

// Start-up of the trunking services: the report and refresh timers and the
// hunt listener.
void trk_SiteEventsInit();
// (Re)starts the site-event timer (entering trunked scope).
void trk_StartSiteEventTimer();
void trk_RefreshAffiliationTimer();
void trk_SendTrunkedStatus();
void trk_SendRegistrationStatus();
void trk_ResendRegistrationStatus();
// Restarts the report timer (no effect before trk_SiteEventsInit).
void trk_RestartReportTimer();

// The channel's group identity: the home identity of its group record.
Sgid trk_GetGroupSgid(uint16_t channel);
// As trk_GetGroupSgid; also makes the channel's talkgroup record (channel
// field 0x10525) the selected talkgroup record.
Sgid trk_GetChannelGroupSgid(uint16_t channel);
// Hands v to the trunking core (posted to the CP task) for the telephone
// interconnect.
void trk_ForwardHuntValue(uint32_t v);
// The forwarded value, kept on the CP task for the telephone interconnect.
void trk_CoreInterconnectValue(uint32_t value);
uint32_t trk_GetInterconnectValue();

/// The service wait (PERS task) ///
//
// Outside trunked scope, or with the site already on a control channel (site
// service state 1), the call-back gets 1 at once. Otherwise one wait
// runs: a timer of ms and a watch of the hunt reports; the call-back gets 1
// at the first report that leaves the site service state at 1 (on a control
// channel) and 0 when the timer expires (posted), and the wait ends (timer
// stopped, watch released). A second wait while one runs, ms 0 or no
// call-back is a fatal stop (TRK_FATAL_SERVICE_WAIT, ms).
using TrkServiceWaitFn = void (*)(bool arrived);
constexpr uint32_t TRK_FATAL_SERVICE_WAIT = 0x7BD1;
void trk_WaitForService(uint32_t mode, uint32_t ms, TrkServiceWaitFn done);
// Ends the running wait without its call-back when done is the stored one;
// otherwise nothing.
void trk_CancelServiceWait(TrkServiceWaitFn done);
bool trk_IsServiceWaitRunning();

/// Test support ///

struct SiteEventsView {
  uint8_t siteEventActive;
  uint32_t siteHuntState;
  uint32_t serviceHold;
  uint8_t outOfRangeFlag;
  TrkSiteChannelInfo channelInfo;
  TrkServiceReport serviceReport;
  TrkSystemFlag systemFlag;
  uint16_t talkgroupHint;
  uint8_t refreshEnabled;
  uint8_t refreshSuspended;
  uint16_t lastSiteId;  // the registration's Site ID at the last report
  // The kept report.
  uint8_t keptRecord[TRK_REPORT_RECORD_BYTES];
  uint16_t keptGroup;
  uint32_t keptServiceHold;
  uint8_t keptOutOfRange;
};
SiteEventsView* trk_SiteEventsTestEdit();
// Remaining ms of a timer (0 site event, 1 report, 2 refresh); 0 when it
// does not run.
uint32_t trk_SiteEventsTestTimerMs(uint32_t which);
// Power-up state; forgets the timers without freeing them.
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_SiteEventsPowerUp();
void trk_SiteEventsTestPowerUp();
