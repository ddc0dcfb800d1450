// Three small services of the trunking core on the CP task:
// - the channel request sequencer: starts on the physical channel (a
//   conventional or analog channel, a client channel owner, the trunked
//   channel owner's control, traffic and retune operations) one at a time
//   and in arrival order, waits while the channel is not free, retries every
//   100 ms up to eight attempts and reports each request's end to its
//   requester;
// - the client channel owner: one outside module takes the conventional
//   channel through its operation table;
// - the trunking status reports (control channel, site table, registration)
//   as text lines of the serial command protocol, each switched on and off;
// and the persistent switch that turns registration off (variable 15).
//
// Request types: 0 a channel started by index through the network context,
// 1 a client channel owner, 2 control channel, 3 traffic channel, 4 retune
// (the trunked channel owner's operations).
//
// Starts answer 0 started, 1 refused (busy), 2 refused (channel mode busy);
// the sequencer completes a request with status 0 (ended), 1 (failed) or 2
// (superseded by a waiting request).
//
// A channel selection (type 0) that the network context refuses ends at once
// with status 1: the network context has told its requester already, so a
// retry would take a channel the requester believes refused.
//
// A request that is still blocked after its eighth attempt, and a request
// arriving while eight already wait, complete at once with status 1 and are
// logged (type | reason << 8 | waiting << 16, owner of the blocking
// condition): the channel can stay held for that long at run time, so
// neither stops the radio.
//
// Fatal stops (info1, info2): a request type above 4 (0x7B10, type); a start
// answering above 2 (0x7B11, type << 8 | answer).
//
// CP task only, except the posting functions (any task).
#pragma once

#include <cstdint>

#include "cp/channel/phys_channel.h"
#include "p25/link/trunked_owner.h"
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

/// Requests ///

// The operation table of a client channel owner (type 1), in this order.
// open builds the channel record the conventional channel operations take
// and returns it as the session handle; close gives it back. completion
// reports the request's end: (0, status, handle) for a completion, (1, 0,
// handle) when the channel is the client's. resume and release act on the
// active client.
struct TrkChannelClientOps {
  ChannelConfigRecord* (*open)();
  void (*close)(ChannelConfigRecord* handle);
  void (*completion)(uint32_t done, uint32_t status, ChannelConfigRecord* handle);
  void (*resume)(ChannelConfigRecord* handle);
  void (*release)(ChannelConfigRecord* handle);
};

// A channel request (copied by value). Type 0: channel, completion, analog
// flag and start option; type 1: client; types 2-4: config and done.
using TrkChannelDoneFn = TrkRequestFn;
struct ChannelRequest {
  uint16_t channel;
  TrkChannelDoneFn completion;
  uint8_t analog;
  uint8_t start_option;
  TrunkedOwnerConfig config;
  TrkRequestFn done;
  const TrkChannelClientOps* client;
};

constexpr uint32_t TRK_REQUEST_ATTEMPTS = 8;
constexpr uint32_t TRK_REQUEST_RETRY_MS = 100;
constexpr uint32_t TRK_REQUEST_QUEUE = 8;

// Why the last start did not run (besides a start's own answer).
enum : uint32_t {
  TRK_REASON_MODES_ABORTED = 0x80,  // another channel mode was busy and is aborted
  TRK_REASON_CALL_CONTEXT = 0x81,   // a call context holds the channel
  TRK_REASON_FANOUT = 0x82,         // the PERS event fan-out is active
};

// Log codes.
enum : uint32_t {
  TRK_LOG_REQUEST_BLOCKED = 7110,     // still blocked after the eighth attempt (see above)
  TRK_LOG_REQUEST_QUEUE_FULL = 7111,  // a ninth request (see above)
  TRK_LOG_REQUEST_IDLE = 7112,        // finished or completed while idle (flag, status)
  TRK_LOG_CLIENT_TWICE = 7113,        // a client owner registered over another (0, 0)
  TRK_LOG_CLIENT_HANDLE = 7114,       // an unexpected client handle (operation, 0)
  TRK_LOG_CLIENT_NOT_ACTIVE = 7115,   // status 2 for a client that is not the active one (status, 0)
};

// Fatal stop codes.
constexpr uint32_t TRK_FATAL_REQUEST_TYPE = 0x7B10;
constexpr uint32_t TRK_FATAL_REQUEST_ANSWER = 0x7B11;

// Starts at once when idle, else queues; 0 when queued.
uint32_t trk_ChannelRequestSubmit(uint32_t type, const ChannelRequest& request);
// The current request's owner reports its end (flag 1) or a completion
// status (flag 0); the next waiting request then starts.
void trk_ChannelRequestFinished(uint32_t flag, uint32_t status);
// Completes the current request with the status; it stays current.
void trk_ChannelRequestComplete(uint32_t status);
bool trk_ChannelRequestIsBusy();
// 2 while busy; else whether frequency is the channel's transmit frequency.
uint32_t trk_ChannelRequestIsOnTxFrequency(uint32_t frequency);
// 2 while busy; 1 when the receive frequency (with check_tx also the
// transmit frequency) or the modem configuration index differs; else 0.
uint32_t trk_ChannelRequestDiffers(uint32_t rx, uint32_t tx, uint8_t check_tx, uint32_t modem_index);

/// Client channel owner ///

// Registers the client and offers the sequencer's {open, running, close}
// table to the conventional channel operations; a second client is refused
// (logged, 1).
uint32_t trk_ClientOwnerRegister(const TrkChannelClientOps* ops);
// The registered client's handle becomes the active one; the request ends.
// The sequencer's table calls it when the conventional channel runs on the
// client's record; a handle other than the session's, or no registered
// client, is logged.
void trk_ClientOwnerActivate(ChannelConfigRecord* handle);
// Resume and release of the active client; while the conventional channel
// is moving (neither idle nor running) they wait until it settles.
void trk_ClientOwnerResume(ChannelConfigRecord* handle);
void trk_ClientOwnerRelease(ChannelConfigRecord* handle);
// Runs the waiting resume and release once the channel has settled; else
// checks again in 10 ms.
void trk_ClientOwnerRunDeferred();
constexpr uint32_t TRK_CLIENT_SETTLE_POLL_MS = 10;

/// Status reports ///

// The switches, each set through a posted byte (any task).
void trk_ReportSetSiteTable(uint8_t on);
void trk_ReportSetControlChannel(uint8_t on);
void trk_ReportSetRegistration(uint8_t on);
// All three at once (each 0 off, 1 on): site table, control channel,
// registration; the serial command protocol's extension command sets them.
void trk_StatusReportSwitchPost(uint8_t siteTable, uint8_t controlChannel, uint8_t registration);
// The MRx report switch of the serial command session: kept, no report reads
// it yet.
void trk_ReportSetMrx(uint8_t on);
uint8_t trk_ReportMrx();
// Each report ("~" lines, then the idle marker) when its switch is on and
// the serial command session exists; CP task.
void trk_ReportSiteTable();
void trk_ReportControlChannel();
void trk_ReportRegistration();
// Their posting forms (any task).
void trk_PostReportSiteTable();
void trk_PostReportControlChannel();
void trk_PostReportRegistration();

/// Registration-off switch (persistent variable 15) ///

// Posted to the CP task; written inside an update session.
uint8_t trk_IsRegistrationOff();

// For tests.
struct TrkChannelRequestView {
  uint8_t attempts;  // 0 idle, else the attempt number
  uint32_t type;
  ChannelRequest current;
  uint32_t reason;
  uint32_t waiting;
  const TrkChannelClientOps* registered;
  const TrkChannelClientOps* active;
  ChannelConfigRecord* handle;
  uint8_t resume_pending;
  uint8_t release_pending;
  uint8_t report_site_table;
  uint8_t report_control_channel;
  uint8_t report_registration;
};
TrkChannelRequestView trk_ChannelRequestView();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_ChannelRequestPowerUp();
void trk_ChannelRequestTestReset();

// The conventional hooks the trunked channel owner installs while its
// channel runs: an empty table.
const ConvStateHooks* trk_OwnerConvHooks();
