// The location service's side of a data-port channel. Until the location
// service is built these record their calls.
#pragma once

#include <cstdint>

#include "core/upcalls.h"

struct LocFake {
  uint32_t channel_opens;
  uint32_t closes;
  uint32_t ops[3];
};
LocFake* loc_Fake();
