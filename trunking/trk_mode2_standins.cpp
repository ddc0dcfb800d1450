#include "trunking/trk_mode2_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkMode2Fake g_fake;
void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }
}  // namespace

TrkMode2Fake* trk_Mode2Fake() { return &g_fake; }

void trk_UnitServicesStart() {
  PLACEHOLDER("trk_UnitServicesStart");
  Record("trk_UnitServicesStart");
}
void trk_RadioUnitMonitorStart() {
  PLACEHOLDER("trk_RadioUnitMonitorStart");
  Record("trk_RadioUnitMonitorStart");
}
void trk_UnitServicesStart2() {
  PLACEHOLDER("trk_UnitServicesStart2");
  Record("trk_UnitServicesStart2");
}
void trk_EventSubscriberStart2() {
  PLACEHOLDER("trk_EventSubscriberStart2");
  Record("trk_EventSubscriberStart2");
}
void trk_ChannelGrantStart(const TrkGrantHandling* record) {
  PLACEHOLDER("trk_ChannelGrantStart");
  Record("trk_ChannelGrantStart " + std::to_string(record->a));
}
void trk_ChannelContextReload() {
  PLACEHOLDER("trk_ChannelContextReload");
  Record("trk_ChannelContextReload");
}
void trk_SelectionControlFlagSet(uint8_t on) {
  PLACEHOLDER("trk_SelectionControlFlagSet");
  Record("trk_SelectionControlFlagSet " + std::to_string(on));
}
void trk_EventSubscriberPost(uint32_t value) {
  PLACEHOLDER("trk_EventSubscriberPost");
  Record("trk_EventSubscriberPost " + std::to_string(value));
}
void trk_EventSubscriberMessage(TaskMessage* m) {
  PLACEHOLDER("trk_EventSubscriberMessage");
  Record("trk_EventSubscriberMessage " + sys_StandinId(m));
}
void trk_RadioUnitMonitorMessage(TaskMessage* m) {
  PLACEHOLDER("trk_RadioUnitMonitorMessage");
  Record("trk_RadioUnitMonitorMessage " + sys_StandinId(m));
}
void trk_DataPacketPathMessage(TaskMessage* m) {
  PLACEHOLDER("trk_DataPacketPathMessage");
  Record("trk_DataPacketPathMessage " + sys_StandinId(m));
}
