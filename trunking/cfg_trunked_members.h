// Typed configuration lookups of P25 trunked members: the network type of a
// zone-channel entry, whether it is P25 trunked (network type 3), and a
// scan list's trunked members (the first one, and how many). A member of
// kind 1 names a nested list: it counts as not trunked and stands for its
// list's members. Every lookup stops the radio when codeplug instance 1 is
// not open.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

enum : uint32_t {
  CFG_LOG_TRUNKED_EMPTY_RING = 2029,  // a trunked-member search on a list without members (list, 0)
};

