// The serial command protocol's transmit time-out exemption flag: while set,
// a key-up does not start the transmit time-out. Not built yet: a stand-in
// with its final name answering 0.
#pragma once

#include <cstdint>

uint8_t scp_TxTimeoutExemptGet();
