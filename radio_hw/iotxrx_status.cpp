#include "radio_hw/iotxrx_status.h"

namespace {

struct Status {
  uint32_t code;
  uint32_t codes;
  uint32_t requests[4];
};
Status g;

}  // namespace

void iotxrx_ActivityCodeSet(uint32_t code) {
  g.code = code;
  ++g.codes;
}
uint32_t iotxrx_ActivityCode() { return g.code; }
uint32_t iotxrx_ActivityCodeCount() { return g.codes; }

void iotxrx_HandleCpMsg183d(TaskMessage*) { ++g.requests[0]; }
void iotxrx_HandleCpMsg183e(TaskMessage*) { ++g.requests[1]; }
void iotxrx_HandleCpMsg183f(TaskMessage*) { ++g.requests[2]; }
void iotxrx_HandleCpMsg1840(TaskMessage*) { ++g.requests[3]; }
uint32_t iotxrx_CpRequestCount(uint32_t index) { return index < 4 ? g.requests[index] : 0; }

void iotxrx_StatusTestReset() { g = Status{}; }
