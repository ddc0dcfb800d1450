#include "location/gps/gps_later_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
GpsLaterFake g_fake;
uint8_t g_hui[GPS_AID_HUI_BYTES];
void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }
}  // namespace

void gps_PositionStore(const GpsPosition& p) {
  PLACEHOLDER("gps_PositionStore");
  Record("gps_PositionStore " + std::to_string(p.latitude) + " " + std::to_string(p.longitude));
}
void gps_RelayForward(const GpsSentenceRecord* record) {
  PLACEHOLDER("gps_RelayForward");
  Record("gps_RelayForward " + std::to_string(record->kind));
}
void gps_AssistStart(IoDevice*) {
  PLACEHOLDER("gps_AssistStart");
  Record("gps_AssistStart");
}
void gps_AssistStop() {
  PLACEHOLDER("gps_AssistStop");
  Record("gps_AssistStop");
}
void gps_AssistUpload() {
  PLACEHOLDER("gps_AssistUpload");
  Record("gps_AssistUpload");
}
void gps_AssistAlmanacReply(uint16_t length, const uint8_t*) {
  PLACEHOLDER("gps_AssistAlmanacReply");
  Record("gps_AssistAlmanacReply " + std::to_string(length));
}
void gps_AssistEphemerisReply(uint16_t length, const uint8_t*) {
  PLACEHOLDER("gps_AssistEphemerisReply");
  Record("gps_AssistEphemerisReply " + std::to_string(length));
}
void gps_AssistDownloadNext() {
  PLACEHOLDER("gps_AssistDownloadNext");
  Record("gps_AssistDownloadNext");
}
uint8_t* gps_AssistHuiBlock() { return g_hui; }

GpsLaterFake* gps_LaterFake() { return &g_fake; }
void gps_LaterFakeReset() { g_fake = GpsLaterFake{}; }
