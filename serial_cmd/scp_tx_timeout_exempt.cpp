#include "serial_cmd/scp_tx_timeout_exempt.h"

#include "platform/hal/hal.h"

uint8_t scp_TxTimeoutExemptGet() {
  PLACEHOLDER("scp_TxTimeoutExemptGet");
  return 0;
}
