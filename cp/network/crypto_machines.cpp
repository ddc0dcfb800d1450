#include "cp/network/crypto_machines.h"

#include "cp/network/crypto_validation.h"
#include "platform/hal/hal.h"

void cp_CryptoMacPost(const CryptoMacRequest*) { PLACEHOLDER("cp_CryptoMacPost"); }
void cp_CryptoRecordKeyPost(const CryptoRecordKeyRequest*) { PLACEHOLDER("cp_CryptoRecordKeyPost"); }
void cp_CryptoBlockPost(const CryptoBlockRequest*) { PLACEHOLDER("cp_CryptoBlockPost"); }
void cp_RecordPost(const PdCryptoRequest*) { PLACEHOLDER("cp_RecordPost"); }
void cp_CryptoDspEvent(uint32_t, const uint8_t*) { PLACEHOLDER("cp_CryptoDspEvent"); }
uint32_t cp_CryptoMachineState(CryptoMachineId) { return CRYPTO_STATE_READY; }
uint8_t cp_CryptoMachineCell(CryptoMachineId, uint32_t, uint32_t) { return CRYPTO_CELL_IGNORE; }
void cp_CryptoMachinesReset() {}
