// Engine helpers: the two-switch state and the fault information (not built
// yet, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

// Updates the two-switch state of switch 24; true when the combined state changed.
bool mmi_DualSwitchUpdate(uint32_t action, uint8_t position);
// True when no entry of the two-switch state is active.
bool mmi_DualSwitchIdle();
// Keeps fault information for the information screen.
void mmi_FaultInfoStore(uint32_t variant, uint32_t word, uint32_t flag);
// The keypad lock: its state (0 unlocked, 1 the user's lock, 2 locked for
// another reason) and whether a key is the keypad-lock key.
uint32_t mmi_KeypadLockState();
bool mmi_KeyIsLockKey(uint32_t code);
// The keypad lock's verdict for a key and action: true when the lock blocks it.
bool mmi_KeyLockBlocked(uint32_t code, uint32_t action);
// Restores the keypad lock from its persistent item (NV 47).
void mmi_KeypadLockRestore();
