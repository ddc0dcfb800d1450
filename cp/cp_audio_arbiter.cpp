#include "cp/cp_audio_arbiter.h"

#include "platform/hal/hal.h"

void cp_AudioClientRegister(uint8_t, const CpAudioCallback (&)[3]) { PLACEHOLDER("cp_AudioClientRegister"); }
void cp_AudioClientUnregister(uint8_t) { PLACEHOLDER("cp_AudioClientUnregister"); }
bool cp_AudioEntryReady(uint8_t) {
  PLACEHOLDER("cp_AudioEntryReady");
  return false;
}
void cp_AudioEventPost(uint8_t) { PLACEHOLDER("cp_AudioEventPost"); }
bool cp_AudioHardwareFree() {
  PLACEHOLDER("cp_AudioHardwareFree");
  return false;
}
void cp_AudioOwnerSet(uint8_t, uint8_t) { PLACEHOLDER("cp_AudioOwnerSet"); }
void cp_HwResourceAcquire(uint32_t, uint32_t) { PLACEHOLDER("cp_HwResourceAcquire"); }
