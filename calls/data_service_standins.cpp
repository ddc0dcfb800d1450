#include "calls/data_service_standins.h"

#include "platform/hal/hal.h"

void msg_DataTimerStop() { PLACEHOLDER("msg_DataTimerStop"); }
bool msg_DataReady() {
  PLACEHOLDER("msg_DataReady");
  return true;
}
uint32_t call_SelectChannel(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("call_SelectChannel");
  return 0;
}
uint32_t msg_DataSend(uint32_t, uint32_t, uint32_t, const void*) {
  PLACEHOLDER("msg_DataSend");
  return 0;
}
