#include "calls/data_support.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

DataSupportFake g_support;

void Record(const std::string& call) { sys_StandinRecord(g_support, call); }
std::string Num(uint32_t v) { return std::to_string(v); }

}  // namespace

DataSupportFake* msg_DataSupportFake() { return &g_support; }
void msg_DataSupportTestReset() { g_support = {}; }

uint8_t msg_StatusForRequest(uint16_t channel, uint16_t record, uint32_t value, uint32_t type, uint8_t* number,
                             uint8_t* count) {
  PLACEHOLDER("msg_StatusForRequest");
  Record("msg_StatusForRequest " + Num(channel) + " " + Num(record) + " " + Num(value) + " " + Num(type));
  if (number != nullptr) *number = g_support.status_number;
  if (count != nullptr) *count = g_support.status_count;
  return g_support.status_result;
}

void msg_StatusAfterRequest(uint16_t channel, uint32_t number, uint32_t type) {
  PLACEHOLDER("msg_StatusAfterRequest");
  Record("msg_StatusAfterRequest " + Num(channel) + " " + Num(number) + " " + Num(type));
}

bool msg_StatusAllowsData(uint16_t channel, uint32_t number) {
  PLACEHOLDER("msg_StatusAllowsData");
  Record("msg_StatusAllowsData " + Num(channel) + " " + Num(number));
  return g_support.allows_data;
}

void msg_OneShotStart(uint32_t a, uint32_t b, uint32_t c, uint32_t transfer) {
  PLACEHOLDER("msg_OneShotStart");
  Record("msg_OneShotStart " + Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(transfer));
}

void msg_OneShotEnd(uint32_t query, uint32_t value, uint32_t force) {
  PLACEHOLDER("msg_OneShotEnd");
  Record("msg_OneShotEnd " + Num(query) + " " + Num(value) + " " + Num(force));
}

bool msg_OneShotActive() {
  PLACEHOLDER("msg_OneShotActive");
  return g_support.one_shot_active;
}

void msg_StatusTypeClear() {
  PLACEHOLDER("msg_StatusTypeClear");
  Record("msg_StatusTypeClear");
}

void msg_DataPathClearSlotFields() {
  PLACEHOLDER("msg_DataPathClearSlotFields");
  Record("msg_DataPathClearSlotFields");
}
