#include "drivers/audio_codec.h"

#include "core/task.h"
#include "drivers/dio.h"

namespace {

constexpr uint32_t kControlPin = 5;  // the codec's control line, low to power it up
constexpr uint32_t kPowerUpMs = 21;
bool g_ready;

}  // namespace

void io_CodecPowerUp() {
  io_PinClear(kControlPin);
  sys_TaskDelayMs(kPowerUpMs);
  g_ready = true;
}

bool io_CodecReadyFlagClear() {
  const bool ready = g_ready;
  g_ready = false;
  return ready;
}
