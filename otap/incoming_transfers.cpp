#include "otap/incoming_transfers.h"

#include "platform/hal/hal.h"

void otap_TransferStep(const OtapEndpoint*, const PduBuffer*, uint8_t) { PLACEHOLDER("otap_TransferStep"); }
void otap_IncomingEndAll() { PLACEHOLDER("otap_IncomingEndAll"); }
void otap_SetReceiveBacklog(uint8_t) { PLACEHOLDER("otap_SetReceiveBacklog"); }
