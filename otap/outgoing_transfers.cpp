#include "otap/outgoing_transfers.h"

#include "platform/hal/hal.h"

void otap_OutgoingOnPdu(const OtapEndpoint*, const PduBuffer*) { PLACEHOLDER("otap_OutgoingOnPdu"); }
void otap_OutgoingEndAll() { PLACEHOLDER("otap_OutgoingEndAll"); }
bool otap_OutgoingExists(uint32_t) {
  PLACEHOLDER("otap_OutgoingExists");
  return false;
}
