#include "packet_data/console/sndcp_console_standins.h"

#include "platform/hal/hal.h"

uint32_t sndcp_ConsoleS1Command(ScpSession*, uint32_t, uint16_t, const char*) {
  PLACEHOLDER("sndcp_ConsoleS1Command");
  return SCP_RESULT_UNKNOWN;
}
uint32_t sndcp_ConsoleS2Command(ScpSession*, uint32_t, uint16_t, const char*) {
  PLACEHOLDER("sndcp_ConsoleS2Command");
  return SCP_RESULT_UNKNOWN;
}
