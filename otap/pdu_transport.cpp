#include "otap/pdu_transport.h"

#include "platform/hal/hal.h"

uint8_t otap_PduSend(const OtapEndpoint*, const PduBuffer*, void (*)(uint8_t)) {
  PLACEHOLDER("otap_PduSend");
  return 0;
}
