#include "packet_data/ipnat/ipnat.h"

#include "lwip/err.h"
#include "platform/hal/hal.h"

int ipnat_add(netif*, uint32_t) {
  PLACEHOLDER("ipnat_add");
  return ERR_USE;  // refused: no translation record can be made yet
}

void ipnat_remove(netif*) { PLACEHOLDER("ipnat_remove"); }

int ipnat_input_trans(pbuf*, netif*) {
  PLACEHOLDER("ipnat_input_trans");
  return 0;
}

int ipnat_output_trans(pbuf*, netif*) {
  PLACEHOLDER("ipnat_output_trans");
  return 0;
}
