// Stand-ins of the GPS assistance data module (the received position store,
// the assistance uploads and replies, the HUI block) and of the GPS sentence
// relay over the framed serial link, which the fix engine and the receiver
// port call. Not built yet: each records its call (PLACEHOLDER) in
// GpsLaterFake; the issues that build those modules replace them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/dev_object.h"
#include "location/gps/gps_fix.h"

// The position of each GGA of the radio's own receiver (assistance data).
void gps_PositionStore(const GpsPosition& position);
// Hands a sentence of the local receiver to the framed-link relay.
void gps_RelayForward(const GpsSentenceRecord* record);
void gps_AssistStart(IoDevice* device);
void gps_AssistStop();
void gps_AssistUpload();
void gps_AssistAlmanacReply(uint16_t length, const uint8_t* payload);
void gps_AssistEphemerisReply(uint16_t length, const uint8_t* payload);
void gps_AssistDownloadNext();
// The HUI block of the assistance data (72 bytes).
constexpr uint16_t GPS_AID_HUI_BYTES = 72;
uint8_t* gps_AssistHuiBlock();

struct GpsLaterFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
GpsLaterFake* gps_LaterFake();
void gps_LaterFakeReset();
