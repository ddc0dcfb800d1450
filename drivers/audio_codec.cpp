#include "drivers/audio_codec.h"

#include "platform/hal/hal.h"

void io_CodecPowerUp() { PLACEHOLDER("io_CodecPowerUp"); }
bool io_CodecReadyFlagClear() {
  PLACEHOLDER("io_CodecReadyFlagClear");
  return false;
}
