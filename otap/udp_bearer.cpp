#include "otap/udp_bearer.h"

#include "platform/hal/hal.h"

uint16_t otap_LargestPayload() {
  PLACEHOLDER("otap_LargestPayload");
  return 508;
}
