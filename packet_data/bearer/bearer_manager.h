// Packet data bearer manager: keeps one over-the-air data bearer up for the
// radio's own data services (its clients: the location protocol service,
// key management) while the radio is somewhere such a bearer can exist, and
// takes it down cooperatively when that place goes away.
//
// Two trunking modules trigger a period: the registration module (the radio
// registered on a trunked system: bearer kind 0, IP over SNDCP, connected
// 10 s after the registration) and the channel-selection module (a channel
// of a network of type 0 or 6: kind 1, IP over conventional P25 packet data,
// 100 ms). A period never mixes with the other trigger's. Both bearers sit
// behind the two-slot bearer registry (core/port_channel.h).
//
// Period states: 0 off, 1 armed, 2 starting, 3 waiting, 4 connecting, 5 up,
// 6 ending, 7 disconnecting, 8 gone. When the bearer comes up every client
// hears up {kind, value} in registration order and event 4 is raised. When
// a trigger module asks its listeners to let go, the clients are told to end
// one at a time, each answering pd_BearerClientDone; then event 5, the
// bearer is disconnected, every client hears gone and only then is the
// module acknowledged. A bearer that goes down by itself is reconnected
// after the period's delay.
//
// Report 0x1CF7 (packet_data/data_port/data_port.h) with source 0 and the
// bearer's address (0 without one) at every outcome; a report equal to the
// last one of the period is not sent again (cleared at each period start).
//
// Tasks: everything runs on the PERS task. Every entry point (the listener
// calls, the bearer call-backs, which come from the CP task, the client's
// done) posts to PERS first, so the period record and the client registry,
// which carry no lock, are only touched there. pd_BearerClientRegister is
// called on PERS.
//
// Ownership: a client's operations record is copied at registration.
#pragma once

#include <cstdint>

#include "core/sw_timer.h"
#include "core/timer_start_count.h"

enum PdBearerState : uint32_t {
  PD_BEARER_OFF = 0,
  PD_BEARER_ARMED = 1,
  PD_BEARER_STARTING = 2,
  PD_BEARER_WAITING = 3,
  PD_BEARER_CONNECTING = 4,
  PD_BEARER_UP = 5,
  PD_BEARER_ENDING = 6,
  PD_BEARER_DISCONNECTING = 7,
  PD_BEARER_GONE = 8,
};

enum PdBearerTrigger : uint32_t {
  PD_TRIGGER_NONE = 0,
  PD_TRIGGER_REGISTRATION = 1,
  PD_TRIGGER_CHANNEL = 2,
};

enum PdBearerKind : uint32_t {
  PD_BEARER_KIND_SNDCP = 0,
  PD_BEARER_KIND_CONVENTIONAL = 1,
  PD_BEARER_KIND_NONE = 3,
};

constexpr uint32_t PD_BEARER_CLIENTS = 4;
constexpr uint8_t PD_BEARER_HANDLE_NONE = 0xFF;
constexpr uint32_t PD_BEARER_DELAY_SNDCP_MS = 10000;
constexpr uint32_t PD_BEARER_DELAY_CONVENTIONAL_MS = 100;
constexpr uint32_t PD_BEARER_EVENT_UP = 4;
constexpr uint32_t PD_BEARER_EVENT_ENDED = 5;
constexpr uint32_t PD_BEARER_LINK_SOURCE = 0;  // the source field of its 0x1CF7 reports

// Connect results of the bearers.
constexpr uint32_t PD_BEARER_CONNECTED = 0;
constexpr uint32_t PD_BEARER_REJECTED = 2;

enum PdBearerLogLine : uint32_t {
  PD_BEARER_LOG_CLIENTS_AT_INIT = 1038,  // clients registered before the start-up (count, 0)
  PD_BEARER_LOG_RESULT_STATE = 1039,     // a connect result in another state (state, status)
  PD_BEARER_LOG_DONE_STATE = 1040,       // a client's done in another state (state, cursor)
  PD_BEARER_LOG_DOWN_STATE = 1041,       // a down or loss in another state (state, bearer)
  PD_BEARER_LOG_NO_TRIGGER = 1042,       // a bearer gone in a period without trigger (state, 0)
  PD_BEARER_LOG_KIND = 1043,             // a bearer released of an unknown kind (kind, 0)
  PD_BEARER_LOG_CREATE_FAILED = 1044,    // the registry could not create the bearer (kind, value)
  PD_BEARER_LOG_CONNECTED = 1045,        // the bearer came up without a pending connect (state, address)
};

enum PdBearerFatal : uint32_t {
  PD_BEARER_FATAL_CLIENTS = 0x70620001,  // a fifth distinct client (count, 0)
};

struct PdBearerUpInfo {
  uint32_t kind;
  uint16_t value;
};

struct PdBearerClientOps {
  void (*up)(const PdBearerUpInfo* info);
  void (*end)(const uint32_t* kind);  // answer pd_BearerClientDone when finished
  void (*gone)();
};

struct PdBearerPeriod {
  uint32_t state;                     // PdBearerState
  uint32_t kind;                      // PdBearerKind of the period
  const PdBearerClientOps* clients;   // the registry while a period runs, none otherwise
  uint16_t clientCount;
  uint16_t endCursor;                 // next client to be told to end
  uint8_t bearer;                     // registry handle, PD_BEARER_HANDLE_NONE
  uint32_t trigger;                   // PdBearerTrigger
  uint8_t registrationListener;
  uint8_t channelListener;
  uint16_t value;                     // delivered with the trigger, handed to the clients
  SwTimer* delayTimer;                // created on first use
  uint32_t delayMs;
  SwStartCount delayStarts;           // a posted expiry of an earlier start is stale
  uint8_t stopPending;                // registration lost while the module still shows registered
  uint8_t ackPending;                 // a trigger module's query waits for the end of the period
  uint8_t reported;                   // a report was sent in this period
  uint32_t lastUp;                    // the last report's up flag and address
  uint32_t lastAddress;
};

// PERS operating mode 2's start-up: frees both registry slots, forgets the
// period and clears the client registry.
void pd_BearerManagerInit();
// Posts the start (off -> armed, listeners registered) to PERS.
void pd_BearerManagerStartPost();
void pd_BearerClientRegister(const PdBearerClientOps* ops);
void pd_BearerClientDone();

// The trigger modules' listener operations.
void pd_BearerOnRegistration(uint32_t event, uint32_t value);
void pd_BearerOnRegistrationQuery();
void pd_BearerOnChannel(uint16_t* value);
void pd_BearerOnChannelLeft(uint32_t unused);
void pd_BearerOnChannelQuery();
// The bearers' call-backs.
void pd_BearerOnConnectResult(uint32_t bearer, uint32_t status, uint32_t address);
void pd_BearerOnDown(uint32_t bearer);
void pd_BearerOnConnected(uint32_t bearer, uint32_t address);
void pd_BearerOnLost(uint32_t bearer);

// Test support.
const PdBearerPeriod& pd_BearerPeriod();
uint32_t pd_BearerClientCount();
void pd_BearerManagerTestReset();
