// Accessory traffic activity.
#pragma once

#include <cstdint>

void pd_AccTrafficKindStore(uint32_t kind);
void pd_AccTrafficKindApply(uint32_t kind);
