// Registration requests and link authentication (CP task).
//
// The request service sends the registration-type requests the registration
// machine decides on (through the inbound request queue, isp_queue.h), turns
// the control channel's answers into result codes {code, value} for the
// machine's result callback, keeps the periodic re-registration timer and
// answers the system's authentication demands.
//
// Request kinds: 0 unit registration, 1 group affiliation, 2 affiliation query
// answer, 3 location registration, 4 de-registration, 5 extended function
// answer. One request is in progress at a time; a sender called while one is
// in progress, or while no result callback is installed, completes the new
// one at once with (kind, 1). Completion statuses: 0 sent and answered, 2 the
// queue gave the request up, 1 any other failure.
//
// Answers (bus events, each delivered as a posted copy on the CP task) and
// their result codes:
//   0x2C registration response   value 0/1/2/3 -> code 0/1/3/2, value the assigned address
//   0x28 affiliation response    value 0/1/2/3 -> code 4/5/7/6, value {group, announcement group}
//   0x2B location response       value 0/1/2/3 -> code 8/9/11/10, value {group, 0}
//   0x2A affiliation query       code 15;  0x2D registration command  code 12
//   0x2F de-registration ack     code 13;  0x20 ack of 0x29 / 0x2B    code 14 / 13
//   0x27 deny                    0x10/0x12 (not of 0x2C/0x2D) 12; 0x30 19 (with a
//                                service) / 20; 0x60 16; 0xD8 with a service 17;
//                                any other reason of 0x28 19
//   0x24 class 0x7D              answered with class 0xFD (kind 5); its
//                                completion gives code 21
//   0x38 broadcast               re-registration factor := byte x 30
//   0x31 demand                  authentication (below)
// Values and reasons not listed give nothing. The answers marked in the
// machine's table re-arm the re-registration timer: stopped for factor 7650,
// else factor x 60000 + 14 400 000 ms; on expiry on a trunked network code 12.
//
// Authentication: the demand's seed (10 bytes) and challenge (5 bytes) go
// through AES-128 on the CP core's crypto service in two steps, session key
// = AES(K, seed || 0^6), response = the first 4 bytes of AES(session key,
// challenge || 0^11), with K the unit's authentication key from key
// management. Results: 0 accepted, 1 denied (reason 0x22), 2 registration
// refused, 3 other denial, 4 other registration answer, 5 no key, 6 crypto
// engine failure, 8 short crypto result or no start, 10 no answer in 15 s,
// 11 started or busy. Key and session-key bytes never reach a log word or
// any output; the work buffer and the key copies are zeroed at every end.
//
// Authentication status (reported in 0x1CE6): 0 after an identity change,
// 1 in progress, 3 no key, 4 denied or refused, 5 failed, 6 accepted.
#pragma once

#include <cstdint>

#include "messages/uimmi_engine.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event.h"

// The machine's result callback.
struct RegResult {
  uint32_t code;
  uint32_t value;
};
using RegResultFn = void (*)(const RegResult* result);
// The value {u16 group, u16 announcement group} of the affiliation and
// location answers: the group in the low half.
inline uint32_t trk_RegGroupValue(uint16_t group, uint16_t announcement) {
  return static_cast<uint32_t>(group) | static_cast<uint32_t>(announcement) << 16;
}
inline uint16_t trk_RegValueGroup(uint32_t value) { return static_cast<uint16_t>(value); }
inline uint16_t trk_RegValueAnnouncement(uint32_t value) { return static_cast<uint16_t>(value >> 16); }
// The completion callback of one request: (kind, status).
using RegDoneFn = void (*)(uint32_t kind, uint32_t status);
// The result callback of an authentication.
using AuthResultFn = void (*)(uint32_t result);

enum : uint32_t {
  REG_KIND_UNIT = 0,
  REG_KIND_GROUP = 1,
  REG_KIND_QUERY_ANSWER = 2,
  REG_KIND_LOCATION = 3,
  REG_KIND_DEREGISTRATION = 4,
  REG_KIND_EXTENDED_ANSWER = 5,
};
enum : uint32_t {
  REG_DONE_ANSWERED = 0,
  REG_DONE_FAILED = 1,
  REG_DONE_GIVEN_UP = 2,
};

constexpr uint32_t REG_PRIORITY = 27;
constexpr uint32_t REG_REREGISTER_BASE_MS = 14400000;
constexpr uint32_t REG_REREGISTER_STOP_FACTOR = 7650;
constexpr uint32_t AUTH_SUPERVISION_MS = 15000;
constexpr uint32_t AUTH_STATUS_BYTES = 40;

enum : uint32_t {
  AUTH_RESULT_ACCEPTED = 0,
  AUTH_RESULT_DENIED = 1,
  AUTH_RESULT_REFUSED = 2,
  AUTH_RESULT_OTHER_DENIAL = 3,
  AUTH_RESULT_OTHER_ANSWER = 4,
  AUTH_RESULT_NO_KEY = 5,
  AUTH_RESULT_ENGINE = 6,
  AUTH_RESULT_SHORT = 8,
  AUTH_RESULT_TIMEOUT = 10,
  AUTH_RESULT_BUSY = 11,
};

enum : uint32_t {
  TRK_LOG_REG_SUBSCRIBE = 7411,  // a subscription of the request service failed (event id)
  TRK_LOG_AUTH_SUBSCRIBE = 7412, // a subscription of the authentication failed (event id)
};

// Request service.
void trk_RegInstall(RegResultFn fn);
void trk_RegUninstall();
// Each returns its completion callback.
RegDoneFn trk_RegSendUnitRegistration(RegDoneFn done, const OwnSuid& configured);
// group: the talkgroup identity {group, System ID, WACN} the hunt reported.
RegDoneFn trk_RegSendGroupAffiliation(RegDoneFn done, uint32_t unit, const TrkHomeIdentity& group);
RegDoneFn trk_RegSendAffiliationQueryResponse(RegDoneFn done, uint32_t unit, uint16_t group, uint16_t announcement);
RegDoneFn trk_RegSendLocationRegistration(RegDoneFn done, const OwnSuid& configured, uint32_t unit, uint16_t group,
                                          uint16_t lra, uint16_t previousLra, uint8_t locationAreaFlag);
// Also stops the re-registration timer.
RegDoneFn trk_RegSendDeregistration(RegDoneFn done, const OwnSuid& configured);
// Cancels the request in progress (no completion call).
void trk_RegCancel();

// Authentication.
uint32_t trk_AuthStart(const TrkEvent* demand, uint8_t pending, AuthResultFn fn);
void trk_AuthReportStatus();
// After every channel selection: reloads the identity from the channel's
// network (type 3: unit, System ID and WACN; else all 0).
void trk_AuthChannelChanged(uint16_t channel);
bool trk_AuthMatchesIdentity(uint32_t wacn, uint16_t system, uint32_t unit);

// Test support: the power-up state (forgets handles and timers of an
// earlier machine), the re-registration factor and timer, the status, and
// whether the work buffer and the key copies read zero.
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_RegRequestsPowerUp();
void trk_RegTestReset();
uint32_t trk_RegTestFactor();
uint32_t trk_RegTestTimerRemainingMs();  // 0: stopped
uint32_t trk_AuthTestStatus();
uint32_t trk_AuthTestState();
bool trk_AuthTestSecretsClear();
