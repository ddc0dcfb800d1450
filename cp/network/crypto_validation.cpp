#include "cp/network/crypto_validation.h"

#include "platform/hal/hal.h"

void cp_CryptoValidateSelect(const CryptoRequest*) { PLACEHOLDER("cp_CryptoValidateSelect"); }
void cp_CryptoValidateRun(const CryptoRequest*) { PLACEHOLDER("cp_CryptoValidateRun"); }
void cp_CryptoValidateRun2(const CryptoRequest*) { PLACEHOLDER("cp_CryptoValidateRun2"); }
void cp_CryptoValidateReply(CryptoDoneFn, uint16_t) { PLACEHOLDER("cp_CryptoValidateReply"); }
void cp_CryptoValidateDspEvent(uint32_t, const uint8_t*) { PLACEHOLDER("cp_CryptoValidateDspEvent"); }
uint32_t cp_CryptoValidateState() { return 0; }
void cp_CryptoValidateReset() {}
