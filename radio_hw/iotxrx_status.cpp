#include "radio_hw/iotxrx_status.h"

#include "platform/hal/hal.h"

namespace {
IotxrxStatusFake g_fake;
}  // namespace

IotxrxStatusFake* iotxrx_StatusFake() { return &g_fake; }

void iotxrx_ActivityCodeSet(uint32_t code) {
  PLACEHOLDER("iotxrx_ActivityCodeSet");
  ++g_fake.activity_codes;
  g_fake.activity_code = code;
}
void iotxrx_StatusServiceOn() {
  PLACEHOLDER("iotxrx_StatusServiceOn");
  ++g_fake.service_on;
}
void iotxrx_AddStatusListener(IotxrxStatusListener listener, uint32_t option) {
  PLACEHOLDER("iotxrx_AddStatusListener");
  g_fake.listener = listener;
  g_fake.listener_option = option;
}
void iotxrx_HandleCpMsg183d(TaskMessage*) { PLACEHOLDER("iotxrx_HandleCpMsg183d"); }
void iotxrx_HandleCpMsg183e(TaskMessage*) { PLACEHOLDER("iotxrx_HandleCpMsg183e"); }
void iotxrx_HandleCpMsg183f(TaskMessage*) { PLACEHOLDER("iotxrx_HandleCpMsg183f"); }
void iotxrx_HandleCpMsg1840(TaskMessage*) { PLACEHOLDER("iotxrx_HandleCpMsg1840"); }
