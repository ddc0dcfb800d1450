// Outgoing file transfers of over-the-air programming. Not built yet:
// stand-ins with their final names.
#pragma once

#include <cstdint>

#include "otap/udp_bearer.h"

struct PduBuffer;

// Every GET_FILE_COMMAND and every broadcast PDU, on FS_CLIENT.
void otap_OutgoingOnPdu(const OtapEndpoint* endpoint, const PduBuffer* pdu);
void otap_OutgoingEndAll();
bool otap_OutgoingExists(uint32_t sufi);
