#include "Bluetooth/bt_alert_audio.h"

#include "Bluetooth/connection_manager.h"
#include "radio_hw/audio_outputs.h"

uint32_t bt_AlertAudioTest() {
  if (bt_IsHeadsetConnected()) return 0;
  (void)bt_HeadsetRequired();
  return 1;
}

uint32_t bt_AlertAudioCheck(uint32_t value) {
  if (bt_IsHeadsetConnected()) {
    ioapas_PostBtAudioState(value == 5 ? 1 : 0);  // audio command 145
    return 0;
  }
  return value ^ 5u;
}
