// Registration of the radio's entity identifier with the programming
// server, on FS_CLIENT.
//
// The UDP bearer starts it when its socket opens and stops it when it
// closes; the receive dispatcher hands it the server's REGISTER_RESPONSE
// datagrams and, while the radio is not registered, every other datagram
// (the server is talking to an unregistered radio: register now). Sends
// spread over a random window that doubles up to the re-registration period:
// with a 10 s base, 5 retries and a 12 h period the sends come within 10 s,
// then after 2 s plus up to 20, 40, 80 and 160 s, then after 12 h + 2 s plus
// up to 10 s a new round starts. A response restarts the timer with the
// period; each re-registration send clears `registered`, which ends every
// transfer (they resume from their map files).
//
// REGISTER_COMMAND of entity 0x123456 with Ns 5 (T 0, R, time 0, no
// checksum): 81 01 05 00 00 00 12 34 56 00.
//
// Ownership: the request PDU is built once per start and freed at the stop;
// the server endpoint is the endpoint table's. The timer only posts the
// retry to FS_CLIENT (a stale expiry is dropped by its start count).
#pragma once

#include <cstdint>

#include "otap/udp_bearer.h"

struct Datagram;

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_REG_ARGUMENT = 212,   // entity 0xFFFFFFFF or base window 0 (entity, window)
  OTAP_LOG_REG_NO_SERVER = 235,  // no endpoint for key 0 (entity, 0)
  OTAP_LOG_REG_NO_REQUEST = 241, // the request could not be built (entity, 0)
  OTAP_LOG_REG_NULL = 302,       // a response call without a datagram (0, 0)
};

void otap_RegistrationStart(uint32_t entity_id, uint32_t base_window_ms, uint32_t period_ms, uint8_t max_retries,
                            uint8_t required);
void otap_RegistrationStop();
void otap_RegistrationRetry();
void otap_OnRegistrationResponse(const OtapEndpoint* endpoint, const Datagram* datagram);
uint8_t otap_IsRegistered();
void otap_RegistrationSetFirstDelay(uint32_t ms);
// Ends all transfers when not registered; reports a pending activation or
// rollback outcome once when registered. Nothing without an entity.
void otap_RegistrationChanged();
// The shared datagram sequence counter (low 6 bits used by the header).
uint8_t otap_NextSequenceNumber();

// Called each time the state becomes registered with a server (the
// simulator prints it); null for none.
using OtapRegisteredFn = void (*)(uint32_t entity_id, const OtapEndpoint* server);
void otap_RegistrationSetObserver(OtapRegisteredFn fn);
