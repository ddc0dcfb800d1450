#include "Bluetooth/bt_alert_standins.h"

#include "Bluetooth/bt_pers_services.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_outputs.h"

namespace {
BtAlertFake g;
}  // namespace

BtAlertFake* bt_AlertFake() { return &g; }
void bt_AlertStandinsTestReset() { g = {}; }

uint32_t bt_AlertAudioTest() {
  PLACEHOLDER("bt_AlertAudioTest");
  return g.audioTest;
}

uint32_t bt_AlertAudioCheck(uint32_t value) {
  PLACEHOLDER("bt_AlertAudioCheck");
  if (bt_IsHeadsetConnected()) {
    ioapas_PostBtAudioState(value == 5 ? 1 : 0);  // audio command 145
    return 0;
  }
  return value ^ 5u;
}
