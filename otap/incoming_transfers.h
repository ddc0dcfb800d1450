// Incoming file transfers of over-the-air programming. Not built yet:
// stand-ins with their final names.
#pragma once

#include <cstdint>

#include "otap/udp_bearer.h"

struct PduBuffer;

// Every PUT_FILE_COMMAND (accept from the manifest acceptance) and every
// broadcast PDU (accept 1), on FS_CLIENT; the PDU stays the caller's.
void otap_TransferStep(const OtapEndpoint* endpoint, const PduBuffer* pdu, uint8_t accept);
// Ends every incoming transfer (registration lost, entity destroyed).
void otap_IncomingEndAll();
// 1: the UDP bearer's receive backlog is above its limit, shed data blocks;
// 0: go on. Any task.
void otap_SetReceiveBacklog(uint8_t hold);
