// Trunking's conditions for opening and keeping closed the receive audio.
// Until trunking is built they read a test-settable record (trk_AudioFake).
#pragma once

#include "radio_hw/upcalls.h"

struct TrkAudioFake {
  bool unmute_condition;
  bool mute_condition;
};
TrkAudioFake* trk_AudioFake();
