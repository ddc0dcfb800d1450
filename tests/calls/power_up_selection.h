// A test boot's power-up channel: once the power-up selection's message
// reaches the PERS task, the given channel entry is stored as the selection
// and the stored selection becomes the power-up source, as a radio that was
// switched off on that channel starts.
#pragma once

#include <cstdint>

#include "calls/selection_persistence.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_routing.h"
#include "storage/nv_store.h"
#include "tests/doubles/pers/pers_routing_taps.h"

inline int32_t g_powerUpEntry = -1;

inline void PowerUpSelectionTap(int32_t entry) {
  g_powerUpEntry = entry;
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id != PERS_MSG_POWERUP_SELECT || g_powerUpEntry <= 0) return;
    const uint16_t e = static_cast<uint16_t>(g_powerUpEntry);
    g_powerUpEntry = -1;
    if (!nv_BeginUpdate()) return;
    nv_Write(CALL_NV_POWERUP, &e, sizeof e);
    nv_EndUpdate(nullptr);
    pers_SetPowerUpSource(1, 0);
  });
}
