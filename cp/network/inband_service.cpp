#include "cp/network/inband_service.h"

#include "platform/hal/hal.h"

void cp_InbandServiceStart() { PLACEHOLDER("cp_InbandServiceStart"); }
void cp_InbandSettingsLoad() { PLACEHOLDER("cp_InbandSettingsLoad"); }
void cp_InbandModeLoad() { PLACEHOLDER("cp_InbandModeLoad"); }
bool cp_InbandModeLongOk() {
  PLACEHOLDER("cp_InbandModeLongOk");
  return {};
}
bool cp_InbandModeTypedOk() {
  PLACEHOLDER("cp_InbandModeTypedOk");
  return {};
}
bool cp_InbandModeOff() {
  PLACEHOLDER("cp_InbandModeOff");
  return {};
}
bool cp_InbandModeIs1() {
  PLACEHOLDER("cp_InbandModeIs1");
  return {};
}
bool cp_InbandModeShortOk() {
  PLACEHOLDER("cp_InbandModeShortOk");
  return {};
}
uint16_t cp_InbandModeGet() {
  PLACEHOLDER("cp_InbandModeGet");
  return {};
}
void cp_ModemStopPost(uint8_t) { PLACEHOLDER("cp_ModemStopPost"); }
void cp_ModemNopPost(uint8_t) { PLACEHOLDER("cp_ModemNopPost"); }
void cp_ModemAttachPost(uint16_t*, uint16_t, IoDevice*) { PLACEHOLDER("cp_ModemAttachPost"); }
void cp_ModemFlagsPost(uint8_t, uint8_t) { PLACEHOLDER("cp_ModemFlagsPost"); }
void cp_ModemInhibitPost(uint8_t) { PLACEHOLDER("cp_ModemInhibitPost"); }
void cp_ModemHoldPost(uint8_t) { PLACEHOLDER("cp_ModemHoldPost"); }
void cp_ModemPreambleFromPath() { PLACEHOLDER("cp_ModemPreambleFromPath"); }
void cp_InbandReadyPost() { PLACEHOLDER("cp_InbandReadyPost"); }
void cp_InbandIdlePost() { PLACEHOLDER("cp_InbandIdlePost"); }
void cp_InbandStatusReport(uint8_t) { PLACEHOLDER("cp_InbandStatusReport"); }
uint16_t* cp_ServiceBlockGet() {
  PLACEHOLDER("cp_ServiceBlockGet");
  return nullptr;
}
uint16_t cp_InbandStartWordAGet() {
  PLACEHOLDER("cp_InbandStartWordAGet");
  return {};
}
uint16_t cp_InbandStartWordBGet() {
  PLACEHOLDER("cp_InbandStartWordBGet");
  return {};
}
uint16_t cp_InbandFrameCounterGet() {
  PLACEHOLDER("cp_InbandFrameCounterGet");
  return {};
}
void cp_InbandFrameCounterSet(uint16_t) { PLACEHOLDER("cp_InbandFrameCounterSet"); }
void cp_InbandRawPendingClear() { PLACEHOLDER("cp_InbandRawPendingClear"); }
void cp_InbandRawLengthClear() { PLACEHOLDER("cp_InbandRawLengthClear"); }
void cp_InbandPendingTypeClear() { PLACEHOLDER("cp_InbandPendingTypeClear"); }
int16_t cp_InbandLastChannelGet() {
  PLACEHOLDER("cp_InbandLastChannelGet");
  return {};
}
InbandLongArea* cp_InbandLongAreaGet() {
  PLACEHOLDER("cp_InbandLongAreaGet");
  return nullptr;
}
InbandShortArea* cp_InbandShortAreaGet() {
  PLACEHOLDER("cp_InbandShortAreaGet");
  return nullptr;
}
void cp_InbandFrameReceived(const TaskMessage*) { PLACEHOLDER("cp_InbandFrameReceived"); }
void cp_InbandLocationFrame(const uint8_t*, uint32_t) { PLACEHOLDER("cp_InbandLocationFrame"); }
void cp_InbandPacketParse(uint32_t, const uint8_t*, uint32_t, uint32_t) { PLACEHOLDER("cp_InbandPacketParse"); }
void cp_InbandSessionRequest() { PLACEHOLDER("cp_InbandSessionRequest"); }
void cp_WordSplit(uint16_t, uint16_t*, uint16_t*) { PLACEHOLDER("cp_WordSplit"); }
InbandServiceView cp_InbandServiceView() { return {}; }
void cp_InbandServiceTestReset() {}
