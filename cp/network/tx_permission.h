// The transmit permission check of a network record (transmit words A and
// B). Not built yet: stand-ins with their final names; the check permits at
// once.
#pragma once

#include <cstdint>

#include "cp/channel/phys_channel.h"

uint32_t cp_NetTxPermissionCheck(TxPermissionRequest request);
void cp_NetTxPermissionCancel();
