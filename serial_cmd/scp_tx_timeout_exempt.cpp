#include "serial_cmd/scp_tx_timeout_exempt.h"

#include "serial_cmd/scp_alt_session.h"

uint8_t scp_TxTimeoutExemptGet() { return scp_IsAltSessionActive() ? 1 : 0; }
