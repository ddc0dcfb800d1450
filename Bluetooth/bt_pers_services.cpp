#include "Bluetooth/bt_pers_services.h"

#include <string>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

BtPersFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

BtPersFake* bt_PersFake() { return &g_fake; }
void bt_PersFakeReset() { g_fake = {}; }

void bt_Message1D23(TaskMessage* a0) {
  PLACEHOLDER("bt_Message1D23");
  Record(std::string("bt_Message1D23") + " " + sys_StandinId(a0));
}
void bt_OnPersRestart() {
  PLACEHOLDER("bt_OnPersRestart");
  Record("bt_OnPersRestart");
}
bool bt_IsHeadsetConnected() {
  PLACEHOLDER("bt_IsHeadsetConnected");
  return g_fake.headset;
}

uint32_t bt_Action39() {
  PLACEHOLDER("bt_Action39");
  sys_StandinRecord(g_fake, "bt_Action39");
  return g_fake.action39;
}

uint32_t bt_Action40(uint32_t flag) {
  PLACEHOLDER("bt_Action40");
  sys_StandinRecord(g_fake, "bt_Action40 " + std::to_string(flag));
  return g_fake.action40;
}
