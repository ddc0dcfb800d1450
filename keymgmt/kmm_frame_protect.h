// Frame protection of key management messages (MAC trailer). Stand-in until
// the frame protection layer is built (its builder owns it): no message is
// signed yet.
#pragma once

#include <cstdint>

// The MAC type (0x00, 0x08 or 0x0C) of a message the radio builds; makes the
// transmit stream the MAC service's subject.
uint8_t kmm_FrameProtectSetup(uint8_t message_id);
// Test support: the MAC type kmm_FrameProtectSetup gives from now on.
void kmm_FrameProtectTestSetMacType(uint8_t mac_type);
