// Remote display session (not built yet, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

// UILOW's remote display refresh tick (0x8402).
void mmi_RemoteDisplayKick(uint8_t value);
// Makes the local node the remote display peer (start of operation, 0x8018).
void mmi_RemotePeerReset();
