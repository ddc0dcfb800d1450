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
