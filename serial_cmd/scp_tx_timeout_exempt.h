// The serial command protocol's transmit time-out exemption: while set, a
// key-up does not start the transmit time-out. It is set while the remote
// control session runs: the attached controller then keys and tunes the
// radio as a remote transceiver and ends each transmission itself.
#pragma once

#include <cstdint>
#include "cp/upcalls.h"
