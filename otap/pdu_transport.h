// Transmit queue of over-the-air programming PDUs towards the UDP bearer.
//
// Not built yet: otap_PduSend is a stand-in with its final name that queues
// nothing and answers 0 (not queued).
#pragma once

#include <cstdint>

#include "otap/udp_bearer.h"

struct PduBuffer;

// Queues a copy of pdu for the endpoint: 1 when queued, 0 when not. The
// caller keeps its buffer; done (or null) learns whether it went out.
uint8_t otap_PduSend(const OtapEndpoint* endpoint, const PduBuffer* pdu, void (*done)(uint8_t ok));
