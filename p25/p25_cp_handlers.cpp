#include "p25/p25_cp_handlers.h"

#include "platform/hal/hal.h"

namespace {
P25CpFake g_fake;
}  // namespace

P25CpFake* p25_CpFake() { return &g_fake; }


