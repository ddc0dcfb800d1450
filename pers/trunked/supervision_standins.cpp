#include "pers/trunked/supervision_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

SupFake g_fake;

}  // namespace

SupFake* sup_Fake() { return &g_fake; }
void sup_FakeReset() { g_fake = {}; }

void sup_Message2C5E(uint8_t node) {
  PLACEHOLDER("sup_Message2C5E");
  sys_StandinRecord(g_fake, "sup_Message2C5E " + std::to_string(node));
}

namespace {

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }
std::string Args(uint32_t a, uint32_t b) {
  std::string out = " ";
  out += std::to_string(a);
  out += ' ';
  out += std::to_string(b);
  return out;
}

}  // namespace

void sup_Reset(uint8_t hold_on_alarm, uint8_t any_service) {
  PLACEHOLDER("sup_Reset");
  Record("sup_Reset" + Args(hold_on_alarm, any_service));
}
void sup_Request(uint32_t op, uint32_t requester) {
  PLACEHOLDER("sup_Request");
  Record("sup_Request" + Args(op, requester));
}
void sup_Message1C3D() {
  PLACEHOLDER("sup_Message1C3D");
  Record("sup_Message1C3D");
}
void sup_Message1C5D(TaskMessage* m) {
  PLACEHOLDER("sup_Message1C5D");
  Record("sup_Message1C5D " + sys_StandinId(m));
}
void sup_Message1C5E(TaskMessage* m) {
  PLACEHOLDER("sup_Message1C5E");
  Record("sup_Message1C5E " + sys_StandinId(m));
}
void sup_Message1C72On() {
  PLACEHOLDER("sup_Message1C72On");
  Record("sup_Message1C72On");
}
void sup_Message1C72Off() {
  PLACEHOLDER("sup_Message1C72Off");
  Record("sup_Message1C72Off");
}
void sup_Message1C89(TaskMessage* m) {
  PLACEHOLDER("sup_Message1C89");
  Record("sup_Message1C89 " + sys_StandinId(m));
}
void sup_Event2001(uint8_t value) {
  PLACEHOLDER("sup_Event2001");
  Record("sup_Event2001 " + std::to_string(value));
}
void sup_Event2002() {
  PLACEHOLDER("sup_Event2002");
  Record("sup_Event2002");
}
void sup_Message2C26(uint8_t a, uint8_t b) {
  PLACEHOLDER("sup_Message2C26");
  Record("sup_Message2C26" + Args(a, b));
}
void sup_Message2C27(uint8_t a, uint8_t b) {
  PLACEHOLDER("sup_Message2C27");
  Record("sup_Message2C27" + Args(a, b));
}
void sup_Message2C28(uint8_t a, uint8_t b) {
  PLACEHOLDER("sup_Message2C28");
  Record("sup_Message2C28" + Args(a, b));
}
void sup_Message2C5D(uint8_t value) {
  PLACEHOLDER("sup_Message2C5D");
  Record("sup_Message2C5D " + std::to_string(value));
}
