#include "trunking/compat/group_crypto_aliases.h"

#include "trunking/group_crypto_state.h"

uint16_t trk_GetSelectedGroupSlot() { return trk_GetSelectedKeyRef(); }
void trk_SetSelectedGroupSlot(uint16_t key) { trk_SetChosenKey(key); }
uint16_t trk_GetSecondGroupSlot() { return trk_GetAlternateKeyRef(); }
uint32_t trk_ActionToggle() { return trk_SecureSwitchToggle(); }
void trk_UnitServiceOff() { trk_SecureSwitchSet(0); }
void trk_UnitServiceOn() { trk_SecureSwitchSet(1); }
void trk_UnitSubServiceSet(uint32_t position) { trk_HardwareSwitchSet(position != 0 ? 1 : 0); }
uint32_t trk_UnitServiceStateA() { return trk_GetSecureMode(); }
uint32_t trk_UnitServiceStateB() { return trk_GetSecureSwitch(); }
void trk_PublishSecurityStatus() { trk_SendCryptoCapability(); }
void trk_TalkgroupSelect(uint32_t kind, uint16_t value, uint16_t keyRef) {
  trk_LoadGroupKeySelection(value, kind, keyRef);
}
