#include "Bluetooth/port/bt_audio.h"

#include "platform/hal/hal.h"

void bt_SetAudioLinkCallback(BtAudioLinkFn) { PLACEHOLDER("bt_SetAudioLinkCallback"); }
void bt_PostAudioWanted(uint8_t) { PLACEHOLDER("bt_PostAudioWanted"); }
