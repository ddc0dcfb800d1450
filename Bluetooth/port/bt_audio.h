// Bluetooth headset audio: the link call-back and the audio-wanted report.
#pragma once

#include "radio_hw/upcalls.h"  // bt_SetAudioLinkCallback, bt_PostAudioWanted
